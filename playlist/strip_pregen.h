// Background strip thumbnails: the sequence job "vp-pregen-seq" (tracks A and
// B), the movie job "vp-pregen-video" and what they share. Their pictures go
// to thumbnail_queue (track A) and thumbnail_queue_b (track B).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "color/grading_params.h"
#include "media/sequence_store.h"

// Keys of the strip jobs running now (sequence: path + "_layer_" + layer,
// movie: its path), under g_pregen_mut.
extern std::mutex g_pregen_mut;
extern std::set<std::string> g_generating_paths;

// What the jobs read of the layers above them; installed by the player.
struct StripPreGenEnvironment {
  std::function<bool()> scrubbing;   // either track is being scrubbed
  std::function<bool()> load_alpha;  // the load-alpha preference (default on)
  std::function<GradingParams()> track_b_grade;
};
void SetStripPreGenEnvironment(StripPreGenEnvironment env);

namespace SequenceLogic {

struct PreGenSituation {
  bool app_running = false;
  bool owns_clip = false;
  bool started_current = false;
  bool still_current = false;
  bool view_busy = false;
  bool playing = false;
  bool decoders_busy = false;
};

inline bool PreGenWanted(const PreGenSituation& s) {
  return s.app_running && s.owns_clip && (!s.started_current || s.still_current);
}

// Counters of the sequence jobs since start-up.
struct SequencePreGenCounters {
  std::atomic<uint64_t> started{0};
  std::atomic<uint64_t> from_ram{0};
  std::atomic<uint64_t> from_disk{0};
  std::atomic<uint64_t> pushed{0};
};
extern SequencePreGenCounters g_sequence_pregen_counters;

}  // namespace SequenceLogic

// Starts the strip job of a sequence (a still is a sequence of one file) for
// track 0 (the row) or 1 (track B; `row` is track A's current row). Does
// nothing for a track-A row outside the playlist, no files, or a job of the
// same key that is running.
void StartSequenceThumbnailPreGeneration(int32_t track, int32_t row, int32_t layer,
                                         const SequenceLogic::SharedFrames& files);

// Starts the strip job of a movie row (detached). Nothing for a row outside
// the playlist.
void StartVideoThumbnailPreGeneration(int32_t row, int32_t layer, const std::string& path);

// The number of strip jobs (of both kinds) whose threads have not ended.
int32_t StripJobsAlive();
