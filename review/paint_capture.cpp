/*
 * Builds a brush stroke's stored points sample by sample, and computes Shift-constrained ends for
 * arrows and shapes. Each new sample replaces the raw last point with a smoothed curve and is then
 * stored raw itself, so the stroke reaches the pointer at once. Freehand and straight drawing
 * share one PaintBrushCapture, whose listSize must equal the point count; otherwise freehand
 * capture starts again from the last stored point.
 */
#include "review/paint_capture.h"

#include <algorithm>
#include <cmath>

namespace {

// The 800-unit reference space: the picture's longer side is 800 long and
// both axes share the unit, so smoothing tolerances mean the same everywhere.
struct RefSpace {
  float sx = 800.0f, sy = 800.0f;
  RefSpace(int w, int h) {
    // At least 1 each way, so neither axis scale is zero when From divides by it. A 1920 by 1080
    // picture gives 800 and 450.
    const float fw = static_cast<float>(std::max(1, w)), fh = static_cast<float>(std::max(1, h));
    const float m = std::max(fw, fh);
    sx = 800.0f * fw / m;
    sy = 800.0f * fh / m;
  }
  PaintPt To(const StrokePoint& p) const { return {p.x * sx, p.y * sy}; }
  PaintPt To(float x, float y) const { return {x * sx, y * sy}; }
  StrokePoint From(PaintPt p, float w) const { return {p.x / sx, p.y / sy, w}; }
};

PaintPt Mid(PaintPt a, PaintPt b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

}  // namespace

float PaintWidthFactor(float w) {
  if (!std::isfinite(w) || w < 0.0f) return 1.0f;
  if (w <= 0.1f) return 0.1f;
  if (w < 1.0f) return std::round(w * 1000.0f) / 1000.0f;
  return 1.0f;
}

std::size_t PaintBrushCaptureAdd(std::vector<StrokePoint>& points, PaintBrushCapture& cap, float x, float y,
                                 float size, int picture_w, int picture_h, float width_factor) {
  const RefSpace ref(picture_w, picture_h);
  const float wc = PaintWidthFactor(width_factor);
  const PaintPt c = ref.To(x, y);

  if (cap.listSize != points.size() || cap.heldCount < 1) {
    // The stroke changed under us (undo, a received update) or a straight
    // segment ended: start over from its last point.
    cap = PaintBrushCapture{};
    if (!points.empty()) {
      cap.held[0] = ref.To(points.back());
      cap.heldWidth[0] = points.back().w;
      cap.heldCount = 1;
    }
  }

  // Two samples are not enough for a curve yet; this one is held and stored raw.
  if (cap.heldCount < 2) {
    cap.held[cap.heldCount] = c;
    cap.heldWidth[cap.heldCount] = wc;
    ++cap.heldCount;
  } else {
    const PaintPt a = cap.held[0], b = cap.held[1];
    const float wa = cap.heldWidth[0], wb = cap.heldWidth[1];
    if (points.size() >= 2) {
      // The curve runs from the middle of a-b to the middle of b-c with b as its control point, so
      // successive curves join at the midpoints.
      const PaintPt m1 = Mid(a, b), m2 = Mid(b, c);
      // The direction the stroke arrives from. The point before the raw one is often m1 itself,
      // the end of the previous curve, which gives no direction, so the one before that is used.
      PaintPt g = ref.To(points[points.size() - 2]);
      if (paintdetail::PaintNearSame(g, m1) && points.size() >= 3) g = ref.To(points[points.size() - 3]);
      PaintPt direction{m1.x - g.x, m1.y - g.y};
      // Thicker brushes tolerate coarser curves: size 40 gives 5 units, and sizes up to 4 give
      // 0.5.
      const float tolerance = std::max(0.5f, 0.125f * std::max(0.5f, size));
      const bool widths = !(wa == 1.0f && wb == 1.0f && wc == 1.0f);
      std::vector<PaintPt> flat;
      std::vector<float> params;
      paintdetail::AppendQuad(flat, direction, m1, b, m2, tolerance, widths ? &params : nullptr);

      points.pop_back();  // the raw previous sample
      const float w_m1 = widths ? PaintWidthFactor((wa + wb) * 0.5f) : 1.0f;
      // The joint is added only when the stroke does not already end there, so it is not stored
      // twice.
      if (points.empty() || !paintdetail::PaintNearSame(ref.To(points.back()), m1)) points.push_back(ref.From(m1, w_m1));
      for (std::size_t i = 0; i < flat.size(); ++i) {
        float w = 1.0f;
        if (widths) {
          const float t = params[i], u = 1.0f - t;
          // Widths follow the same quadratic as the positions, so they also meet at the midpoints.
          w = PaintWidthFactor(u * u * (wa + wb) * 0.5f + 2.0f * u * t * wb + t * t * (wb + wc) * 0.5f);
        }
        points.push_back(ref.From(flat[i], w));
      }
    }
    cap.held[0] = b;
    cap.held[1] = c;
    cap.heldWidth[0] = wb;
    cap.heldWidth[1] = wc;
  }

  points.push_back({x, y, wc});
  cap.listSize = points.size();
  return points.size();
}

std::size_t PaintBrushStraightTo(std::vector<StrokePoint>& points, PaintBrushCapture& cap, float x, float y,
                                 float width_factor) {
  const float w = PaintWidthFactor(width_factor);
  // Later calls move the end of the segment already begun; the first call after freehand drawing,
  // or after the list changed, adds a point instead.
  if (cap.heldCount == -1 && cap.listSize == points.size() && points.size() >= 2)
    points.back() = {x, y, w};
  else
    points.push_back({x, y, w});
  cap.heldCount = -1;
  cap.listSize = points.size();
  return points.size();
}

PaintPt PaintShiftedEnd(std::int32_t type, bool circle, bool shift, PaintPt first, PaintPt pointer, int picture_w,
                        int picture_h) {
  if (!shift || picture_w <= 0 || picture_h <= 0) return pointer;
  const double w = picture_w, h = picture_h;
  // Measured in pixels, since equal normalised steps are unequal lengths on a picture that is not
  // square.
  const double dx = (double(pointer.x) - first.x) * w, dy = (double(pointer.y) - first.y) * h;
  if (type == 3 && !circle) {
    // The longer side wins and each sign is kept: on a 1000 by 500 picture, a drag of 100 by -40
    // pixels ends 0.1 right and 0.2 up.
    const double m = std::max(std::fabs(dx), std::fabs(dy));
    const double sx = dx < 0.0 ? -1.0 : 1.0, sy = dy < 0.0 ? -1.0 : 1.0;
    return {static_cast<float>(first.x + sx * m / w), static_cast<float>(first.y + sy * m / h)};
  }
  if (type == 2) {
    const double len = std::hypot(dx, dy);
    if (len == 0.0 || !std::isfinite(len)) return pointer;
    const double step = M_PI / 4.0;
    // Snaps the angle and keeps the length: 30 degrees becomes 45, 20 becomes 0.
    const double a = std::round(std::atan2(dy, dx) / step) * step;  // std::round: halves away from zero
    return {static_cast<float>(first.x + len * std::cos(a) / w), static_cast<float>(first.y + len * std::sin(a) / h)};
  }
  return pointer;
}
