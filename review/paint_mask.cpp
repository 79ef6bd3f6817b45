/*
 * Turns one brush, arrow, box or ring stroke into a rectangle of soft coverage values.
 * PaintStrokeMask derives the shape and its bounds, cuts them to the clip and the side limit,
 * zeroes the pixels, then hands the mask to the drawing function for that shape. Each drawing
 * function walks the pixels near its figure, measures how far a pixel centre lies inside the edge,
 * and passes that through EdgeCoverage to Put. Put keeps the larger value, so overlapping pieces
 * merge without building up at the joins and their order does not matter.
 */
#include "review/paint_mask.h"

#include <algorithm>
#include <cmath>

namespace paintdetail {

// Smoothstep over a ramp at least one pixel wide that begins half a pixel outside the edge. With f
// = 1 a centre on the edge (d = 0) gives c = 0.5 and coverage 0.5; with f = 4 full coverage is
// reached at d = 3.5. The negated test also sends NaN to 0.
float EdgeCoverage(float d, float f) {
  if (!(d > -0.5f)) return 0.0f;
  const float c = std::clamp((d + 0.5f) / std::max(1.0f, f), 0.0f, 1.0f);
  return c * c * (3.0f - 2.0f * c);
}

namespace {

// Floor and ceil as pixel indices, held well inside int range.
int FloorI(double v) { return static_cast<int>(std::clamp(std::floor(v), -1.0e9, 1.0e9)); }
int CeilI(double v) { return static_cast<int>(std::clamp(std::ceil(v), -1.0e9, 1.0e9)); }

// Empty when either pair is reversed; the loops rely on both ends being real pixels of the mask.
struct Span {
  int c0, c1, r0, r1;  // inclusive
  bool empty() const { return c0 > c1 || r0 > r1; }
};

// The pixels of [x0, x1] x [y0, y1] (floored and ceiled) inside the mask.
Span SpanOf(const PaintMask& m, double x0, double y0, double x1, double y1) {
  // NaN fails these comparisons too, so it never reaches the casts to int, where it would be
  // undefined.
  if (!(x0 <= x1) || !(y0 <= y1)) return {0, -1, 0, -1};
  return {std::max(m.x, FloorI(x0)), std::min(m.x + m.w - 1, CeilI(x1)), std::max(m.y, FloorI(y0)),
          std::min(m.y + m.h - 1, CeilI(y1))};
}

// Does no bounds check: col and row must come from a span already cut to the mask.
inline void Put(PaintMask& m, int col, int row, float cov) {
  if (cov <= 0.0f) return;
  float& v = m.coverage[static_cast<std::size_t>(row - m.y) * static_cast<std::size_t>(m.w) +
                        static_cast<std::size_t>(col - m.x)];
  if (cov > v) v = cov;
}

// Measures each pixel against the nearest point of the segment. For a = (0.5, 0.5), b = (8.5,
// 0.5), radii 2 to 6 and feather 1, column 2, row 3 has its centre at (2.5, 3.5): t = 0.25, r = 3
// and distance 3, so the centre is on the edge and gets 0.5.
template <bool kTapered>
void CapsuleImpl(PaintMask& m, PaintPt a, PaintPt b, float ra, float rb, float feather) {
  if (m.w <= 0 || m.h <= 0) return;
  const float r_max = kTapered ? std::max(ra, rb) : ra;
  const Span s = SpanOf(m, double(std::min(a.x, b.x)) - r_max - 1.0, double(std::min(a.y, b.y)) - r_max - 1.0,
                        double(std::max(a.x, b.x)) + r_max + 1.0, double(std::max(a.y, b.y)) + r_max + 1.0);
  if (s.empty()) return;
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  // Stays 0 when a and b coincide, which avoids a division by zero and leaves t at 0: a disc
  // around a.
  const float inv = len2 > 0.0f ? 1.0f / len2 : 0.0f;
  for (int row = s.r0; row <= s.r1; ++row) {
    const float py = static_cast<float>(row) + 0.5f;
    for (int col = s.c0; col <= s.c1; ++col) {
      const float px = static_cast<float>(col) + 0.5f;
      float t = 0.0f;
      if (len2 > 0.0f) t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) * inv, 0.0f, 1.0f);
      const float qx = px - (a.x + t * dx), qy = py - (a.y + t * dy);
      const float r = kTapered ? ra + t * (rb - ra) : ra;
      const float q2 = qx * qx + qy * qy;
      // Beyond the edge ramp nothing is written; well inside it the
      // coverage is 1: both without a square root.
      const float out = r + 0.5f;
      if (!(q2 < out * out)) continue;
      // Distance at which the ramp reaches 1. It must match EdgeCoverage: r = 10 and feather 4
      // give 6.5, where d = 3.5 and c = 1. The sign test matters because squaring a negative value
      // would wrongly mark pixels as full.
      const float full = out - std::max(1.0f, feather);
      if (full >= 0.0f && q2 <= full * full) {
        Put(m, col, row, 1.0f);
        continue;
      }
      Put(m, col, row, EdgeCoverage(r - std::sqrt(q2), feather));
    }
  }
}

}  // namespace

