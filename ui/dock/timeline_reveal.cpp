/*
 * Decides frame by frame whether the overlay timeline is shown, then animates and places it.
 * StepTimelineReveal keeps its timers in TimelineReveal, SlideTimeline turns its answer into an
 * amount from 0 to 1, and TimelineOverlayRect turns that amount into a rectangle.
 */
#include "ui/dock/timeline_reveal.h"

#include <algorithm>

bool StepTimelineReveal(TimelineReveal& r, TimelineRevealFrame& f) {
  if (r.first_step < 0.0) r.first_step = f.now;
  if (f.shortcut_time >= 0.0 && f.now - f.shortcut_time >= 2.0) f.shortcut_time = -1.0;
  const bool held = f.pinned || f.shortcut_time >= 0.0 || f.now - r.first_step < 2.0 || f.edge_dragged;
  if (held) {
    r.shown = true;
    // Clearing the timers here makes the 0.8 s wait start afresh once the hold ends.
    r.band_since = r.left_since = -1.0;
    return true;
  }
  const DockArea& w = f.work;
  const bool inside = f.pointer_valid && f.mouse_x >= w.x && f.mouse_x <= w.x + w.w && f.mouse_y >= w.y &&
                      f.mouse_y <= w.y + w.h;
  const float bottom = w.y + w.h;
  const bool in_band = inside && f.mouse_y >= bottom - 30.0f * (f.scale > 0.0f ? f.scale : 1.0f);
  const bool in_timeline = inside && f.mouse_y >= bottom - f.overlay_h;
  const bool blocked = f.button_down || f.tool_blocks || f.wipe_recent;
  if (!r.shown) {
    r.left_since = -1.0;
    if (in_band && !blocked) {
      if (r.armed) {
        if (r.band_since < 0.0) r.band_since = f.now;
        if (f.now - r.band_since >= 0.35) r.shown = true;
      }
    } else if (in_band) {
      // A blocked pointer in the band disarms the reveal, so releasing the button there shows
      // nothing until the pointer has left the band.
      r.armed = false;
      r.band_since = -1.0;
    } else {
      r.armed = true;
      r.band_since = -1.0;
    }
  } else if (in_timeline) {
    r.left_since = -1.0;
  } else {
    if (r.left_since < 0.0) r.left_since = f.now;
    if (f.now - r.left_since >= 0.8) {
      r.shown = false;
      r.armed = false;
      r.band_since = r.left_since = -1.0;
    }
  }
  return r.shown;
}

float SlideTimeline(float slide, bool shown, double dt) {
  // A step is at most 6/30 = 0.2, so a full slide takes at least five frames even after a stall.
  const double step = 6.0 * std::min(dt, 1.0 / 30.0);
  const double v = slide + (shown ? step : -step);
  return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

DockArea TimelineOverlayRect(const DockArea& work, float height, float slide) {
  const float h = std::max(0.0f, height);
  return {work.x, work.y + work.h - h + (1.0f - slide) * h, work.w, h};
}
