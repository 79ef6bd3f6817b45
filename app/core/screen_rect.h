// A rectangle in screen pixels, shared by the views that publish where they
// drew and the ones that keep clear of them.
#pragma once

struct ScreenRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};
