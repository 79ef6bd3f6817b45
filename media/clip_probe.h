// Clip probes: short-lived named threads that find a playlist row's frames and
// facts off the UI thread and hand the result back through a waking queue; and
// sequence-list probes that fill the process-wide cache of detected frame lists.
#pragma once

#include <concurrentqueue.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "media/frame_queues.h"
#include "media/redraw.h"

namespace SequenceLogic {

struct ClipProbeRequest {
  uint64_t generation = 0;  // 0 background completion; switch counter + 1 for a switch
  int32_t row = -1;
  std::string path;
  bool is_movie = false;
  bool detect_sequence = false;
  bool read_picture_spec = false;
  bool probe_facts = false;
  bool spec_from_first_frame = false;
};

struct ClipProbeResult {
  uint64_t generation = 0;
  int32_t row = -1;
  std::string path;
  bool is_movie = false;
  bool facts_probed = false;
  bool facts_ok = false;
  int32_t frame_count = 0;
  double fps = 0.0;
  bool sequence_detected = false;
  std::vector<std::string> frames;
  bool spec_read = false;
  float pixel_aspect = 1.0f;
  float x_resolution = 0.0f;
  float y_resolution = 0.0f;
  int32_t quarter_turns = 0;
};

// Facts of a movie for a probe: whether it opened, its frame count and rate.
struct MovieFacts {
  bool opened = false;
  int32_t frame_count = 0;
  double fps = 0.0;
};
// The movie probe the playlist layer provides; without one the container is
// read here with libavformat.
using MovieProbe = std::function<MovieFacts(const std::string& path)>;
void SetMovieProbe(MovieProbe probe);
MovieFacts ProbeMovie(const std::string& path);

// Starts a detached "vp-clip-probe" thread for the request; returns at once.
void StartClipProbe(ClipProbeRequest request);
// The probe's work: one result pushed, then the answer signal.
void ClipProbeWorker(ClipProbeRequest request);
// At most one detached "vp-seq-probe" per path at a time. The caller found
// no entry for the path in g_sequence_cache.
void KickSequenceListProbe(const std::string& clip_path);
// Sequence-list probes running now (for tests and shutdown reports).
size_t SequenceListProbesInFlight();

}  // namespace SequenceLogic

using ClipProbeQueue = moodycamel::ConcurrentQueue<SequenceLogic::ClipProbeResult>;
extern RedrawLogic::WakingQueue<ClipProbeQueue, RedrawLogic::WakeReason::Cache>& g_clip_probe_results;
extern RedrawLogic::AnswerSignal& g_clip_probe_answered;

// Clip path (as a FrameID gives it) to the detected frame list of that clip.
extern std::mutex& g_sequence_cache_mut;
extern std::unordered_map<std::string, std::vector<std::string>>& g_sequence_cache;
