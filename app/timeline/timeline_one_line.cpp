/*
 * Draws the timeline panel folded to a scrub strip above the playback toolbar, and decides each
 * frame whether it is folded. DrawTimelineOneLine reads the panel's place in the dock, applies a
 * toggle click or a resize through the one-line rules, saves a changed choice, then draws, or
 * returns false when the fold does not apply. The toggle button only notes its click in shared
 * state for the next such call. The strip writes the playhead and the in and out points straight
 * through the pointers it is lent.
 */
#include "app/review/earlier_notes_app.h"
#include "app/timeline/timeline_one_line.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/timeline/edit_band.h"
#include "app/globals.h"
#include "app/player_context.h"
#include "app/review/note_band.h"
#include "app/timeline/playback_toolbar.h"
#include "app/timeline/timeline_context.h"
#include "app/prefs/panel_settings.h"
#include "app/timeline/timeline_window.h"
#include "media/movie_thread_a.h"
#include "media/redraw.h"
#include "playlist/playlist_manager.h"
#include "app/timeline/track_a_first_number.h"
#include "playlist/timecode_rules.h"
#include "ui/dock/dock_host.h"
#include "ui/dock/auto_hide_panels.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/panel_title_row.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/viewer_layout.h"
#include "ui/timeline/one_line_layout.h"
#include "ui/timeline/timeline_sizes.h"
#include "ui/timeline/toolbar_planner.h"

TimelineOneLineLast g_timeline_one_line_last;
ScreenRect g_one_line_scrub_rect;
ScreenRect g_one_line_panel_rect;
std::vector<float> g_one_line_mark_xs;
CompactNumbersLast g_compact_numbers;

