// Disk spill cache: frames the RAM cache evicts and that cost more to decode
// again than to read back are written, one file per frame, into a private
// per-user folder in the temporary directory, and read back by the decode
// threads. Writing runs on "vp-disk-cache".
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "media/frame_data.h"

class MemoryPool;

namespace SpillFormat {

constexpr std::uint32_t kHeaderBytes = 40;
constexpr std::int32_t kMaxSide = 65536;

enum class Layout : int { None = 0, Keyed = 3, Current = 2, OldVcac = 1, Headerless = 4 };

struct Header {
  Layout layout = Layout::None;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t gl_type = GlType::kUnsignedByte;
  float scale = 1.0f;
  std::uint64_t byte_count = 0;
  std::uint64_t source_signature = 0;
  float decode_ms = 0.0f;
  std::uint64_t pixel_offset = 0;
  // The whole frame key, stored only by the keyed layout.
  bool has_key = false;
  FrameID key;
};

// The header bytes of a keyed spill file for a key and a frame.
std::string BuildHeader(const FrameID& key, const FrameData& frame);

// Channels of a frame's pixels from its sides, GL sample type and byte
// count: 3 (RGB) or 4 (RGBA); 0 when the sides are not 1..65,536, the type is
// not a pixel type or the count fits neither layout.
int PixelChannels(std::int32_t width, std::int32_t height, std::uint32_t gl_type, std::uint64_t byte_count);

// Parses the start of a spill file (`head` holds its first bytes, at least
// everything before the pixels when the file is that long). Refuses (nullopt)
// a header whose pixels are not RGB or RGBA of its sides and GL type
// (`PixelChannels`), or whose pixels would run past the end of a file of
// `file_size` bytes.
std::optional<Header> ParseHeader(const std::string& head, std::uint64_t file_size);

// Bytes a reader must have in `head` to parse any layout.
constexpr std::size_t kMaxHeadBytes = kHeaderBytes + 12 + 4096;

// The file name of a key: a hash of the whole key (path, frame, layer).
std::string FileNameFor(const FrameID& key);

}  // namespace SpillFormat

class DiskCache {
 public:
  struct PendingWrite {
    FrameID key;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t gl_type = GlType::kUnsignedByte;
    float scale = 1.0f;
    std::uint64_t byte_count = 0;
    std::uint64_t source_signature = 0;
    float decode_ms = 0.0f;
    SharedPixels pixels;
  };

  static constexpr std::uint64_t kDefaultQuota = 53687091200ull;  // 50 GiB
  static constexpr std::uint64_t kDefaultPendingLimit = 1ull << 30;

  // The per-user folder ("VestrelCache-" + uid) in the temporary directory.
  DiskCache();
  // A cache in `folder` (tests, and the folder choice above).
  explicit DiskCache(const std::string& folder);
  ~DiskCache();
  DiskCache(const DiskCache&) = delete;
  DiskCache& operator=(const DiskCache&) = delete;

  // The folder the default constructor uses.
  static std::string DefaultFolder();

  std::string get_path(const FrameID& key) const;  // caller holds mutex()
  bool has_frame(const FrameID& key);
  bool read_frame(const FrameID& key, const SharedFrame& frame, float wanted_scale, std::uint64_t wanted_signature,
                  MemoryPool* pool);
  // True when the write was queued.
  bool queue_write(const FrameID& key, const SharedFrame& frame);
  void enforce_quota();  // caller holds mutex()
  // Deletes every ".bin" file of the folder (the ".part" file stays).
  void clear();

  // Stops the writer (writing on for up to `drain_budget_ms`), joins it and
  // returns the frames written and dropped after the stop.
  void close(double drain_budget_ms, std::uint64_t* drained, std::uint64_t* dropped);

  // The running player claims the folder; only then does the destructor clear
  // it, and only when clear_on_exit asks.
  // The pool the writer hands each written frame's buffer back to, so the
  // pool's reuse decision sees the writer let go (none: the writer drops it).
  void set_buffer_pool(MemoryPool* pool) { buffer_pool_.store(pool); }
  void claim_ownership() { owner_.store(true); }
  bool owner() const { return owner_.load(); }

  // Settings.
  bool enabled() const;
  void set_enabled(bool on);
  bool clear_on_exit() const;
  void set_clear_on_exit(bool on);
  std::uint64_t quota_bytes() const;
  void set_quota_bytes(std::uint64_t q);
  std::uint64_t pending_limit() const;
  void set_pending_limit(std::uint64_t n);

  // Facts.
  std::uint64_t disk_bytes() const;
  const std::string& folder() const { return folder_; }
  const std::string& refusal_reason() const { return refusal_; }
  double read_rate() const { return read_rate_.load(); }
  std::uint64_t pending_bytes() const { return pending_bytes_.load(); }
  std::uint64_t dropped_full() const { return dropped_full_.load(); }
  std::uint64_t files_written() const { return files_written_.load(); }
  std::atomic<std::uint64_t>& spills_skipped() { return spills_skipped_; }
  // Waits (bounded) until no write is queued or running.
  bool wait_idle(int timeout_ms);

  std::mutex& mutex() const { return mutex_; }

  // The writer thread's body.
  void writer_loop();

 private:
  void open_folder(const std::string& folder);
  bool write_one(PendingWrite& w);

  std::string folder_;
  std::string refusal_;
  int dir_fd_ = -1;
  bool enabled_ = true;
  bool clear_on_exit_ = false;
  std::uint64_t quota_bytes_ = kDefaultQuota;
  std::uint64_t disk_bytes_ = 0;
  mutable std::mutex mutex_;

  std::deque<PendingWrite> pending_;
  std::atomic<std::uint64_t> pending_bytes_{0};
  std::uint64_t pending_limit_ = kDefaultPendingLimit;
  std::atomic<std::uint64_t> dropped_full_{0};
  mutable std::mutex queue_mutex_;
  std::condition_variable queue_signal_;
  std::condition_variable idle_signal_;
  bool writing_ = false;
  std::thread thread_;
  bool stopping_ = false;
  double drain_budget_ms_ = 0.0;
  std::chrono::steady_clock::time_point stop_time_{};
  std::uint64_t drained_writes_ = 0;
  std::uint64_t dropped_at_stop_ = 0;
  std::string temp_name_;
  std::atomic<double> read_rate_{2000000.0};
  std::atomic<std::uint64_t> files_written_{0};
  std::atomic<std::uint64_t> spills_skipped_{0};
  std::atomic<bool> owner_{false};
  std::atomic<MemoryPool*> buffer_pool_{nullptr};
};

// The process's spill cache; set by main, none before.
extern std::atomic<DiskCache*> g_disk_cache;
