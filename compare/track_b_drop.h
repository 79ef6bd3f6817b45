// Where a drop lands on the empty B side of the picture: the viewer's record
// of the invitation it drew this frame, the test of a point against it, and
// the outline of B's side for highlighting a row dragged over it.
#pragma once

#include <vector>

struct ViewportBHint {
  bool shown = false;
  float x = 0, y = 0, width = 0, height = 0;  // the picture, screen pixels
  float wipe_position = 0.5f, wipe_angle = 0.0f;
  bool flip_h = false, flip_v = false;
  int rotation = 0;  // quarter turns 0 to 3
};

// True when (x, y) lies inside the picture on B's side of the wipe line and
// the invitation was drawn.
bool PointOnViewportBHint(const ViewportBHint& h, float x, float y);

struct ScreenPoint {
  float x = 0, y = 0;
};
// The part of the picture that shows B, as a convex polygon in screen pixels
// (empty when none does or the hint was not drawn).
std::vector<ScreenPoint> ViewportBSideOutline(const ViewportBHint& h);