namespace {

constexpr const char* kPanel = "Timeline & Version Board";

// Carried from frame to frame by DrawTimelineOneLine, which compares the current panel with what
// it saw the frame before.
struct OneLineState {
  // Panel height to return to on unfolding, one per interface level.
  float remembered[2] = {0, 0};
  bool was_down = false;
  float press_height = 0;
  // Frames still to wait after full screen for the docked panel to become resizable again.
  int settle = 0;
  // Starts at -1, which matches no level, so the first resizable frame counts as a level change.
  int level_seen = -1;
  bool resizable = false;
  bool toggle_clicked = false;
  bool shown_before = false;
} g_state;

// Anchor of a fine scrub: the playhead and mouse x when Shift was first seen during the drag.
// Movement is measured from here, not from the previous frame.
struct ShiftScrub {
  bool noted = false;
  std::int32_t frame = 0;
  float x = 0;
} g_shift;

// Frame under the right click, kept because the menu is answered on a later frame, when the mouse
// has moved on to an entry.
std::int32_t g_menu_frame = 0;
float g_tab_row_h = 0;  // what stands above the form in the dock's band (tab rows)

float S() {
  const float s = g_dpi_scale.load();
  return s > 0 ? s : 1.0f;
}
float R(float n) { return std::round(n * S()); }
ImU32 Role(int n) { return ThemeU32(static_cast<ThemeRole>(n)); }
// Folds every non-zero level to 1, so the result can index the two-element per-level arrays.
int Level() { return g_ui_level.load() == 0 ? 0 : 1; }

// Worked out afresh on each call, because the scale, the level, the style and the edit band's
// extra height can change while running.
OneLineSizes SizesNow() {
  const float s = g_dpi_scale.load();
  if (Level() == 0) {
    return OneLineSizesEssential(s, std::max(0.0f, ImGui::GetFrameHeight()),
                                 EssentialTimelineLayoutFor(false, 0, s).total_h);
  }
  return OneLineSizesComplete(s, TimelineToolbarHeightsFor(false, s).total_h, EditBandExtraPx(),
                              ImGui::GetStyle().WindowPadding.y);
}

// A substring match, so a window whose name carries more text around the panel's title still
// counts.
bool InPanelWindow() {
  const ImGuiWindow* w = ImGui::GetCurrentWindow();
  return w && w->Name && std::strstr(w->Name, kPanel) != nullptr;
}

struct PanelFacts {
  bool available = false;
  bool resizable = false;
  float height = 0;
};

// Decides whether the fold can be offered and whether the dock's height may be changed for it. A
// floating or full-screen panel can fold but is not resizable; that needs the panel docked at the
// bottom, outside full screen, with auto-hide off.
PanelFacts PanelFactsNow(bool fullscreen) {
  PanelFacts f;
  const ImGuiWindow* w = ImGui::GetCurrentWindow();
  f.height = w ? w->Size.y : 0;
  int in_region = 0;
  bool docked = false, bottom = false;
  for (const DockPanelFacts& p : DockPanelsNow()) {
    if (!p.open || p.floating) continue;
    if (p.region == DockRegion::Bottom) ++in_region;
    if (p.id == kPanel) {
      docked = true;
      bottom = p.region == DockRegion::Bottom;
    }
  }
  if (g_auto_hide_panels && !fullscreen) return f;
  // The count includes this panel when it is at the bottom, so there 2 or more means another open
  // panel shares the region and would be squeezed by the fold. This return leaves g_tab_row_h at
  // its previous value.
  if (docked && !fullscreen && in_region > 1) return f;
  f.available = true;
  f.resizable = docked && bottom && !fullscreen && !g_auto_hide_panels;
  // The dock's tab row and the tabs stand above this form: it has the room
  // from the cursor down, and a resize keeps what stands above.
  if (w) {
    // Example: with the region 300 high, the window's bottom at y 1000 and the cursor at y 740,
    // the room is 260 and the remaining 40 is what stands above the form.
    const float room = w->Pos.y + w->Size.y - ImGui::GetCursorScreenPos().y;
    const ImGuiWindow* root = w->RootWindow ? w->RootWindow : w;
    f.height = f.resizable ? DockRegionRect(DockRegion::Bottom).h : root->Size.y;
    g_tab_row_h = std::max(0.0f, f.height - room);
  }
  return f;
}

// Does nothing when the wanted height plus the one-line panel's height would reach the dock
// space's height. With a dock space of 600 and a one-line panel of 80, 519 goes through and 520 is
// refused.
void Resize(float px, float parent_h, float panel_px) {
  if (panel_px + px >= parent_h) return;
  SetDockBottomHeight(px);
  RedrawLogic::AskAnimationFrame("panel");
}

std::string FrameText(std::int64_t frame, double rate) {
  return FrameToTimecode(frame, rate);
}

// Falls back to 24 while no positive play rate is set, so timecodes are never computed from a zero
// rate.
double RateNow() {
  const float f = g_play_fps_atomic.load();
  return f > 0 ? f : 24.0;
}

// The earlier reviews' marks of the row on screen over the bar.
void DrawOneLineEarlierMarks(ImDrawList* dl, std::int32_t frames, float bar_x0, float bar_x1, float top, float bottom) {
  if (frames <= 0) return;
  DrawEarlierRulerMarks(dl, EarlierRulerMarks(), TrackAFirstNumber(), frames, frames, bar_x0, bar_x1 - bar_x0, top,
                        bottom, S(), true, nullptr);
}

// The current note's frame band over the bar (slot 1).
void DrawOneLineNoteBand(PlayerContext& ctx, ImDrawList* dl, std::int32_t frames, float bar_x0, float bar_x1,
                         float top, float bottom) {
  const NoteRange::Band band =
      NoteRange::BandFor(CurrentNoteRange(), frames, bar_x0, bar_x1 - bar_x0, std::max(2.0f, R(2)));
  DrawNoteBand(ctx, dl, band, top, bottom, 1, false);
}

// Handles the mouse before drawing, so a drag shows its new frame in the same pass. Requires at
// least one frame, since positions are divided by N; DrawTimelineOneLine returns before this call
// on an empty timeline.
void ScrubStrip(PlayerContext& ctx, float ax0, float ax1, float top) {
  const std::int32_t N = static_cast<std::int32_t>(std::min<std::int64_t>(ctx.timeline_frames, INT32_MAX));
  const float h = R(14);
  const float m = R(6);
  const std::int32_t f0 = TrackAFirstNumber();
  // No timecode display switch in this build yet: frame numbers.
  const bool tc = false;
  const double rate = RateNow();
  const auto label = [&](std::int64_t n) { return tc ? FrameText(n, rate) : std::to_string(n); };
  // Labels are offset by the first number while the playhead counts from 0: with a first number of
  // 1001 and 100 frames they read 1001 and 1100. The sum is 64-bit so that a large offset cannot
  // overflow.
  const std::string first = label(f0), last = label(static_cast<std::int64_t>(f0) + N - 1);
  ImFont* font = ImGui::GetFont();
  const float fs = R(12);
  const float fw = font->CalcTextSizeA(fs, 1e9f, 0, first.c_str()).x;
  const float lw = font->CalcTextSizeA(fs, 1e9f, 0, last.c_str()).x;
  const OneLineBar bar = OneLineBarFor(ax0, ax1, fw, lw, m);
  const float bw = bar.x1 - bar.x0;
  ImDrawList* dl = ImGui::GetWindowDrawList();

  ImGui::SetCursorScreenPos(ImVec2(ax0, top));
  ImGui::InvisibleButton("##OneLineScrub", ImVec2(std::max(1.0f, ax1 - ax0), std::max(1.0f, h)));
  const ImGuiIO& io = ImGui::GetIO();
  // The item stays active while the button is held, even with the mouse outside the strip, so a
  // drag can run past either end.
  if (ImGui::IsItemActive() && ctx.current_frame && N > 0) {
    if (io.KeyShift) {
      // Noted once per Shift press. Releasing Shift or the button clears it, so the next fine
      // scrub starts from the frame then on screen.
      if (!g_shift.noted) g_shift = {true, *ctx.current_frame, io.MousePos.x};
      *ctx.current_frame = OneLineFineFrame(g_shift.frame, g_shift.x, io.MousePos.x, bw, N);
    } else {
      g_shift.noted = false;
      *ctx.current_frame = OneLineFrameAt(io.MousePos.x, bar.x0, bw, N);
    }
    // Raised on each frame the strip is held, whether or not the playhead moved.
    g_streaming_seek_requested.store(true);
    RedrawLogic::AskAnimationFrame("panel");
  } else {
    g_shift.noted = false;
  }
  if (ImGui::IsItemHovered() && !ImGui::IsItemActive())
    SetTooltipInHost("Drag to scrub (Shift: finely, a quarter of the speed)\nRight-click to set In/Out points or reset them");
  if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    g_menu_frame = OneLineFrameAt(io.MousePos.x, bar.x0, bw, N);
    ImGui::OpenPopup("OneLineScrubMenu");
  }
  TimelineFrame& tf = TimelineFrameNow();
  if (ImGui::BeginPopup("OneLineScrubMenu")) {
    // The entries need both pointers, because setting one point may have to move the other.
    if (tf.in_point && tf.out_point) {
      if (ImGui::MenuItem("Set In Point")) {
        *tf.in_point = g_menu_frame;
        // Keeps in <= out by taking the other point along: with 10 to 50 set, an in point at 70
        // gives 70 to 70. The out entry mirrors this.
        if (*tf.out_point < g_menu_frame) *tf.out_point = g_menu_frame;
      }
      if (ImGui::MenuItem("Set Out Point")) {
        *tf.out_point = g_menu_frame;
        if (*tf.in_point > g_menu_frame) *tf.in_point = g_menu_frame;
      }
      ImGui::Separator();
      if (ImGui::MenuItem("Reset In/Out Points")) {
        *tf.in_point = 0;
        *tf.out_point = std::max(N - 1, 0);
      }
    }
    ImGui::EndPopup();
  }

