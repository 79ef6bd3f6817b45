/*
 * Completes the panel's PlayerContext and g_timeline_sound for the track rows. Texture size and
 * sound pointers are renewed on each call, while the callbacks are installed once. The callbacks
 * outlive the call that made them, so they look up the loop and the cache when they run instead of
 * capturing the arguments.
 */
#include "app/timeline_rows_context.h"

#include <string>

#include <imgui.h>

#include "app/compare/compare_invitation.h"
#include "app/compare/track_b_drop.h"
#include "app/loop_state.h"
#include "app/playback_globals.h"
#include "app/player_context.h"
#include "app/timeline/timeline_panel.h"
#include "app/timeline/timeline_track_switches.h"
#include "app/compare/track_b_media.h"

namespace {
LoopState* g_loop = nullptr;
}  // namespace

void PublishTimelineRowsContext(LoopState& st, RAMCache* cache, std::int32_t texture_w, std::int32_t texture_h,
                                const std::function<void(std::int32_t)>& load_row) {
  g_loop = &st;
  PlayerContext& ctx = TimelinePanelContext();
  ctx.texture_width = texture_w;
  ctx.texture_height = texture_h;
  // load_row doubles as the mark that the callbacks are installed; once it is set, a different
  // load_row passed later is ignored.
  if (!ctx.load_row) {
    ctx.load_row = load_row;
    auto ab = [](bool on) {
      if (g_loop) g_loop->ab_mode = on;
    };
    ctx.choose_b_file = [ab] {
      ChooseVersionBFile([ab](const std::string& path) {
        // The cache is looked up when a file has been chosen, not when the chooser opens; without
        // a cache nothing happens.
        if (RAMCache* c = TimelinePanelContext().ram_cache) PutPathOnTrackB(path, *c, ab);
      });
    };
    ctx.clear_b = [ab] {
      if (RAMCache* c = TimelinePanelContext().ram_cache) EmptyTrackB(*c, ab);
    };
    ctx.compare_row_as_b = [ab](std::int32_t row, const std::string& source) {
      if (RAMCache* c = TimelinePanelContext().ram_cache) CompareRowAsB(row, source, *c, ab);
    };
    // A file the track rows put on B also tells the fill threads of compare.
    ctx.put_path_on_b = [](const std::string& path) {
      if (RAMCache* c = TimelinePanelContext().ram_cache)
        PutPathOnTrackB(path, *c, [](bool on) {
          if (g_timeline_sound.ab_mode) *g_timeline_sound.ab_mode = on;
          g_ab_mode_on.store(on);
        });
    };
    ctx.row_dropped_on_track_b = [](float x0, float y0, float x1, float y1) {
      const ImVec2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
      return AcceptPlaylistRowAsB("##PlaylistRowOnTrackB", x0, y0, x1, y1, RowDropTarget::TrackBRow,
                                  corners, 4);
    };
  }
  (void)cache;
  // These point into st itself, so it must stay alive for as long as the rows use them.
  g_timeline_sound.audio_enabled = &st.audio_enabled;
  g_timeline_sound.heard_a = &st.show_audio_a;
  g_timeline_sound.heard_b = &st.show_audio_b;
  g_timeline_sound.ab_mode = &st.ab_mode;
}
