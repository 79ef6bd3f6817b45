// The view-mode control in the main menu bar: filled from the live level
// and theme, drawn, its picks applied and kept; what its "view_control"
// status block reports.
#pragma once

#include <nlohmann/json.hpp>

#include "ui/shell/view_mode_control.h"

struct ViewModeLast {
  ViewModeOutput out;
  int frame = -1;
  float bar_x = 0, bar_w = 0;
};
extern ViewModeState g_view_mode_state;
extern ViewModeLast g_view_mode_last;
extern int g_view_mode_popover_frame;

// Inside the main menu bar window: `anchor_x` is where the bar's own items
// end (screen x), `bar_height` the bar's height, `control_height` the
// button's.
void DrawViewModeControlInBar(float anchor_x, float bar_height, float control_height);

// The width the menu bar keeps free at its right end for the control (and
// the window buttons), from the control's last drawing; 0 when it was not
// drawn in the last two frames.
float ViewModeReservedWidth(float bar_right, int frame);

// "view_control": null unless drawn on this frame or the one before.
nlohmann::json ViewControlStatusJson(const ViewModeLast& last, int level, ThemeMode wanted, ThemeMode current,
                                     const std::string& level_shortcut, int frame);
// The same from the live level, theme and frame.
nlohmann::json ViewControlStatusNow();
