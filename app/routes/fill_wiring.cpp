/*
 * Fills a FillEnvironment with callbacks and hands it over in one call. The loop's own readers are
 * moved in; the others are lambdas without captures that read the player's globals at each call,
 * so a later change of a setting is seen without connecting again.
 */
#include "app/routes/fill_wiring.h"

#include <utility>

#include "app/core/text.h"
#include "app/playback_globals.h"
#include "compare/track_b_frames.h"
#include "media/fill_environment.h"
#include "playlist/fill_rows.h"
#include "playlist/playlist_manager.h"
#include "playlist/row_switch.h"
#include "render/vram_ring.h"

namespace Startup {

void ConnectFillEnvironment(FillLoopReaders loop) {
  FillEnvironment env;
  env.ab_mode = std::move(loop.ab_mode);
  env.ab_view = std::move(loop.ab_view);
  env.scrubbing = std::move(loop.scrubbing);
  env.vram_ring_upload = std::move(loop.vram_ring_upload);
  env.clip_switch_in_flight = [] { return g_playlist_transitioning.load() || g_hide_viewport_glitch.load(); };
  env.loop_mode = [] { return g_loop_mode.load(); };
  env.continuous_playback = [] { return g_continuous_playback.load(); };
  env.out_point = [] { return g_out_point.load(); };
  env.shot_loops_at_end = [] { return g_shot_loops_at_end.load(); };
  env.preload_rows = [] { return PreloadRowsOf(g_playlist, g_current_playlist_idx.load()); };
  // The path is normalised before the lookup, so different spellings that normalise alike get the
  // same answer.
  env.playlist_holds_movie = [](const std::string& path) { return g_playlist.ContainsVideoPath(NormalizePath(path)); };
  env.track_b_frame_of = [](std::int32_t playhead, std::int32_t b_frames) {
    return TrackBFrameOf(playhead, b_frames, g_align_start_frames.load());
  };
  // The ring belongs to the UI thread, which is the only caller of the
  // preload window that reads it.
  env.vram_ring_clip = [] { return g_vram_ring_clip_id; };
  // `env` is moved away here, so every callback must be assigned above this line.
  SetFillEnvironment(std::move(env));
}

}  // namespace Startup
