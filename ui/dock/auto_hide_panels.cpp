/*
 * Decides for each of three edges whether its panel should be in or out, then slides its amount
 * that way. Step works out the pointer zones, turns clicks and handle hovers into calls, and picks
 * a target for each edge. Pins, the opening force and some popups set the target directly;
 * otherwise StepEdge runs the dwell and leave timers kept in State. Move then applies the targets,
 * so State and the Slide references must persist between frames.
 */
#include "ui/dock/auto_hide_panels.h"

#include <algorithm>
#include <cmath>

namespace AutoHidePanels {

namespace {

enum class Target { In, Out };

// The call: armed while under 2 s old; an older one is dropped.
bool Armed(double& call, double now) {
  // Step stamps its calls at now + 10, so their age starts at -10 and they can stay armed for 12
  // s; a call stamped at now lasts 2 s.
  if (call > 0.0 && now - call < 2.0) return true;
  if (call > 0.0) call = -1.0;
  return false;
}

struct EdgeRules {
  bool reach;      // the pointer is within the panel's reach
  bool zone;       // the pointer is in the edge zone
  bool blocked;    // the dwell may not run
  double dwell_s;  // how long the pointer must rest
};

// One edge when neither pinned nor forced: updates `e` and the call.
Target StepEdge(Edge& e, double& call, double now, const EdgeRules& r, bool presentation) {
  const bool armed_by_call = Armed(call, now);
  if (e.shown) {
    // A negative start means that the timer is not running. Each state clears the other's timer,
    // so a dwell or a leave is measured afresh.
    e.dwell_start = -1.0;
    if (r.reach) {
      e.leave_start = -1.0;
      call = -1.0;
    } else {
      if (e.leave_start < 0.0) e.leave_start = now;
      // The panel stays for 0.8 s after the pointer leaves its reach; coming back within that time
      // clears leave_start.
      if (now - e.leave_start >= 0.8) {
        e.shown = false;
        e.leave_start = -1.0;
      }
    }
  } else {
    bool armed = armed_by_call;
    // Blocking stops only the dwell. An armed call still shows the panel, even with the pointer
    // outside the zone.
    if (!r.zone || r.blocked) {
      e.dwell_start = -1.0;
    } else {
      if (e.dwell_start < 0.0) e.dwell_start = now;
      if (now - e.dwell_start >= r.dwell_s) armed = true;
    }
    if (armed) e.shown = true;
  }
  // Presentation hides the panel but leaves e.shown and the timers updated, so the edge's state is
  // current when presentation ends.
  if (presentation) return Target::Out;
  return e.shown ? Target::In : Target::Out;
}

void Move(float& amount, Target t, const Frame& f) {
  // At rate 6 and a step of 1/30 s the amount changes by 0.2, so a full slide takes about five
  // frames.
  amount = std::clamp(amount + (t == Target::In ? 1.0f : -1.0f) * f.rate * f.step, 0.0f, 1.0f);
}

}  // namespace

Result Step(const Frame& f, State& s, Slide left, Slide right, Slide top) {
  Result r;
  const float x0 = f.work_x, y0 = f.work_y, w = f.work_w, h = f.work_h;
  const float cx = x0 + w / 2, cy = y0 + h / 2;
  const float mx = f.mouse_x, my = f.mouse_y;
  r.top_handle[0] = cx;
  r.top_handle[1] = y0 + 14;
  r.left_handle[0] = x0 + 14;
  r.left_handle[1] = cy;
  r.right_handle[0] = x0 + w - 14;
  r.right_handle[1] = cy;
  const bool inside = mx >= x0 && mx <= x0 + w && my >= y0 && my <= y0 + h;
  r.near_top = std::fabs(mx - cx) < 50 && my <= y0 + 35;
  r.near_left = mx <= x0 + 35 && std::fabs(my - cy) < 60;
  r.near_right = mx >= x0 + w - 35 && std::fabs(my - cy) < 60;
  auto on_handle = [&](const float* p) { return std::fabs(mx - p[0]) <= 20 && std::fabs(my - p[1]) <= 20; };
  const bool timeline_zone = f.timeline_showing && my >= y0 + h - 250;
  const bool top_zone = f.top_bar_showing && my <= f.top_bar_bottom;

  // Calls: a click near an edge, or the pointer on its handle.
  if (r.near_left && (f.clicked || on_handle(r.left_handle))) left.call_time = f.now + 10.0;
  if (r.near_right && (f.clicked || on_handle(r.right_handle))) right.call_time = f.now + 10.0;
  if (r.near_top && (f.clicked || on_handle(r.top_handle))) top.call_time = f.now + 10.0;

  if (s.first_step < 0.0) s.first_step = f.now;
  // Panels are held in for the first 2 s after the first step, and for as long as peek is on.
  const bool force = f.now - s.first_step < 2.0 || f.peek;
  const bool dwell_blocked = f.button_down || !f.tool_allows;
  // Pinned and forced panels use this target, so presentation outranks both.
  const Target held = f.presentation ? Target::Out : Target::In;

  // Left.
  Target lt;
  if (f.left_pinned || force || f.left_popup_open) {
    lt = held;
  } else {
    EdgeRules e;
    e.reach = mx <= f.window_x + 400 * f.scale;
    e.zone = inside && (mx <= f.window_x + 30 * f.scale || r.near_left);
    e.blocked = timeline_zone || top_zone || dwell_blocked;
    e.dwell_s = 0.2;
    lt = StepEdge(s.left, left.call_time, f.now, e, f.presentation);
  }
  // Right: an open popup does not force it in, it keeps it within reach.
  Target rt;
  if (f.right_pinned || force) {
    rt = held;
  } else {
    EdgeRules e;
    e.reach = mx >= f.window_x + f.window_w - 400 * f.scale || f.right_popup_open;
    e.zone = inside && (mx >= f.window_x + f.window_w - 30 * f.scale || r.near_right);
    e.blocked = timeline_zone || top_zone || dwell_blocked;
    e.dwell_s = 0.2;
    rt = StepEdge(s.right, right.call_time, f.now, e, f.presentation);
  }
  // Top.
  Target tt;
  if (f.top_pinned || force || f.top_popup_open) {
    tt = held;
  } else if (f.top_bar_disabled) {
    tt = Target::Out;
  } else {
    EdgeRules e;
    e.reach = my <= f.window_y + f.top_bar_height + 90;
    e.zone = inside && my <= f.window_y + 35;
    e.blocked = timeline_zone || dwell_blocked;
    e.dwell_s = 0.12;
    tt = StepEdge(s.top, top.call_time, f.now, e, f.presentation);
  }
  Move(left.amount, lt, f);
  Move(right.amount, rt, f);
  Move(top.amount, tt, f);
  // The clamp in Move lands exactly on 0 or 1, so strict comparisons tell a slide under way from
  // one at rest.
  auto mid = [](float a) { return a > 0.0f && a < 1.0f; };
  r.moving = mid(left.amount) || mid(right.amount) || mid(top.amount) || force || left.call_time > 0.0 ||
             right.call_time > 0.0 || top.call_time > 0.0;
  return r;
}

}  // namespace AutoHidePanels