void Capsule(PaintMask& mask, PaintPt a, PaintPt b, float radius, float feather) {
  CapsuleImpl<false>(mask, a, b, radius, radius, feather);
}

void TaperedCapsule(PaintMask& mask, PaintPt a, PaintPt b, float ra, float rb, float feather) {
  CapsuleImpl<true>(mask, a, b, ra, rb, feather);
}

namespace {

// Outline of half width L around the box r, held as left, top, right, bottom. `o` is the depth
// inside the outer box and `i` the distance outside the inner one; the smaller is the depth in the
// band. A box narrower than 2L has no hole, since `i` is then positive throughout.
void RectBand(PaintMask& m, const float* r, float L, float f) {
  const Span s = SpanOf(m, double(r[0]) - L - 1.0, double(r[1]) - L - 1.0, double(r[2]) + L + 1.0,
                        double(r[3]) + L + 1.0);
  if (s.empty()) return;
  for (int row = s.r0; row <= s.r1; ++row) {
    const float py = static_cast<float>(row) + 0.5f;
    for (int col = s.c0; col <= s.c1; ++col) {
      const float px = static_cast<float>(col) + 0.5f;
      const float o = std::min(std::min(px - (r[0] - L), (r[2] + L) - px), std::min(py - (r[1] - L), (r[3] + L) - py));
      const float i = std::max(std::max((r[0] + L) - px, px - (r[2] - L)), std::max((r[1] + L) - py, py - (r[3] - L)));
      Put(m, col, row, EdgeCoverage(std::min(o, i), f));
    }
  }
}

// Depth is L minus the distance to the circle line: with radius 10 and L = 2, a centre 11.5 away
// lies 0.5 inside.
void Ring(PaintMask& m, PaintPt c, float radius, float L, float f) {
  const double e = double(radius) + L + 1.0;
  const Span s = SpanOf(m, c.x - e, c.y - e, c.x + e, c.y + e);
  if (s.empty()) return;
  for (int row = s.r0; row <= s.r1; ++row) {
    const float py = static_cast<float>(row) + 0.5f - c.y;
    for (int col = s.c0; col <= s.c1; ++col) {
      const float px = static_cast<float>(col) + 0.5f - c.x;
      Put(m, col, row, EdgeCoverage(L - std::fabs(std::sqrt(px * px + py * py) - radius), f));
    }
  }
}

// Takes the corners in either winding. The smallest of the three signed edge distances is the
// depth, so a pixel outside one edge counts as outside. Nearly flat triangles draw nothing.
void Triangle(PaintMask& m, PaintPt p0, PaintPt p1, PaintPt p2, float f) {
  const float area2 = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
  if (!(std::fabs(area2) >= 1e-6f)) return;
  // Edges oriented so that the inside is on the positive side.
  struct Edge {
    float nx, ny, c;
  } edges[3];
  const PaintPt v[3] = {p0, p1, p2};
  for (int k = 0; k < 3; ++k) {
    const PaintPt a = v[k], b = v[(k + 1) % 3];
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float len = std::hypot(ex, ey);
    float nx = len > 0.0f ? -ey / len : 0.0f, ny = len > 0.0f ? ex / len : 0.0f;
    if (area2 < 0.0f) {
      nx = -nx;
      ny = -ny;
    }
    edges[k] = {nx, ny, -(nx * a.x + ny * a.y)};
  }
  const Span s = SpanOf(m, std::floor(std::min({p0.x, p1.x, p2.x})) - 1.0, std::floor(std::min({p0.y, p1.y, p2.y})) - 1.0,
                        std::ceil(std::max({p0.x, p1.x, p2.x})) + 1.0, std::ceil(std::max({p0.y, p1.y, p2.y})) + 1.0);
  if (s.empty()) return;
  for (int row = s.r0; row <= s.r1; ++row) {
    const float py = static_cast<float>(row) + 0.5f;
    for (int col = s.c0; col <= s.c1; ++col) {
      const float px = static_cast<float>(col) + 0.5f;
      float d = 1e30f;
      for (const Edge& e : edges) d = std::min(d, e.nx * px + e.ny * py + e.c);
      Put(m, col, row, EdgeCoverage(d, f));
    }
  }
}

bool ClipEmpty(const PaintClip& c) { return c.x0 >= c.x1 || c.y0 >= c.y1; }

}  // namespace

}  // namespace paintdetail

