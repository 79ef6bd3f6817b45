/*
 * Turns what the timeline panel recorded while drawing into two JSON blocks. Registration stores
 * the loop pointer and hands over two builders without captures, so each build reads the globals
 * as they stand at that moment. TimelineUiStatusBlock gathers the globals, the frame counter and
 * the theme, then passes them to smaller functions that take plain inputs and decide what is
 * reported. Ruler and earlier-mark records that are too old come out as null or an empty array, so
 * a reader is not given positions that have left the screen.
 */
#include "app/core/rect_json.h"
#include "app/status/status_timeline_ui.h"

#include <imgui.h>

#include "app/loop_state.h"
#include "app/playback_globals.h"
#include "app/status/status_reply.h"
#include "app/status/status_timeline_oneline.h"
#include "app/status/status_timeline_rows.h"
#include "app/status/status_timeline_toolbar.h"
#include "app/review/note_band.h"
#include "app/review/notes_panel.h"
#include "app/timeline/timeline_in_out.h"
#include "ui/shell/theme_palette.h"

using nlohmann::json;

namespace {

// Borrowed, and read again on each build of "timeline_ui", so the LoopState has to outlive the
// registered builders. While it is null the block reports active_tool as -1.
const LoopState* g_status_loop = nullptr;

// A negative frame means nothing was recorded. With `within` 3 and `now` 100, a record from frame
// 97 passes and one from 96 does not.
bool Recent(int now, int frame, int within) { return frame >= 0 && now - frame <= within; }

json Rect(const SessionUiRect& r) { return SessionUiRectJson(r.drawn, r.x0, r.y0, r.x1, r.y1); }

json Rect4(float x0, float y0, float x1, float y1) { return json::array({double(x0), double(y0), double(x1), double(y1)}); }

// A line with no ticks gets a null rect, which keeps leftover coordinates from looking like a
// drawn line.
json CacheLineJson(const CacheLineGeom& c) {
  return json{{"place", CacheLinePlaceName(c.place)},
              {"ticks", c.ticks},
              {"outside", c.outside},
              {"rect", c.ticks > 0 ? Rect4(c.x0, c.y0, c.x1, c.y1) : json(nullptr)}};
}

}  // namespace

// The range check guards the table lookup: mode 2 gives "Playlist", while -1 or 4 would read
// outside the four names and gives "Off" instead.
json TimelineUiSettingsJson(bool skinned, int loop_mode, bool timecode, int active_tool) {
  static const char* const kLoops[] = {"Off", "Shot", "Playlist", "Ping-Pong"};
  return json{{"skinned", skinned},
              {"loop", loop_mode >= 0 && loop_mode <= 3 ? kLoops[loop_mode] : "Off"},
              {"timecode", timecode},
              {"active_tool", active_tool}};
}

json TimelineUiRulerJson(const TimelineRulerLast& r, const std::vector<int>& ticks, int now, bool skinned) {
  if (!skinned || !Recent(now, r.frame, 3)) return nullptr;
  return json{{"header_w", double(r.header_w)},
              {"band", Rect(r.band)},
              {"numbers", Rect(r.numbers)},
              {"tag", Rect(r.tag)},
              {"tag_text", r.tag_text},
              {"start", r.start},
              {"end", r.end},
              {"range", r.range},
              {"ticks", ticks},
              {"tabs", {{"in", Rect(r.tab_in)}, {"out", Rect(r.tab_out)}, {"grabbable", {r.grabbable_in, r.grabbable_out}}}},
              {"legend",
               {{"range", r.legend_range}, {"paint", r.legend_paint}, {"cache", r.legend_cache}, {"range_rect", Rect(r.range_rect)}}}};
}

json TimelineUiFitJson(const TimelineFit& f) {
  return json{{"show_b", f.show_b}, {"audio_a", f.audio_a}, {"audio_b", f.audio_b}, {"strips", f.strips}, {"tracks", f.tracks}};
}

json TimelineUiEarlierMarksJson(const std::vector<SessionUiRect>& rects, int marks_frame, int now) {
  json out = json::array();
  if (!Recent(now, marks_frame, 3)) return out;
  for (const SessionUiRect& r : rects) out.push_back(Rect(r));
  return out;
}

json TimelineUiStatusBlock() {
  // ImGui's frame counter lives in its context, so it can't be read before one exists; 0 is used
  // then.
  const int now = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  const bool skinned = CurrentThemeMode() != ThemeMode::Classic;
  json b = TimelineUiSettingsJson(skinned, g_loop_mode.load(), g_display_in_timecode,
                                  g_status_loop ? g_status_loop->active_tool : -1);
  b["earlier_marks"] = TimelineUiEarlierMarksJson(g_earlier_mark_rects, g_earlier_marks_frame, now);
  b["ruler"] = TimelineUiRulerJson(g_timeline_ui_ruler, g_timeline_ui_ticks, now, skinned);
  b["tag_held"] = g_playhead_tag_held;
  b["fit"] = TimelineUiFitJson(g_timeline_fit);
  PutTimelineToolbarStatus(b, skinned, now);
  b["one_line"] = TimelineOneLineStatusJson();
  b["note_bands"] = NoteBandsStatusJson();
  b["view_menu"] = ViewMenuNotesJson(now);
  json rows = TimelineRowsStatusPortion();
  // The row parts are lifted to the top level of the block, so a key here that matches one set
  // above replaces it. `rows` has to be a named variable because items() only refers to the object
  // it walks.
  for (auto& [key, value] : rows.items()) b[key] = std::move(value);
  return b;
}

json TimelineGeomStatusJson(const TimelineGeom& g, const BracketDrag& drag, bool editing) {
  json t{{"valid", g.valid}};
  if (!g.valid) return t;
  t["dpi_scale"] = double(g.dpi_scale);
  t["ruler_rect"] = Rect4(g.ruler_rect[0], g.ruler_rect[1], g.ruler_rect[2], g.ruler_rect[3]);
  t["track_x"] = double(g.track_x);
  t["track_w"] = double(g.track_w);
  t["in_x"] = double(g.in_x);
  t["out_x"] = double(g.out_x);
  // The grab rects are written whether or not the handle was shown, so a reader has to check
  // "offered" before using one.
  t["in_grab"] = {{"offered", g.in_shown}, {"rect", Rect4(g.in_grab.x0, g.in_grab.y0, g.in_grab.x1, g.in_grab.y1)}};
  t["out_grab"] = {{"offered", g.out_shown}, {"rect", Rect4(g.out_grab.x0, g.out_grab.y0, g.out_grab.x1, g.out_grab.y1)}};
  t["bracket_gesture"] = drag.bracket;
  t["bracket_editing"] = editing;
  t["cache_line_a"] = CacheLineJson(g.cache_a);
  t["cache_line_b"] = CacheLineJson(g.cache_b);
  return t;
}

void RegisterTimelineStatusBlocks(StatusBlockBuilders& blocks, const LoopState* loop) {
  // Set before the builders are registered, since they have no captures and reach the loop through
  // this pointer.
  g_status_loop = loop;
  blocks.Set("timeline_ui", [] { return TimelineUiStatusBlock(); });
  blocks.Set("timeline", [] { return TimelineGeomStatusJson(g_timeline_geom, g_bracket_drag, TimelineBracketTyping()); });
}
