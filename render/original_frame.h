// The original frame for the pixel probe: while the probe rests on a paused
// frame shown reduced, the UI thread asks "vp-orig-frame" to decode that one
// frame again at full resolution; once it has arrived the probe reads its
// pixels while the picture on screen stays reduced. One movie decoder stays
// open between requests; every request, drop and failure supersedes the
// previous one by generation, so a stale result never lands.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/video_read_retry.h"

struct FrameData;

namespace OriginalFrame {

struct Target {
  std::string clip;
  std::int32_t frame = -1;
  std::int32_t layer = 0;
  bool operator==(const Target& o) const { return clip == o.clip && frame == o.frame && layer == o.layer; }
  bool operator!=(const Target& o) const { return !(*this == o); }
  bool Set() const { return !clip.empty() && frame >= 0; }
};

struct Slot {
  std::int32_t state = 0;  // 0 none, 1 reading, 2 ready
  Target reading;
  std::uint64_t generation = 0;
  bool arrived = false;
  Target failed;
  double requested_at = -1, read_at = -1, shown_at = -1;
  std::uint64_t requests = 0, drops = 0, stale = 0, failures = 0;
};

template <class Job>
struct LatestJob {
  bool pending = false;
  Job job;
  std::int32_t in_flight = 0;
  std::int32_t most_in_flight = 0;
  std::uint64_t posted = 0, superseded = 0, taken = 0;
};

}  // namespace OriginalFrame

struct OriginalFrameJob {
  std::uint64_t generation = 0;
  std::string path;
  bool movie = false;
  std::int32_t frame = 0;
  std::int32_t layer = 0;
  std::int32_t cache_depth = 8;
  bool load_alpha = true;
};

OriginalFrame::Target OriginalTargetOf(const FrameData* frame);

extern OriginalFrame::Slot g_original_frame;
extern std::mutex g_original_frame_mut;
extern std::shared_ptr<FrameData> g_original_frame_pixels;  // under g_original_frame_mut
extern std::atomic<std::uint64_t> g_original_frame_bytes;

// The reader lock, its condition, the drop-decoder and stopping flags and the
// decoder counters live with the memory side's release call
// (media/video_read_retry.h); these are the reader's own.
extern OriginalFrame::LatestJob<OriginalFrameJob> g_original_reader_queue;
extern bool g_original_reader_alive, g_original_reader_released, g_original_reader_stop;
extern std::atomic<std::uint64_t> g_original_reader_threads_started, g_original_reader_decoder_opens;

// The probe flag: the probe has rested on the shown frame long enough.
extern std::atomic<bool> g_pipette_reading;

// What one step of the UI thread reads.
struct OriginalFrameStepFacts {
  std::shared_ptr<FrameData> shown;  // track A's frame on screen
  bool from_ring = false;            // drawn from a VRAM ring texture
  std::int32_t playhead = 0;
  std::string clip_on_screen;  // track A's clip (empty: none)
  bool movie = false;          // the clip is a movie
  bool automatic = false;      // its decode scale is chosen automatically
  bool compare = false;        // A/B compare is on
  bool probing = false;        // g_pipette_reading
  double now = 0.0;            // GLFW clock
  // The file of a sequence frame ("" beyond the list); the cache depth of a path.
  std::function<std::string(std::int32_t frame)> sequence_file;
  std::function<std::int32_t(const std::string& path)> cache_depth;
  bool load_alpha = true;
};

void StepOriginalFrame(const OriginalFrameStepFacts& facts);
void DropOriginalFrame(bool release_decoder);
void OriginalFrameReaderLoop();
// Shutdown: stops and joins the reader.
void StopOriginalFrameReader();
// The slot's state when its reading target is `target`, else 0.
std::int32_t OriginalProbeStateFor(const OriginalFrame::Target& target);
// The original's pixels when the slot is ready for `target`, else null.
std::shared_ptr<FrameData> OriginalPixelsFor(const OriginalFrame::Target& target);

// The clock the reader stamps its arrival with (tests set their own).
void SetOriginalFrameClock(double (*clock)());
