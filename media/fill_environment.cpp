/*
 * Keeps one process-wide set of reader callbacks and calls them with fallbacks. SetFillEnvironment
 * publishes a new immutable object by swapping a shared pointer under a mutex, and
 * CurrentFillEnvironment copies that pointer out under the same mutex. The FillEnv readers take no
 * lock: they work on the environment passed in, so a held snapshot keeps its callbacks even when
 * another is installed.
 */
#include "media/fill_environment.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex& EnvMutex() {
  static auto* m = new std::mutex;
  return *m;
}

// Fill threads may still read it while the process ends: never destroyed.
std::shared_ptr<const FillEnvironment>& EnvRef() {
  static auto* e = new std::shared_ptr<const FillEnvironment>(std::make_shared<const FillEnvironment>());
  return *e;
}

}  // namespace

void SetFillEnvironment(FillEnvironment env) {
  auto next = std::make_shared<const FillEnvironment>(std::move(env));
  std::lock_guard<std::mutex> lock(EnvMutex());
  // After the swap next holds the old environment. The lock is released before next is destroyed,
  // so old callbacks never get torn down under the mutex.
  EnvRef().swap(next);
}

std::shared_ptr<const FillEnvironment> CurrentFillEnvironment() {
  std::lock_guard<std::mutex> lock(EnvMutex());
  return EnvRef();
}

namespace FillEnv {

bool AbMode(const FillEnvironment& e) { return e.ab_mode && e.ab_mode(); }
std::int32_t AbView(const FillEnvironment& e) { return e.ab_view ? e.ab_view() : 1; }
bool Scrubbing(const FillEnvironment& e) { return e.scrubbing && e.scrubbing(); }
bool ClipSwitchInFlight(const FillEnvironment& e) { return e.clip_switch_in_flight && e.clip_switch_in_flight(); }
std::int32_t LoopMode(const FillEnvironment& e) { return e.loop_mode ? e.loop_mode() : 0; }
bool ContinuousPlayback(const FillEnvironment& e) { return e.continuous_playback && e.continuous_playback(); }
std::int32_t OutPoint(const FillEnvironment& e) { return e.out_point ? e.out_point() : -1; }
bool ShotLoopsAtEnd(const FillEnvironment& e) { return e.shot_loops_at_end ? e.shot_loops_at_end() : true; }
PreloadRows Rows(const FillEnvironment& e) { return e.preload_rows ? e.preload_rows() : PreloadRows{}; }

bool PlaylistHoldsMovie(const FillEnvironment& e, const std::string& path) {
  return e.playlist_holds_movie && e.playlist_holds_movie(path);
}

std::int32_t TrackBFrameOf(const FillEnvironment& e, std::int32_t playhead, std::int32_t b_frames) {
  if (e.track_b_frame_of) return e.track_b_frame_of(playhead, b_frames);
  // Must come before the clamp, whose upper bound would fall below 0. With 100 frames, playhead
  // 120 gives 99.
  if (b_frames <= 0) return 0;
  return std::clamp(playhead, 0, b_frames - 1);
}

std::uint64_t TrackBFitShareBytes(const FillEnvironment& e, const std::string& path, float scale) {
  return e.track_b_fit_share_bytes ? e.track_b_fit_share_bytes(path, scale) : 0;
}

}  // namespace FillEnv
