/*
 * Scales and rounds the four edges, clips them to the framebuffer and then flips y.
 */
#include "render/stream_rect.h"

#include <algorithm>
#include <cmath>

bool ScreenRectToFramebuffer(float x0, float y0, float x1, float y1, float display_x, float display_y,
                             float scale_x, float scale_y, std::int32_t fb_width, std::int32_t fb_height,
                             StreamRect* out) {
  if (!out || fb_width <= 0 || fb_height <= 0 || !(scale_x > 0.0f) || !(scale_y > 0.0f)) return false;
  // Rounding edges instead of sizes lets rectangles that share an edge meet without gap or
  // overlap. The clamps come before the integer casts, which are undefined for values out of
  // range.
  const double l = std::floor(double(x0 - display_x) * scale_x + 0.5);
  const double r = std::floor(double(x1 - display_x) * scale_x + 0.5);
  const double t = std::floor(double(y0 - display_y) * scale_y + 0.5);
  const double b = std::floor(double(y1 - display_y) * scale_y + 0.5);
  const double cl = std::clamp(l, 0.0, double(fb_width));
  const double cr = std::clamp(r, 0.0, double(fb_width));
  const double ct = std::clamp(t, 0.0, double(fb_height));
  const double cb = std::clamp(b, 0.0, double(fb_height));
  if (!(cr > cl) || !(cb > ct)) return false;
  out->x = std::int32_t(cl);
  out->width = std::int32_t(cr - cl);
  // With a height of 1080, a lower edge 140 pixels from the top gives y = 940.
  out->y = std::int32_t(double(fb_height) - cb);
  out->height = std::int32_t(cb - ct);
  return true;
}