// The mask comes back with no size when there is nothing to draw, so callers can test w and h.
PaintMask PaintStrokeMask(const AnnotationStroke& stroke, const PaintPicture& picture, const PaintClip& clip) {
  using namespace paintdetail;
  PaintMask mask;
  const bool clipped = !ClipEmpty(clip);
  if (clipped) {
    float x0, y0, x1, y1;
    if (!PaintStrokeReach(stroke, picture, x0, y0, x1, y1)) return mask;
    if (std::ceil(x1) <= clip.x0 || std::ceil(y1) <= clip.y0 || std::floor(x0) >= clip.x1 || std::floor(y0) >= clip.y1)
      return mask;
  }
  const PaintShape shape = PaintShapeOf(stroke, picture);
  if (shape.kind == 0) return mask;
  float bx0, by0, bx1, by1;
  PaintShapeBounds(shape, bx0, by0, bx1, by1);
  if (!(bx0 <= bx1) || !(by0 <= by1)) return mask;
  // x1 and y1 are exclusive, with a pixel to spare: bx1 = 10.2 gives 12, so column 11 is the last.
  long long x0 = FloorI(bx0), y0 = FloorI(by0), x1 = CeilI(double(bx1) + 1.0), y1 = CeilI(double(by1) + 1.0);
  if (clipped) {
    x0 = std::max<long long>(x0, clip.x0);
    y0 = std::max<long long>(y0, clip.y0);
    x1 = std::min<long long>(x1, clip.x1);
    y1 = std::min<long long>(y1, clip.y1);
  }
  // A longer side is cut, not scaled: the part nearest the top left is kept.
  x1 = std::min(x1, x0 + kPaintMaskMaxSide);
  y1 = std::min(y1, y0 + kPaintMaskMaxSide);
  if (x1 <= x0 || y1 <= y0) return mask;
  mask.x = static_cast<std::int32_t>(x0);
  mask.y = static_cast<std::int32_t>(y0);
  mask.w = static_cast<std::int32_t>(x1 - x0);
  mask.h = static_cast<std::int32_t>(y1 - y0);
  mask.coverage.assign(static_cast<std::size_t>(mask.w) * static_cast<std::size_t>(mask.h), 0.0f);
  const float L = shape.halfWidth, f = shape.featherPx;
  switch (shape.kind) {
    case 1: {
      const std::vector<PaintPt>& p = shape.points;
      const std::vector<float>& hw = shape.halfWidths;
      // Widths count only when there is one per point; otherwise the whole line uses L.
      if (!hw.empty() && hw.size() == p.size()) {
        // Keeps the feather in proportion to the local radius: L = 10, f = 4 and r = 5 give 2.
        auto feather_of = [&](float r) { return L > 0.0f ? f * r / L : 0.0f; };
        // A single point has no segment for the loop below, so it is drawn as a disc.
        if (p.size() == 1) {
          Capsule(mask, p[0], p[0], hw[0], feather_of(hw[0]));
        } else {
          for (std::size_t i = 1; i < p.size(); ++i)
            TaperedCapsule(mask, p[i - 1], p[i], hw[i - 1], hw[i], feather_of((hw[i - 1] + hw[i]) * 0.5f));
        }
      } else if (p.size() == 1) {
        Capsule(mask, p[0], p[0], L, f);
      } else {
        for (std::size_t i = 1; i < p.size(); ++i) Capsule(mask, p[i - 1], p[i], L, f);
      }
      break;
    }
    case 2:
      if (shape.points.size() == 2) Capsule(mask, shape.points[0], shape.points[1], L, f);
      Triangle(mask, shape.tip, shape.wingA, shape.wingB, f);
      break;
    case 3:
      RectBand(mask, shape.rect, L, f);
      break;
    case 4:
      Ring(mask, shape.centre, shape.radius, L, f);
      break;
    default:
      break;
  }
  return mask;
}
