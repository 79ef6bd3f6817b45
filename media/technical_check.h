// The background check of the shot on screen: a worker measures every frame
// of the shot that is already complete in the RAM cache (it never decodes)
// and turns the measures into a short list of problems, each a run of frames
// with a one-line text for the viewer's notice and the status reply.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RAMCache;

// What the caller asks the checker to watch.
struct TcShot {
  std::string path;                  // the clip key of the shot's frames in the RAM cache
  std::int32_t frames = 0;           // a negative count counts as 0
  std::vector<std::int32_t> numbers; // file numbers of a sequence, in file order; empty for a movie
  std::int32_t first_number = 0;     // the number shown for the first frame
};

// One frame handed to the checker by its reader.
struct TcFrameRead {
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // empty: cannot be read
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t channels = 4;  // 3 or 4, interleaved, red first
  std::int32_t type = 0;      // 0 unsigned 8-bit, 1 half float, 2 float
  // Pixels the decoder found NaN or infinite before it stored them as 0.
  std::int64_t nonfinite_pixels = 0;
};

struct TcFrameStats {
  bool read = false;
  float peak_luma = 0.0f;
  float clipped_percent = 0.0f;
  float black_percent = 0.0f;
  std::int32_t bad_samples = 0;
  float zone_luma[64] = {};
};

// One reported fault.
struct TcProblem {
  std::int32_t kind = 0;  // 0 missing, 1 black or empty, 2 NaN or infinite, 3 broken, 4 clipped whites, 5 crushed blacks
  std::int32_t frame = 0;         // first index of the run
  std::int32_t end_frame = 0;     // last index of the run
  std::int32_t first_number = 0;
  std::int32_t last_number = 0;
  std::string text;
};

// Measures one frame on a grid of at most 64 x 64 samples. False when the
// read is unusable (no pixels, bad size or channels, short buffer).
bool MeasureTcFrame(const TcFrameRead& read, TcFrameStats& out);

// The problem list of a shot: missing file numbers first, then runs of
// frames of one class in frame order.
std::vector<TcProblem> TcProblemsOf(const std::vector<TcFrameStats>& stats, const std::vector<std::int32_t>& numbers,
                                    std::int32_t first_number);

class TechnicalChecker {
 public:
  using ReadFrame = std::function<TcFrameRead(const std::string& clip, std::int32_t index)>;

  // What a reader of the results sees, taken under the mutex.
  struct Results {
    std::uint64_t generation = 0;
    std::string path;
    std::int32_t frames = 0;
    std::int32_t analysed = 0;
    bool idle = true;
    bool dismissed = false;
    std::vector<TcProblem> problems;
  };

  TechnicalChecker(ReadFrame read_frame, std::function<void()> on_problems, std::function<void()> on_start,
                   std::chrono::milliseconds pass_interval = std::chrono::seconds(2));
  ~TechnicalChecker();
  TechnicalChecker(const TechnicalChecker&) = delete;
  TechnicalChecker& operator=(const TechnicalChecker&) = delete;

  void Watch(const TcShot& shot);
  // Swaps the pause flag; ending a pause wakes the worker and gives it fresh
  // passes, since playback has filled the cache meanwhile.
  void SetPaused(bool paused);
  // The RAM cache gained frames of the watched clip: the worker gets fresh
  // passes even after it fell asleep on a cold cache.
  void NoteFramesArrived();
  void Dismiss();
  Results Read() const;
  std::uint64_t Generation() const;
  std::int32_t PassesWithoutProgress() const;
  // Sets quitting, wakes the worker and joins it; later watches start nothing.
  void Stop();

 private:
  void Run();

  ReadFrame read_frame_;
  std::function<void()> on_problems_;
  std::function<void()> on_start_;
  std::chrono::milliseconds pass_interval_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::thread worker_;
  std::atomic<bool> paused_{false};
  bool quitting_ = false;
  bool idle_ = true;
  bool dismissed_ = false;
  std::int32_t passes_without_progress_ = 0;
  std::uint64_t generation_ = 0;
  std::string path_;
  std::int32_t frames_ = 0;
  std::vector<std::int32_t> numbers_;
  std::int32_t first_number_ = 0;
  std::vector<TcFrameStats> stats_;
  std::vector<bool> claimed_;
  std::vector<TcProblem> problems_;
};

// The process-wide checker, reading the RAM cache published below.
TechnicalChecker& TechnicalCheckInstance();

// The cache and layer the process-wide checker reads (null: nothing is read).
void PublishTechnicalCheckSource(RAMCache* cache, std::int32_t layer);

// At shutdown, before the RAM cache goes: nothing more is read and the worker
// is joined.
void StopTechnicalCheck();

// The pixels of a RAM-cache frame as the checker reads them; empty for a
// frame that is not complete, a placeholder, or held in a GPU form.
TcFrameRead TcReadFromCache(RAMCache& cache, const std::string& clip, std::int32_t index, std::int32_t layer);
