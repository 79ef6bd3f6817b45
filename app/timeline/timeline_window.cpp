/*
 * Keeps the state of the timeline's dock window: which tabs are wanted, its height, the one-line
 * fold and the pin. SyncTimelineWindowWishes reconciles the wanted tabs with the dock's own open
 * state, and DrawTimelinePanelBody turns a newly raised wish into a tab selection.
 * TimelineOverlaySplitter changes the height while the overlay's edge is dragged and saves when
 * the drag ends. The settings are read from the session config once at load and written back from
 * the same globals.
 */
#include "app/timeline/timeline_window.h"
#include "app/core/session_config_file.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/prefs/panel_settings.h"
#include "app/timeline/playback_toolbar.h"
#include "app/prefs/session_config_keys.h"
#include "app/timeline/timeline_in_out.h"
#include "app/playback_globals.h"
#include "app/timeline/timeline_one_line.h"
#include "app/timeline/timeline_panel.h"
#include "media/redraw.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/viewer_layout.h"
#include "ui/timeline/timeline_sizes.h"

bool g_show_timeline = true;
bool g_show_matrix_view = false;
bool g_select_timeline_tab = false;
bool g_select_version_board_tab = false;
float g_timeline_body_top[3] = {0.0f, 0.0f, 0.0f};
float g_bottom_panel_height = 280.0f;
bool g_timeline_one_line[2] = {false, false};
DockArea g_timeline_pin_rect;

namespace {

constexpr const char* kTimelineWindow = "Timeline & Version Board";

struct SplitterState {
  bool dragging = false;
  bool hovered = false;
  DockArea band;
  int frame = -1;  // the frame it was last drawn in
  float offset = 0;  // overlay height minus the pointer's distance from the bottom, at the press
} g_splitter;

// Frame in which the pin button was last drawn, -1 before the first time.
int g_pin_frame = -1;

float Scale() {
  const float s = g_dpi_scale.load();
  return s > 0.0f ? s : 1.0f;
}

bool Skinned() { return CurrentThemeMode() != ThemeMode::Classic; }

nlohmann::json Area(const DockArea& a) {
  // An area without size is reported as null, so a reader of the status cannot mistake it for a
  // place to click.
  if (a.w <= 0.0f || a.h <= 0.0f) return nullptr;
  return nlohmann::json{{"x", a.x}, {"y", a.y}, {"w", a.w}, {"h", a.h}};
}

}  // namespace

float TimelineOverlayHeightPx(bool fullscreen) {
  const float s = g_dpi_scale.load();
  // Level 0 has its own one-line flag; the other levels share the second.
  const int level = g_ui_level.load() == 0 ? 0 : 1;
  // The fold counts only in full screen; otherwise the stored height, kept without the display
  // scale, is multiplied by it.
  if (fullscreen && g_timeline_one_line[level]) return TimelineOneLinePanelPx(s) + TimelineOneLineChromePx();
  return g_bottom_panel_height * (s > 0.0f ? s : 1.0f);
}

// Converts the pointer's place into an unscaled height. With the bottom at 1080, a work height of
// 1000, the pointer at 680 and scale 2, 400 / 2 gives 200, below the cap of 900 / 2 = 450. The
// minimum is applied last, so it wins over the cap in a very small work area.
float BottomPanelHeightForPointer(float work_bottom, float work_h, float pointer_y, float scale) {
  const float s = scale > 0.0f ? scale : 1.0f;
  const float wanted = (work_bottom - pointer_y) / s;
  return std::max(std::min(wanted, 0.9f * work_h / s), kBottomPanelMinPx);
}

void DrawTimelinePanelBody() {
  // A wish that turns on brings its tab to the front.
  static bool timeline_before = false, board_before = false;
  if (g_show_matrix_view && !board_before) g_select_version_board_tab = true;
  if (g_show_timeline && !timeline_before) g_select_timeline_tab = true;
  timeline_before = g_show_timeline;
  board_before = g_show_matrix_view;

  DrawTimelineContent(TimelinePanelContext());
}

void SyncTimelineWindowWishes() {
  // One identity in every theme; the skinned look shows the short label.
  SetDockPanelTitle(kTimelineWindow, Skinned() ? "Timeline###Timeline & Version Board" : kTimelineWindow);
  // Starts true to match g_show_timeline's default, so the first call does not see a change.
  static bool wanted_before = true;
  const bool wanted = g_show_timeline || g_show_matrix_view;
  const bool open = DockPanelOpen(kTimelineWindow);
  // A changed wish is pushed to the dock first. Only when the wish is unchanged can a difference
  // mean that the window was opened or closed elsewhere, and then the wish follows the window.
  if (wanted != wanted_before) {
    SetDockPanelOpen(kTimelineWindow, wanted);
  } else if (wanted && !open) {
    // The user closed the window: neither tab is wanted any more.
    g_show_timeline = g_show_matrix_view = false;
  } else if (!wanted && open) {
    // Brought back from the Window menu: with its timeline.
    g_show_timeline = true;
  }
  // Computed again because the branches above may have changed the wishes; a stale value would
  // look like a new wish in the next call.
  wanted_before = g_show_timeline || g_show_matrix_view;
}

void NoteTimelinePinDrawn() { g_pin_frame = ImGui::GetFrameCount(); }

bool TimelineOverlaySplitterDragged() { return g_splitter.dragging; }