  // Frames with drawings on track A (track B keeps no drawings of its own
  // in this build yet).
  g_one_line_mark_xs.clear();
  {
    // The rows are read under the playlist's lock. Only x positions are copied out, so the drawing
    // below runs without holding it.
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    const int row = g_current_playlist_idx.load();
    const auto& rows = g_playlist.rows_unlocked();
    if (row >= 0 && static_cast<size_t>(row) < rows.size() && N > 0) {
      for (const auto& [frame, a] : rows[static_cast<size_t>(row)].annotations)
        if (!a.strokes.empty() && frame >= 0 && frame < N)
          g_one_line_mark_xs.push_back(static_cast<float>(frame) * bw / N + bar.x0);
    }
  }
  std::sort(g_one_line_mark_xs.begin(), g_one_line_mark_xs.end());

  const std::int64_t in_pt = tf.in_point ? *tf.in_point : -1;
  const std::int64_t out_pt = tf.out_point ? *tf.out_point : -1;
  // A negative or absent in point means the start of the timeline.
  const std::int32_t in = in_pt < 0 ? 0 : static_cast<std::int32_t>(std::clamp<std::int64_t>(in_pt, 0, std::max(N - 1, 0)));
  // Exclusive end, one past the out point, so the out frame itself is covered. With 100 frames on
  // a 500 px bar, in 20 and out 59 give an end of 60 and a fill from 100 to 300 px. Clamping from
  // the in point up keeps at least one frame wide.
  const std::int32_t end = out_pt < 0 ? N : static_cast<std::int32_t>(std::clamp<std::int64_t>(out_pt, in, std::max(N - 1, 0))) + 1;
  const std::int32_t p = std::clamp(ctx.current_frame ? *ctx.current_frame : 0, 0, std::max(N - 1, 0));
  const float w = std::max(1.0f, R(2));
  const float bottom = top + h;
  dl->AddRectFilled(ImVec2(bar.x0, top), ImVec2(bar.x1, bottom), Role(221), R(3));
  const float rx0 = bar.x0 + in * bw / N, rx1 = bar.x0 + end * bw / N;
  dl->AddRectFilled(ImVec2(rx0, top), ImVec2(rx1, bottom), Role(16));
  // The two brackets stand just outside the range, so they hide none of its frames.
  dl->AddRectFilled(ImVec2(rx0 - w, top), ImVec2(rx0, bottom), Role(226));
  dl->AddRectFilled(ImVec2(rx1, top), ImVec2(rx1 + w, bottom), Role(226));
  for (float x : g_one_line_mark_xs) dl->AddRectFilled(ImVec2(x - 1, top + w), ImVec2(x + 1, bottom - w), Role(224));
  const float px = OneLinePlayheadX(p, bar.x0, bw, N);
  dl->AddRectFilled(ImVec2(px - w / 2, top + R(4)), ImVec2(px + w / 2, bottom - R(4)), Role(229));
  DrawOneLineEarlierMarks(dl, N, bar.x0, bar.x1, top, bottom);
  DrawOneLineNoteBand(ctx, dl, N, bar.x0, bar.x1, top, bottom);

