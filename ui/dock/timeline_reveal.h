// When panels auto-hide or the window is full screen, the timeline becomes
// an overlay along the bottom edge: it slides in when the pointer rests in
// the bottom band and slides out when the pointer has left it a while.
// Pure state machine; the main loop feeds it a frame's facts.
#pragma once

#include "ui/dock/dock_host.h"

struct TimelineReveal {
  bool shown = false;
  bool armed = false;        // a reveal needs the pointer to come into the band from outside
  double band_since = -1.0;  // the pointer entered the bottom band
  double left_since = -1.0;  // the pointer left the revealed timeline
  double first_step = -1.0;  // the run's first overlay frame
};

struct TimelineRevealFrame {
  double now = 0.0;
  bool pinned = false;
  double shortcut_time = -1.0;  // the timeline's shortcut was last used (-1 never)
  bool edge_dragged = false;    // the overlay's height is being dragged
  bool pointer_valid = false;
  float mouse_x = 0.0f, mouse_y = 0.0f;
  DockArea work;
  float scale = 1.0f;
  float overlay_h = 0.0f;  // the overlay's height in pixels
  bool button_down = false;
  bool tool_blocks = false;   // a paint tool other than the laser is active
  bool wipe_recent = false;   // A/B compare is on and the wipe moved less than 1 s ago
};

// One frame: updates the reveal and returns whether the timeline is shown.
// `shortcut_time` is expired to -1 after 2 s.
bool StepTimelineReveal(TimelineReveal& r, TimelineRevealFrame& f);

// The slide amount after `dt` seconds (capped at 1/30 s), 6 per second
// toward 1 while shown, toward 0 otherwise.
float SlideTimeline(float slide, bool shown, double dt);

// Where the overlay stands at a slide amount: its top edge below the work
// area's bottom by (1 - slide) of its height.
DockArea TimelineOverlayRect(const DockArea& work, float height, float slide);
