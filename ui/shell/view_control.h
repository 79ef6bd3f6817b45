// The View control: a small button in the viewer's top-right corner that
// names the layout on screen and opens a menu of the four. Its placement and
// its menu rows are pure functions; DrawViewControl draws it inside the
// viewer's window once per frame and publishes where it went.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/screen_rect.h"
#include "ui/shell/viewer_layout.h"

struct ImDrawList;

// Where the control goes: pushed down past the obstacles it would overlap,
// and not drawn at all when it does not fit in the host.
struct ViewControlPlacement {
  bool fits = false;
  ScreenRect rect;
};
// `word_*` is the text size of "View", `label_*` that of the layout's name.
ViewControlPlacement PlaceViewControl(const ScreenRect& host, const std::vector<ScreenRect>& obstacles, float word_w,
                                      float word_h, float label_w, float label_h, float scale);

struct ViewSwitchRow {
  std::int32_t layout = ViewLayout::kPicture;
  std::string label;
  bool selected = false;
  std::optional<std::string> reason;  // set: the row is disabled, the reason its tooltip
  bool separator_before = false;
};
std::vector<ViewSwitchRow> BuildViewSwitchRows(const ViewerLayoutContext& ctx, std::int32_t current);

struct ViewSwitchOutput {
  bool picked = false;
  std::int32_t picked_layout = 0;
  bool menu_open = false;
  std::int32_t row_count = 0;
  std::array<std::int32_t, 4> row_layouts{};
  std::array<ScreenRect, 4> row_rects{};
};

// Published each frame for the status report and the paint bar.
extern ScreenRect g_view_control_rect;  // zero when not drawn this frame
extern std::int32_t g_view_control_frame;
// The rectangle of the last frame the control was drawn in.
extern ScreenRect g_view_control_drawn_rect;
extern ViewSwitchOutput g_view_control_out;
extern ScreenRect g_view_control_would;
extern std::int32_t g_view_control_would_frame;
extern std::int32_t g_paint_bar_view_conflict_frame;

// The control's face inside (x0, y0)-(x1, y1): a rounded box, "View", the
// label and a chevron.
void DrawViewControlFace(ImDrawList* draw, float x0, float y0, float x1, float y1, const char* label, bool hovered,
                         bool open, bool pressed, bool enabled, float scale);

namespace ViewSwitchView {
// Closes the control's menu when it is open, without giving focus back.
void CloseMenu();
// Whether ImGui has let go of the control's window buffers after a minute
// undrawn (the window then has no ID stack until it is drawn again).
bool WindowCompacted();
}  // namespace ViewSwitchView

// Once per frame inside the viewer's window; `badge` is kept clear of. The
// other obstacles (headline, A/B labels) come from `more_obstacles`.
void DrawViewControl(const ScreenRect& badge, const std::vector<ScreenRect>& more_obstacles = {});