  // Emptied first, so a label or pill left out on this frame leaves no old text or rectangle in
  // the record.
  g_compact_numbers = {};
  if (bar.labels) {
    const float y = std::round(std::round((h - fs) / 2) + top);
    const float lx = std::round(ax1 - lw);
    dl->AddText(font, fs, ImVec2(std::round(ax0), y), Role(9), first.c_str());
    dl->AddText(font, fs, ImVec2(lx, y), Role(9), last.c_str());
    g_compact_numbers.first = {first, {std::round(ax0), y, std::round(ax0) + fw, y + fs}, true};
    g_compact_numbers.last = {last, {lx, y, lx + lw, y + fs}, true};
  }
  const std::string cur = label(static_cast<std::int64_t>(f0) + p);
  const float cw = font->CalcTextSizeA(fs, 1e9f, 0, cur.c_str()).x;
  const float pill_w = std::round(2 * m + cw);
  float left = 0;
  // The pill with the current number is drawn only when the layout rule finds a place for it.
  if (OneLinePillLeft(px, pill_w, bar.x0, bar.x1, m, &left)) {
    dl->AddRectFilled(ImVec2(left, top), ImVec2(left + pill_w, bottom), Role(231), R(3));
    const float ty = std::round(top + (h - fs) / 2);
    dl->AddText(font, fs, ImVec2(left + m, ty), Role(232), cur.c_str());
    g_compact_numbers.current = {cur, {left, top, left + pill_w, bottom}, true};
  }
}

}  // namespace

float TimelineOneLineChromePx() { return g_tab_row_h; }

// One step of dragging the overlay's edge: gathers the sizes, lets OverlayEdgeDragStep decide,
// then stores the offset, the panel height and, when folding is allowed, the one-line choice.
void TimelineOverlayEdgeDrag(float wanted, float work_h, bool fold, float* offset) {
  const float s = g_dpi_scale.load();
  const int level = Level();
  // G is the complete level's one-line threshold at either level.
  const float g = OneLineSizesComplete(s, TimelineToolbarHeightsFor(false, s).total_h, EditBandExtraPx(),
                                       std::max(0.0f, ImGui::GetStyle().WindowPadding.y))
                      .one_line_px;
  OverlayEdgeIn in;
  in.one_line = g_timeline_one_line[level];
  in.wanted = wanted;
  // The complete level needs one more frame height above its thumbnails than the essential level
  // does.
  in.full_min = TimelineThumbsMinPx(level == 0, g) + (level == 1 ? ImGui::GetFrameHeight() : 0.0f);
  in.one_line_panel = TimelineOneLinePanelPx(s);
  in.scale = s;
  in.work_h = work_h;
  in.offset = *offset;
  if (!fold) {
    // Outside full screen the overlay has no one-line form: it stops at the least full height.
    in.one_line = false;
    in.wanted = std::max(wanted, in.full_min);
  }
  const OverlayEdgeOut out = OverlayEdgeDragStep(in);
  *offset = out.offset;
  // A negative height means the step leaves the panel height alone.
  if (out.bottom_panel_height >= 0) g_bottom_panel_height = out.bottom_panel_height;
  // Saved only when the choice flips, so a drag does not write the settings on each frame.
  if (fold && out.one_line != g_timeline_one_line[level]) {
    g_timeline_one_line[level] = out.one_line;
    SaveTimelineWindowSettings();
  }
}

