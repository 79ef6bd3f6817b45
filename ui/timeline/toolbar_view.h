// The playback toolbar's view: draws the planned row from a model, has the
// controls it does not draw itself drawn through hooks, and returns what it
// drew and what the user picked. It changes no application state. Also the
// small widgets the toolbar shares with other transport strips.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/shell/session_ui_rect.h"
#include "ui/timeline/toolbar_model.h"
#include "ui/timeline/toolbar_planner.h"

// What the view asks of the control callback.
enum class TlDraw : int { draw = 0, press = 1, activate = 2, menu = 3 };

struct TimelineToolbarHooks {
  std::function<void(TlControl, ImVec2 size)> draw;
  std::function<void(TlControl, bool clicked)> pressed;
  std::function<void(TlControl)> activate;
  // True when the callback closed the open menu itself.
  std::function<bool(TlControl)> menu;
};

struct TlItemRect {
  TlControl control = TlControl::fps;
  SessionUiRect rect;
};

struct TimelineToolbarOut {
  TimelineToolbarPlan plan;
  std::vector<TlItemRect> items;
  SessionUiRect row;
  std::array<SessionUiRect, 4> groups{};
  SessionUiRect counter;
  SessionUiRect more;
  bool more_open = false;
  bool annotate_enabled = false;
  bool counter_toggled = false;
  int ab_view_pick = -1;
  SessionUiRect scrub;  // never drawn by the toolbar
  int status_pick = -1;
  std::array<SessionUiRect, 3> status_boxes{};
  std::array<const char*, 3> status_icons{};
  std::vector<TlItemRect> faces;
  bool paint_bar_lit = false;
  int status_lit = -1;
};

TimelineToolbarOut DrawTimelineToolbar(const TimelineToolbarModel& model, const TimelineToolbarHooks& hooks,
                                       float width);

// The frame-rate field over the main loop's rate choice (0 23.976 ... 5 60,
// 6 custom) and custom rate; both may be written.
void DrawFpsField(bool tooltip, float width, float height, int* fps_idx, float* custom_fps);
bool LoopButton(const char* id, int loop_mode, ImVec2 size, float scale);
// TransportButton at the interface scale.
bool TransportIconButton(const char* id, int glyph, ImVec2 size, bool active, bool menu_marker);

// Pure pieces of the view, for its tests.
namespace timeline_view_detail {
// "Off", "Shot", "Playlist" or "Ping-Pong".
const char* LoopModeLabel(int loop_mode);
// The rate the field shows for a rate choice.
float FpsFieldValue(int fps_idx, float custom_fps);
// A wheel turn over the field: the new custom rate, clamped to 1 to 240.
float FpsAfterWheel(float value, float notches);
// The four segments' x offsets and widths inside an A/B switch w wide.
struct AbSegment {
  float x = 0, w = 0;
};
std::array<AbSegment, 4> AbViewSegments(float width, float scale);
// "clock", "check" or "cross" for a review status code.
const char* StatusIconName(int code);
// "Pending", "Approved" or "Not Approved".
const char* StatusMenuLabel(int code);
// The first box whose code is the current one, or -1 (one-line layout with
// the boxes shown and enabled only).
int StatusLit(const TimelineToolbarModel& model);
// Whether a separator goes before More entry i (groups differ; paint bar and
// status count as COMPARE & DISPLAY).
bool MoreSeparatorBefore(const std::vector<TlControl>& items, size_t i);
}  // namespace timeline_view_detail
