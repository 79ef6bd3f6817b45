// The pictures of earlier reviews' notes: one background thread
// ("vp-earlier-thm") reads, decodes and scales them, and hands the pixels
// back to the UI thread; and the UI thread's small cache of thumbnail
// slots (which paths are loading, loaded or failed, and which to trim).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace earlier_notes {

inline constexpr std::int64_t kMaxPictureBytes = 16 * 1024 * 1024;
inline constexpr int kMaxPictureSide = 4096;
inline constexpr int kThumbSide = 256;
inline constexpr int kMaxPendingThumbs = 16;
inline constexpr std::size_t kMaxQueuedJobs = 64;
inline constexpr int kMaxReadyThumbs = 64;

struct ThumbJob {
  std::string path;
  bool full = false;
  int max_side = 0;
  std::uint64_t generation = 0;
};

struct ThumbResult {
  std::string path;
  bool full = false;
  bool ok = false;
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // RGBA, rows top to bottom
};

// Removes every full-size job, keeping the order of the others.
void DropFullJobs(std::deque<ThumbJob>& jobs);

// Reads, decodes and scales one job's picture; a picture that is not a
// regular file of 1 byte to 16 MiB, or that does not decode to 1 to 4096
// pixels a side, gives a result that is not ok.
ThumbResult LoadPicture(const ThumbJob& job);

// Box filter of an RGBA picture to out_w x out_h.
std::vector<unsigned char> BoxFilter(const unsigned char* rgba, int w, int h, int out_w, int out_h);

class ThumbLoader {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<ThumbJob> jobs;
    std::vector<ThumbResult> results;
    std::atomic<bool> has_results{false};
    bool stop = false;
    std::uint64_t full_generation = 0;
    // Called after each kept result (wakes the render loop); set before the first push.
    std::function<void()> on_result;
  };
  // Starts the loader thread on the shared state; false when it could not.
  using Starter = std::function<bool(std::shared_ptr<Shared>)>;

  // With no starter, Push starts a detached "vp-earlier-thm" thread.
  explicit ThumbLoader(Starter starter = {});
  ~ThumbLoader();
  ThumbLoader(const ThumbLoader&) = delete;
  ThumbLoader& operator=(const ThumbLoader&) = delete;

  // Queues a job: a full-size one voids earlier full-size work and goes
  // first; a thumbnail is refused while 64 jobs wait.
  bool Push(const std::string& path, bool full, int max_side);
  // Voids full-size work: queued jobs, results waiting, and the one in hand.
  void VoidFullWork();
  // Drops every queued job.
  void DropAllJobs();
  // Takes the results waiting (none when the flag is down) into `out`.
  void TakeResults(std::vector<ThumbResult>& out);

  static void Run(std::shared_ptr<Shared> shared);

  const std::shared_ptr<Shared>& shared() const { return shared_; }

 private:
  std::shared_ptr<Shared> shared_;
  Starter starter_;
  bool started_ = false;
};

struct ThumbSlot {
  int state = 0;  // 0 pending, 1 ready, 2 failed
  std::uint32_t texture = 0;
  int width = 0, height = 0;
  std::uint64_t last_used = 0;
};

struct ThumbView {
  std::uint32_t texture = 0;
  int width = 0, height = 0;
  bool missing = false;
};

struct ThumbCache {
  std::map<std::string, ThumbSlot> slots;
  int pending = 0;

  // The view of a path at interface frame `frame`; a new path gets a
  // pending slot and a job through `push` unless 16 are loading already.
  ThumbView Lookup(const std::string& path, std::uint64_t frame, const std::function<bool(const std::string&)>& push);
  // A loaded (or failed, texture 0) thumbnail result for a pending slot;
  // false when no pending slot waits for the path.
  bool Land(const std::string& path, std::uint32_t texture, int width, int height);
  bool WaitsFor(const std::string& path) const;
  // Evicts the least recently used ready slots above 64, never one used in
  // frame `frame`; each evicted texture goes to `free_texture`.
  void Trim(std::uint64_t frame, const std::function<void(std::uint32_t)>& free_texture);
  // Drops the failed slots, so their pictures are tried again.
  void DropFailed();
  // Empties the cache, each ready texture going to `free_texture`.
  void Clear(const std::function<void(std::uint32_t)>& free_texture);
};

}  // namespace earlier_notes
