/*
 * Plans which rows are decoded ahead and keeps the RAM cache informed of the playing state and the
 * wanted scales. A refresh runs the GPU turns, updates the cache, gathers the playlist facts,
 * plans from them and then publishes plan, paths and durations together. Fills read the result
 * through PreloadWindowFor, which takes the same mutex. The planner itself touches no shared
 * state, so its result depends on its inputs alone.
 */
#include "media/preload_window.h"

#include <cmath>

#include "app/core/text.h"
#include "media/clip_scale.h"
#include "media/fill_environment.h"
#include "media/memory_ledger.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/ram_cache.h"
#include "media/sequence_store.h"

std::mutex g_preload_window_mut;
MemoryBudget::PreloadPlan g_preload_window;
std::vector<std::string> g_preload_window_paths;
std::vector<std::int32_t> g_preload_window_durations;

namespace {

// Track A's hand-over count as last seen (UI thread).
std::uint64_t s_seen_swaps_a = 0;

constexpr std::int32_t kHeadFrames = 48;

// Clips of 1 to 48 frames are taken whole, so 48 gives -1 and 49 gives 48. A duration of 0 or less
// also gives 48.
std::int32_t HeadSize(std::int32_t duration) { return duration >= 1 && duration <= kHeadFrames ? -1 : kHeadFrames; }

// A result of 0 means the clip's scale is not known yet, and the drop test in
// TellTheCacheWhatPlays skips such a track. An empty path or a memoized value of 0 or less uses
// the global proxy scale.
float PreloadScaleOf(const std::string& path) {
  if (path.empty()) return g_proxy_scale.load();
  float v = 0.0f;
  if (!TryGetMemoizedClipScale(path, v)) return 0.0f;  // not known yet
  return v > 0.0f ? v : g_proxy_scale.load();
}

}  // namespace

namespace MemoryBudget {

PreloadPlan PlanPreloadWindow(const PreloadInputs& in) {
  PreloadPlan plan;
  plan.paused = in.paused;
  const std::int32_t n = std::int32_t(in.durations.size());
  const std::int32_t m = in.current;
  // Without a valid current row the plan has no entries, but it still carries the paused flag.
  if (m < 0 || m >= n) return plan;
  plan.entries.push_back({m, -1, "on screen"});
  if (n == 1) return plan;

  const bool wrap = in.loop_playlist || in.whole_playlist;
  const std::int32_t next = wrap ? (m + 1) % n : (m + 1 < n ? m + 1 : -1);
  const std::int32_t previous = wrap ? (m - 1 + n) % n : (m > 0 ? m - 1 : -1);
  if (next >= 0) {
    if (in.continuous && in.playing) {
      plan.entries.push_back({next, -1, "next, plays next"});
    } else {
      plan.entries.push_back({next, HeadSize(in.durations[size_t(next)]), "next, start"});
    }
  }
  // With two wrapping rows both neighbours are the same row, and the entry already made for next
  // stands.
  if (previous >= 0 && previous != next) {
    plan.entries.push_back({previous, HeadSize(in.durations[size_t(previous)]), "previous, start"});
  }
  if (in.whole_playlist) {
    // Walks on from the current row, widening entries already planned to the whole row while
    // keeping their place and reason. With 5 rows and row 3 current, the entries end up as 3, 4,
    // 2, 0, 1.
    for (std::int32_t k = 1; k < n; ++k) {
      const std::int32_t r = (m + k) % n;
      bool found = false;
      for (WindowEntry& e : plan.entries) {
        if (e.item == r) {
          e.frames = -1;
          found = true;
        }
      }
      if (!found) plan.entries.push_back({r, -1, "whole playlist"});
    }
  }
  return plan;
}

}  // namespace MemoryBudget

