// A rectangle of the main window's framebuffer, in pixels, y counted from the
// bottom (as OpenGL counts it), and its conversion from interface coordinates.
#pragma once

#include <cstdint>

struct StreamRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Converts the interface rectangle (x0, y0)-(x1, y1) of a viewport placed at
// (display_x, display_y), with the framebuffer scale and the framebuffer's
// height, into framebuffer pixels, clipped to the framebuffer. False when
// nothing of it is left.
bool ScreenRectToFramebuffer(float x0, float y0, float x1, float y1, float display_x, float display_y,
                             float scale_x, float scale_y, std::int32_t fb_width, std::int32_t fb_height,
                             StreamRect* out);