void DrawTimelineOneLineGlyph(ImDrawList* dl, ImVec2 min, ImVec2 max, bool one_line, bool hovered, float scale) {
  const ImU32 c = Role(hovered ? 7 : 9);
  const float t = std::max(1.0f, 1.5f * scale);
  const float w = max.x - min.x, h = max.y - min.y;
  const auto P = [&](float fx, float fy) { return ImVec2(min.x + fx * w, min.y + fy * h); };
  dl->AddLine(P(0.25f, 0.72f), P(0.75f, 0.72f), c, t);
  // Screen y grows downward: folded, the apex at 0.28 lies above the arms at 0.48 and the chevron
  // points up; unfolded, 0.56 lies below 0.34 and it points down.
  const float apex = one_line ? 0.28f : 0.56f, arms = one_line ? 0.48f : 0.34f;
  dl->AddLine(P(0.30f, arms), P(0.5f, apex), c, t);
  dl->AddLine(P(0.5f, apex), P(0.70f, arms), c, t);
}

void DrawTimelineOneLineToggle() {
  const bool one_line = g_timeline_one_line[Level()];
  const float d = ImGui::GetFrameHeight();
  if (PanelTitleRowIsHidden()) {
    // The third square of the title row, left of pin and copy.
    const PanelRowSquare q = PanelTitleRowSlot(PanelHiddenTitleRow(), 3, g_dpi_scale.load());
    ImGui::SetCursorScreenPos(ImVec2(q.x0, q.y0));
  } else {
    ImGui::SameLine();
  }
  const bool clicked = ImGui::InvisibleButton("##TimelineOneLine", ImVec2(d, d));
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  if (hovered) ImGui::GetWindowDrawList()->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_ButtonHovered), R(3));
  DrawTimelineOneLineGlyph(ImGui::GetWindowDrawList(), a, b, one_line, hovered, S());
  if (hovered)
    ImGui::SetTooltip("%s", one_line ? "Full timeline: the thumbnails, the tabs and every group back"
                                     : "One-line timeline: the playback buttons and the scrub only");
  g_timeline_one_line_last.toggle = {a.x, a.y, b.x, b.y};
  g_timeline_one_line_last.toggle_drawn = true;
  // Only noted here. DrawTimelineOneLine flips the choice, since it knows the panel's height and
  // whether it may be resized.
  if (clicked) g_state.toggle_clicked = true;
}