void TellTheCacheWhatPlays(bool playing) {
  RAMCache* cache = g_ram_cache_ptr.load();
  if (!cache) return;
  std::string path_a, path_b;
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    if (g_is_video.load()) path_a = g_video_path;
    if (g_is_video_b.load()) path_b = g_video_path_b;
  }
  const float scales[2] = {PreloadScaleOf(path_a), PreloadScaleOf(path_b)};
  std::uint64_t swaps_a = 0;
  {
    std::lock_guard<std::mutex> lock(cache->mutex());
    for (int t = 0; t < 2; ++t) cache->set_preload_scale_locked(t, scales[t]);
    for (int t = 0; t < 2; ++t) {
      const RAMCache::ShownTrack& tr = cache->track_locked(t);
      // The preload tier is back at the shown one: the frames of the new tier
      // are no longer wanted.
      if (tr.waiting_scale > 0 && tr.preload_scale > 0 && std::fabs(tr.preload_scale - tr.shown_scale) <= 0.01f &&
          std::fabs(tr.waiting_scale - tr.shown_scale) > 0.01f) {
        // For example, with 0.5 shown and 1.0 waiting, a preload scale that returns to 0.5 leads
        // here. The 0.01 margin absorbs float rounding.
        cache->drop_waiting_locked(t);
      }
    }
    // A change of the playing flag tries the hand-over of track A, then B.
    if (playing != cache->playing_locked()) cache->set_playing_locked(playing);
    // Read after the playing flag is set, so that a hand-over made by that call is noticed in this
    // same turn.
    swaps_a = cache->track_locked(0).swaps;
  }
  if (swaps_a == s_seen_swaps_a) return;
  const auto env = CurrentFillEnvironment();
  const std::string ring_clip = env->vram_ring_clip ? env->vram_ring_clip() : std::string();
  // Leaves the remembered count untouched, so the hand-over is looked at again on a later turn
  // once the ring has a clip.
  if (ring_clip.empty()) return;
  s_seen_swaps_a = swaps_a;
  // After a hand-over the ring still shows the old tier's picture.
  const std::int32_t playhead = g_current_playhead_atomic.load();
  SharedFrame f = cache->get(FrameID(ring_clip, playhead, 0));
  if (f && f->complete() && f->pixels && !f->placeholder && env->vram_ring_upload) {
    env->vram_ring_upload(f, ring_clip, playhead);
  }
}

void RefreshPreloadWindow(bool playing, bool painting) {
  const auto env = CurrentFillEnvironment();
  if (env->gpu_render_turns) env->gpu_render_turns();
  TellTheCacheWhatPlays(playing);

  PreloadRows rows = FillEnv::Rows(*env);
  MemoryBudget::PreloadInputs in;
  in.current = rows.current;
  in.durations = rows.durations;
  in.loop_playlist = FillEnv::LoopMode(*env) == 2;
  in.continuous = FillEnv::ContinuousPlayback(*env);
  in.whole_playlist = g_precache_whole_playlist;
  in.playing = playing;
  in.paused = FillEnv::Scrubbing(*env) || painting;
  MemoryBudget::PreloadPlan plan = MemoryBudget::PlanPreloadWindow(in);
  // PreloadWindowFor compares paths exactly, so they are normalised before being published.
  for (std::string& p : rows.paths) p = NormalizePath(p);

  // The slow work is done by now; the lock covers just the three moves, and readers never see a
  // plan beside another plan's paths.
  std::lock_guard<std::mutex> lock(g_preload_window_mut);
  g_preload_window = std::move(plan);
  g_preload_window_paths = std::move(rows.paths);
  g_preload_window_durations = std::move(rows.durations);
}

bool PreloadWindowFor(const std::string& path, std::int32_t& frames, bool& paused, bool& plays_next) {
  frames = -1;
  paused = false;
  plays_next = false;
  std::lock_guard<std::mutex> lock(g_preload_window_mut);
  paused = g_preload_window.paused;
  // The first matching entry wins. If the clip on screen is also the next row, the caller gets the
  // on-screen entry, with plays_next false.
  for (const MemoryBudget::WindowEntry& e : g_preload_window.entries) {
    if (e.item < 0 || size_t(e.item) >= g_preload_window_paths.size()) continue;
    if (g_preload_window_paths[size_t(e.item)] != path) continue;
    frames = e.frames;
    // This text must stay identical to the reason PlanPreloadWindow writes, or the next clip is no
    // longer recognised.
    plays_next = e.why == "next, plays next";
    return true;
  }
  return false;
}

std::string OnScreenClipPathA() {
  if (g_is_video.load()) {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    return g_video_path;
  }
  return SequenceLogic::FirstFrame(g_sequence_store_a.Get());
}

namespace PreloadWindowDetail {
// Zero makes the next non-zero hand-over count look new.
void ResetForTests() { s_seen_swaps_a = 0; }
}  // namespace PreloadWindowDetail
