// Auto-hiding panels: with panels auto-hiding (or the window in full
// screen) the left and right side panels and the top bar leave the window
// and come back when the pointer rests at their edge, clicks there or
// points at the edge's handle, or when their keyboard toggle calls them.
// A pure state machine stepped once per frame.
#pragma once

namespace AutoHidePanels {

struct Frame {
  float mouse_x = 0, mouse_y = 0;
  float work_x = 0, work_y = 0, work_w = 0, work_h = 0;
  float window_x = 0, window_y = 0, window_w = 0;
  float scale = 1.0f;
  double now = 0.0;
  float step = 0.0f;  // the frame's duration, at most 1/30 s
  float rate = 6.0f;
  bool button_down = false;
  bool clicked = false;
  bool tool_allows = true;
  bool timeline_showing = false;
  bool top_bar_showing = false;
  float top_bar_bottom = 0.0f;
  float top_bar_height = 0.0f;
  bool presentation = false;
  bool peek = false;
  bool left_pinned = false, left_popup_open = false;
  bool right_pinned = false, right_popup_open = false;
  bool top_pinned = false, top_popup_open = false, top_bar_disabled = false;
};

struct Edge {
  double dwell_start = -1.0;
  double leave_start = -1.0;
  bool shown = false;
};

struct State {
  double first_step = -1.0;
  Edge left, right, top;
};

struct Slide {
  float& amount;      // 0 hidden .. 1 shown
  double& call_time;  // 0 or below: no call
};

struct Result {
  float top_handle[2] = {0, 0};
  float left_handle[2] = {0, 0};
  float right_handle[2] = {0, 0};
  bool near_top = false, near_left = false, near_right = false;
  bool moving = false;
};

Result Step(const Frame& f, State& s, Slide left, Slide right, Slide top);

}  // namespace AutoHidePanels