// Draws the invisible grab band on the overlay's top edge and applies the drag. Returns true while
// the band is held.
bool TimelineOverlaySplitter(const DockArea& work, const DockArea& rect, float slide, bool fullscreen) {
  if (slide <= 0.9f || rect.h <= 0.0f || !DockPanelOpen(kTimelineWindow)) {
    // The overlay can slide away or close in the middle of a drag; the height is saved here
    // because the normal end of the drag is then not reached.
    if (g_splitter.dragging) SaveTimelineWindowSettings();
    g_splitter = SplitterState{};
    return false;
  }
  // 10 pixels across the work width, centred on the overlay's top edge.
  const DockArea band{work.x, rect.y - 5.0f, work.w, 10.0f};
  ImGui::SetNextWindowPos(ImVec2(band.x, band.y));
  ImGui::SetNextWindowSize(ImVec2(band.w, band.h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // ImGui's default minimum window size is larger than 10 pixels and would make the band taller
  // than intended.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##TimelineOverlaySplit", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNavFocus |
                   ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::PopStyleVar(3);
  // Over the timeline window below it, whatever was focused last.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::SetCursorScreenPos(ImVec2(band.x, band.y));
  ImGui::InvisibleButton("##split", ImVec2(band.w, band.h));
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  if (hovered || active) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  if (active && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    const float before_h = g_bottom_panel_height;
    const bool before_one_line = g_timeline_one_line[g_ui_level.load() == 0 ? 0 : 1];
    if (!Skinned()) {
      g_bottom_panel_height = BottomPanelHeightForPointer(work.y + work.h, work.h, ImGui::GetIO().MousePos.y, Scale());
    } else {
      // The skinned edge folds the full-screen timeline into one line below
      // its least full height, and the pointer keeps its place on the edge.
      const float d = work.y + work.h - ImGui::GetIO().MousePos.y;
      // Taken only in the first frame of a drag, since dragging is still false until the end of
      // this function. A height of 300 with the pointer 296 above the bottom gives 4, and adding
      // it back later keeps the edge from jumping to the pointer.
      if (!g_splitter.dragging) g_splitter.offset = TimelineOverlayHeightPx(fullscreen) - d;
      TimelineOverlayEdgeDrag(d + g_splitter.offset, work.h, fullscreen, &g_splitter.offset);
    }
    // Asks for a redraw only when the drag changed something, so holding the edge still costs no
    // extra frames.
    if (g_bottom_panel_height != before_h || g_timeline_one_line[g_ui_level.load() == 0 ? 0 : 1] != before_one_line)
      RedrawLogic::AskAnimationFrame("panel");
  }
  ImGui::End();
  // The old value is read before it is overwritten; the pair shows the one frame in which the drag
  // ended.
  const bool was = g_splitter.dragging;
  g_splitter.dragging = active;
  g_splitter.hovered = hovered;
  g_splitter.band = band;
  g_splitter.frame = ImGui::GetFrameCount();
  // The height is kept once the drag ends.
  if (was && !active) SaveTimelineWindowSettings();
  return active;
}

// Each setting is taken only if it is present and of the right type; otherwise the current value
// stays.
void ApplyTimelineWindowSettings(const nlohmann::json& config) {
  if (!config.is_object()) return;
  ApplyTimelineInOutSettings(config);
  const auto pinned = config.find("timeline_pinned");
  if (pinned != config.end() && pinned->is_boolean()) g_timeline_pinned = pinned->get<bool>();
  const auto height = config.find("bottom_panel_height");
  if (height != config.end() && height->is_number()) {
    const double v = height->get<double>();
    // The stored height may come from an edited config, so it must be finite and is raised to the
    // minimum.
    if (std::isfinite(v)) g_bottom_panel_height = std::max(kBottomPanelMinPx, static_cast<float>(v));
  }
  // [essential, complete]; a wrong entry keeps its flag.
  const auto one_line = config.find("timeline_one_line");
  if (one_line != config.end() && one_line->is_array()) {
    for (size_t i = 0; i < 2 && i < one_line->size(); ++i)
      if ((*one_line)[i].is_boolean()) g_timeline_one_line[i] = (*one_line)[i].get<bool>();
  }
}

void LoadTimelineWindowSettings() {
  ApplyTimelineWindowSettings(SessionConfigAtStart());
  // The writer captures nothing and reads the globals when it is called, so it stores the values
  // of that moment.
  RegisterSessionConfigWriter("timeline_window", [](nlohmann::json& doc, std::int32_t) {
    doc["timeline_pinned"] = g_timeline_pinned;
    doc["bottom_panel_height"] = g_bottom_panel_height;
    doc["timeline_one_line"] = nlohmann::json::array({g_timeline_one_line[0], g_timeline_one_line[1]});
    doc["lock_in_out"] = g_lock_in_out;
  });
}

void SaveTimelineWindowSettings() {
  SaveSessionConfigMembers(
      nlohmann::json{{"timeline_pinned", g_timeline_pinned},
                     {"bottom_panel_height", g_bottom_panel_height},
                     {"timeline_one_line", nlohmann::json::array({g_timeline_one_line[0], g_timeline_one_line[1]})}});
}

nlohmann::json TimelineWindowStatusJson() {
  const int now = ImGui::GetFrameCount();
  // One frame of age is allowed because the status may be asked for before this frame's drawing:
  // in frame 100, a band drawn in 99 still counts, one from 98 does not.
  const bool splitter = g_splitter.frame >= 0 && now - g_splitter.frame <= 1;
  const bool pin = g_pin_frame >= 0 && now - g_pin_frame <= 1;
  return nlohmann::json{{"pinned", g_timeline_pinned},
                        {"show_timeline", g_show_timeline},
                        {"show_version_board", g_show_matrix_view},
                        {"bottom_panel_height", g_bottom_panel_height},
                        {"splitter", splitter ? Area(g_splitter.band) : nlohmann::json(nullptr)},
                        {"splitter_dragging", g_splitter.dragging},
                        {"pin_button", pin ? Area(g_timeline_pin_rect) : nlohmann::json(nullptr)}};
}
