/*
 * Both functions scale positions to 0..1 across the picture and count as B's side wherever
 * ViewportWipeT exceeds the wipe position. A hint that was not drawn, or a picture without size,
 * has no B side.
 */
#include "compare/track_b_drop.h"

#include "compare/ab_labels.h"

bool PointOnViewportBHint(const ViewportBHint& h, float x, float y) {
  if (!h.shown || !(h.width > 0) || !(h.height > 0)) return false;
  const float u = (x - h.x) / h.width, v = (y - h.y) / h.height;
  if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) return false;
  return ViewportWipeT(u, v, h.wipe_angle, h.flip_h, h.flip_v, h.rotation) > h.wipe_position;
}

std::vector<ScreenPoint> ViewportBSideOutline(const ViewportBHint& h) {
  std::vector<ScreenPoint> out;
  if (!h.shown || !(h.width > 0) || !(h.height > 0)) return out;
  // The wipe coordinate is affine in (u, v): clip the unit square by the
  // half-plane of B once.
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto side = [&](const float* c) {
    return ViewportWipeT(c[0], c[1], h.wipe_angle, h.flip_h, h.flip_v, h.rotation) - h.wipe_position;
  };
  for (int i = 0; i < 4; ++i) {
    const float* a = corners[i];
    const float* b = corners[(i + 1) % 4];
    const float da = side(a), db = side(b);
    if (da > 0) out.push_back({h.x + a[0] * h.width, h.y + a[1] * h.height});
    if ((da > 0) != (db > 0)) {
      // The signs differ here, so the divisor is never zero. Sides of 0.2 and -0.6 give t 0.25, a
      // quarter of the way along the edge.
      const float t = da / (da - db);
      const float u = a[0] + t * (b[0] - a[0]), v = a[1] + t * (b[1] - a[1]);
      out.push_back({h.x + u * h.width, h.y + v * h.height});
    }
  }
  if (out.size() < 3) out.clear();
  return out;
}