// True means the one-line form has taken the panel's place, even if an empty timeline left nothing
// to draw; false leaves the panel to the full form.
bool DrawTimelineOneLine(PlayerContext& ctx) {
  if (!InPanelWindow()) return false;
  TimelineFrame& tf = TimelineFrameNow();
  const bool fullscreen = tf.fullscreen;
  const int level = Level();
  const PanelFacts facts = PanelFactsNow(fullscreen);
  OneLineSizes z = SizesNow();
  // The dock's tab rows cannot fold away: the one-line panel is the form
  // plus them.
  if (facts.resizable) z.panel_px += g_tab_row_h;
  // A reference, so each branch below changes the level's kept choice directly.
  bool& flag = g_timeline_one_line[level];
  const bool before = flag;
  const bool down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  const float parent_h = DockSpaceRect().h;
  const bool toggled = g_state.toggle_clicked;
  // Cleared before the branches, so a click made while the form is unavailable is dropped instead
  // of taking effect later.
  g_state.toggle_clicked = false;

  if (!facts.available) {
    // Not offered here: the level keeps its choice for when it is.
  } else if (fullscreen) {
    // Reloaded throughout full screen, so the countdown of 8 frames begins on leaving it, and only
    // if the panel was resizable before.
    g_state.settle = g_state.resizable ? 8 : 0;
    if (toggled) flag = !flag;
  } else if (toggled) {
    if (!flag) {
      flag = true;
      // The height before folding, which the next toggle hands to OneLineFullHeight to work out
      // the unfolded size.
      g_state.remembered[level] = facts.height;
      if (facts.resizable) Resize(z.panel_px, parent_h, z.panel_px);
    } else {
      flag = false;
      if (facts.resizable) Resize(OneLineFullHeight(z, g_state.remembered[level]), parent_h, z.panel_px);
    }
  } else if (g_state.settle > 0 && !facts.resizable) {
    // The dock may not report the panel as resizable right after full screen. Each waiting frame
    // asks for another, so the countdown runs without input.
    --g_state.settle;
    RedrawLogic::AskAnimationFrame("panel");
  } else if (facts.resizable) {
    // Taken only on the frame the button goes down, giving the rule the height at the start of a
    // drag to compare with.
    if (down && !g_state.was_down) g_state.press_height = facts.height;
    OneLineRuleIn in;
    in.one_line = flag;
    in.height = facts.height;
    // The first frame (or a level change, or the end of full screen)
    // imposes the level's kept form on the docked panel.
    in.level_changed = g_state.level_seen != level || g_state.settle > 0;
    in.button_down = down;
    in.was_down = g_state.was_down;
    in.press_height = g_state.press_height;
    in.remembered = g_state.remembered[level];
    in.sizes = z;
    in.scale = g_dpi_scale.load();
    const OneLineRuleOut out = OneLineRuleStep(in);
    flag = out.one_line;
    g_state.remembered[level] = out.remembered;
    // A difference of half a pixel or less is ignored, so rounding does not cause a resize on each
    // frame.
    if (out.resize_to > 0 && std::fabs(out.resize_to - facts.height) > 0.5f) Resize(out.resize_to, parent_h, z.panel_px);
    g_state.settle = 0;
  }
  // Skipped in full screen, so the value from before entering survives for the settle count.
  if (!fullscreen) g_state.resizable = facts.resizable;
  g_state.was_down = down;
  g_state.level_seen = level;
  // Compared with the value at entry, so a click and a drag that crosses the threshold are both
  // saved here.
  if (flag != before) SaveTimelineWindowSettings();

  const bool shown = facts.available && flag;
  TimelineOneLineLast& last = g_timeline_one_line_last;
  last.frame = ImGui::GetFrameCount();
  last.drawn = shown;
  last.panel_h = facts.height;
  last.one_line_px = z.one_line_px;
  last.panel_px = z.panel_px;
  last.full_min_px = z.full_min_px;
  last.thumbs_min_px = z.thumbs_min_px;
  last.overlay = fullscreen;
  // The form changed, so one more frame is asked for to let the layout follow.
  if (shown != g_state.shown_before) RedrawLogic::AskAnimationFrame("panel");
  g_state.shown_before = shown;
  if (!shown) return false;

  const std::int64_t N = ctx.timeline_frames;
  if (N <= 0) return true;
  const ImVec2 cr0 = ImGui::GetWindowContentRegionMin(), cr1 = ImGui::GetWindowContentRegionMax();
  const ImVec2 wp = ImGui::GetWindowPos();
  const float x0 = wp.x + cr0.x, x1 = wp.x + cr1.x;
  const float y0 = ImGui::GetCursorScreenPos().y;
  // Toolbar under the strip.
  ImGui::SetCursorScreenPos(ImVec2(x0, y0 + R(14)));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
  // Seam: the toolbar's one-line extras (paint toggle, status boxes) are
  // lent here once the toolbar's record for them exists.
  RenderPlaybackToolbar(ctx, static_cast<float>(N));
  ImGui::PopStyleVar();
  // The edit layout shows its band in the strip's place. The strip's records are emptied so that
  // no reader finds positions from an earlier frame.
  if (g_viewer_layout == ViewLayout::kEdit) {
    g_one_line_scrub_rect = {};
    g_one_line_mark_xs.clear();
    g_compact_numbers = {};
    DrawEditBandAt(ctx, ScreenRect{x0, y0, x1, y0 + R(14)}, true);
  } else {
    // Drawn after the toolbar although it stands above it, so it reads the playhead and the points
    // as the toolbar left them.
    ScrubStrip(ctx, x0, x1, y0);
    g_one_line_scrub_rect = {x0, y0, x1, y0 + R(14)};
  }
  g_one_line_panel_rect = {x0, wp.y, x1, wp.y + ImGui::GetWindowSize().y};
  return true;
}
