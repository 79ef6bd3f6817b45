/*
 * Rasterises three resize arrows from line segments by distance and hands them to GLFW, next to
 * the standard shapes it already offers. Images are built on the first request and cursors on
 * first use; both are then kept in function statics, so a cursor change costs one glfwSetCursor
 * call. The GLFW calls have to come from the main thread.
 */
#include "app/review/paint_cursors.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/review/paint_selection_overlay.h"

namespace {

constexpr int kSide = 24;

struct Seg {
  float x0, y0, x1, y1;
};

float SegDistance(float px, float py, const Seg& s) {
  const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const float len2 = dx * dx + dy * dy;
  // t is the nearest point's place along the segment, held to its ends; a zero-length segment
  // counts as its start point. For (12, 2.5) to (12, 21.5) and the point (14.5, 12.5), t is about
  // 0.53 and the distance 2.5.
  const float t = len2 > 0 ? std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / len2, 0.0f, 1.0f) : 0.0f;
  return std::hypot(px - (s.x0 + t * dx), py - (s.y0 + t * dy));
}

// A double arrow from (ax, ay) to (bx, by), heads 5 pixels long.
void DoubleArrow(std::vector<Seg>& out, float ax, float ay, float bx, float by) {
  out.push_back({ax, ay, bx, by});
  const float len = std::hypot(bx - ax, by - ay);
  const float ux = (bx - ax) / len, uy = (by - ay) / len;
  for (int end = 0; end < 2; ++end) {
    const float tx = end ? bx : ax, ty = end ? by : ay;
    const float dx = end ? -ux : ux, dy = end ? -uy : uy;  // pointing back along the shaft
    for (float side : {-1.0f, 1.0f}) {
      const float c = std::cos(0.7f * side), s = std::sin(0.7f * side);
      out.push_back({tx, ty, tx + 5.0f * (c * dx - s * dy), ty + 5.0f * (s * dx + c * dy)});
    }
  }
}

// Black strokes with a white rim, so the shape reads on any picture.
std::array<unsigned char, kSide * kSide * 4> Render(const std::vector<Seg>& segs) {
  std::array<unsigned char, kSide * kSide * 4> px{};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      float d = 1e9f;
      for (const Seg& s : segs) d = std::min(d, SegDistance(x + 0.5f, y + 0.5f, s));
      unsigned char* p = &px[static_cast<std::size_t>((y * kSide + x) * 4)];
      // Distances are taken from pixel centres. Up to 1 pixel is black, from there to 2.2 is the
      // rim, and the rest keeps the zero fill, which is transparent.
      if (d <= 1.0f) {
        p[0] = p[1] = p[2] = 0, p[3] = 255;
      } else if (d <= 2.2f) {
        p[0] = p[1] = p[2] = 255, p[3] = 255;
      }
    }
  return px;
}

// The statics live until exit, so the returned data stays valid. An unknown value falls through to
// the last image, so callers must filter first.
const std::array<unsigned char, kSide * kSide * 4>& Image(int cursor) {
  static const auto all = [] {
    std::vector<Seg> s;
    DoubleArrow(s, 12, 2.5f, 12, 21.5f);
    DoubleArrow(s, 2.5f, 12, 21.5f, 12);
    return Render(s);
  }();
  static const auto nwse = [] {
    std::vector<Seg> s;
    DoubleArrow(s, 4, 4, 20, 20);
    return Render(s);
  }();
  static const auto nesw = [] {
    std::vector<Seg> s;
    DoubleArrow(s, 20, 4, 4, 20);
    return Render(s);
  }();
  return cursor == kPaintCursorAll ? all : cursor == kPaintCursorNwse ? nwse : nesw;
}

GLFWcursor* Drawn(int cursor) {
  GLFWimage img;
  img.width = kSide;
  img.height = kSide;
  // GLFW takes a non-const pointer but copies the pixels. The hot spot is the middle, where the
  // arrows cross.
  img.pixels = const_cast<unsigned char*>(Image(cursor).data());
  return glfwCreateCursor(&img, kSide / 2, kSide / 2);
}

}  // namespace

const unsigned char* PaintCursorPixels(int cursor) {
  if (cursor != kPaintCursorAll && cursor != kPaintCursorNwse && cursor != kPaintCursorNesw) return nullptr;
  return Image(cursor).data();
}

void ApplyPaintCursor(GLFWwindow* window, int cursor) {
  // Must come before the array is indexed; kPaintCursorHand has to stay below the array's size.
  if (!window || cursor <= kPaintCursorNone || cursor > kPaintCursorHand) return;
  static GLFWcursor* made[7] = {};
  // A failed creation leaves the slot null, so it is tried again next time and the current shape
  // stays.
  if (!made[cursor]) {
    switch (cursor) {
      case kPaintCursorNs: made[cursor] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR); break;
      case kPaintCursorEw: made[cursor] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR); break;
      case kPaintCursorHand: made[cursor] = glfwCreateStandardCursor(GLFW_HAND_CURSOR); break;
      default: made[cursor] = Drawn(cursor); break;
    }
  }
  // The interface sets its own shape at the start of each frame; this one
  // follows it within the same turn.
  if (made[cursor]) glfwSetCursor(window, made[cursor]);
}
