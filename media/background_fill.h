// The background RAM fill of movies: one "vp-video-cache" thread per movie.
// Films whose frames are all key frames are filled coarse to fine (first and
// last frame, then the middle, the quarters and so on; off screen the head
// first, a film inside a positive preload window only up to it), and while
// the film plays on track A just ahead of the playhead with extra decoders.
// Long-GOP films get the head fill (long_gop_fill.h) on the same thread.
// Decoded frames reach the RAM cache only through upload_queue.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/live_count.h"

class MemoryPool;
class RAMCache;

namespace IntraPlayback {
struct ClaimToRamLatency;
}

// Paths that have a fill thread; a path has at most one.
extern std::mutex g_coarse_fill_mut;
extern std::set<std::string> g_coarse_fill_active_paths;
// Running fill threads; the close waits for zero.
extern CloseFast::LiveCount g_movie_fills_alive;
// Per normalised path, the fill's status text; and the off-screen and
// camera-RAW slots in use (at most 4 and 1). All under g_bg_fill_mut.
extern std::mutex g_bg_fill_mut;
extern std::map<std::string, std::string> g_bg_fill_status;
extern std::int32_t g_bg_fill_running;
extern std::int32_t g_bg_raw_fill_running;
// Frames decoded by the fills.
extern std::atomic<std::uint64_t> g_video_fill_decodes;

constexpr std::int32_t kOffScreenFillSlots = 4;

// Gives back one slot taken under g_bg_fill_mut when it ends.
class OffScreenFillSlot {
 public:
  OffScreenFillSlot() = default;
  ~OffScreenFillSlot();
  OffScreenFillSlot(const OffScreenFillSlot&) = delete;
  OffScreenFillSlot& operator=(const OffScreenFillSlot&) = delete;
  // Takes a slot when one of the 4 is free.
  bool Take();
  bool held() const { return held_; }
  void Release();

 private:
  bool held_ = false;
};

class RawFillSlot {
 public:
  RawFillSlot() = default;
  ~RawFillSlot();
  RawFillSlot(const RawFillSlot&) = delete;
  RawFillSlot& operator=(const RawFillSlot&) = delete;
  bool Take();
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// Starts the fill of `path` unless one runs. Any thread.
void StartVideoCoarseToFineBackgroundCache(const std::string& path, MemoryPool* pool);

// Stores the text under the path (nothing for an empty path).
void SetBgFillStatus(const std::string& path, const std::string& text);
// The status of a path, empty when none.
std::string BgFillStatusOf(const std::string& path);

// The text of a track's sequence fill state and stride (0 A, 1 B).
std::string TrackFillStateNow(int track);

namespace MovieDecode::IntraFillClaims {
struct Entry {
  float scale = 1.0f;
  bool in_flight = false;
  std::int64_t hold_until_ms = 0;  // counts as done until then
};
}  // namespace MovieDecode::IntraFillClaims

// One film's fill, shared by its fill thread (index 0) and extra decoders.
struct IntraFillShared {
  std::function<void(int index)> fill;
  std::mutex claims_mutex;
  std::map<std::int32_t, MovieDecode::IntraFillClaims::Entry> claims;
  // Frames found valid in the spill cache at `disk_scale` (under claims_mutex).
  std::set<std::int32_t> on_disk;
  float disk_scale = 0.0f;
  std::atomic<bool> stop{false};
  std::atomic<std::int32_t> extras_running{0};
  std::atomic<std::int32_t> latency_avg_ms{0};
  std::atomic<bool> latency_known{false};
  std::int64_t playing_since_ms = -1;  // index 0 only
  std::atomic<bool> following{false};
  std::shared_ptr<IntraPlayback::ClaimToRamLatency> latency;
  std::vector<std::thread> extras;  // index 0 only
  std::chrono::steady_clock::time_point extras_started{};
  bool extras_ever_started = false;
};

// Starts extra decoders for a followed film on screen when due (index 0).
void KeepIntraFillExtras(IntraFillShared& shared, const std::string& path, MemoryPool* pool, bool on_screen,
                         bool playing_on_a);

namespace BackgroundFillDetail {
// Monotonic milliseconds, the clock of claims and latency samples.
std::int64_t NowMs();
// The fills' pauses: ends early when the application stops. Tests shorten
// them by a divisor (1 = as written).
void Pause(int ms);
void SetPauseDivisorForTests(int divisor);
// The number of hardware threads the fills plan with (tests: 0 = the machine's).
void SetHardwareThreadsForTests(unsigned n);
unsigned HardwareThreads();
}  // namespace BackgroundFillDetail
