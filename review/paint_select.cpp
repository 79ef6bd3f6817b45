/*
 * Finds which stroke or selection handle lies under the pointer, and turns a handle drag into an
 * affine map that strokes can be carried through. Strokes store normalised picture coordinates,
 * while pointers, boxes and maps are in surface pixels, so a stroke goes to pixels to be measured
 * or moved and PaintUvOfPixel takes it back. Distances are signed: zero or less means on the
 * paint, and kFar marks a stroke with nothing to hit. No state is kept between calls.
 */
#include "review/paint_select.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kFar = 1e30f;

float Hypot(float x, float y) { return std::sqrt(x * x + y * y); }

// Distance to segment ab, and the projection parameter of the closest point.
float SegmentDistance(PaintPt p, PaintPt a, PaintPt b, float& t) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  // A segment of no length gives t = 0, so the distance is measured to a and nothing is divided by
  // zero.
  t = len2 > 0.0f ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f) : 0.0f;
  return Hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Takes the painted half width off the distance to each segment, so the result is negative on the
// paint. Half widths 2 and 6 met at t = 0.5 take off 4. Per-point widths count only when there is
// one for each point; otherwise halfWidth serves the whole path.
float PathDistance(const PaintShape& s, PaintPt p) {
  if (s.points.empty()) return kFar;
  const bool per_point = s.halfWidths.size() == s.points.size();
  auto hw = [&](std::size_t i) { return per_point ? s.halfWidths[i] : s.halfWidth; };
  if (s.points.size() == 1) return Hypot(p.x - s.points[0].x, p.y - s.points[0].y) - hw(0);
  float best = kFar;
  for (std::size_t i = 0; i + 1 < s.points.size(); ++i) {
    float t = 0.0f;
    const float d = SegmentDistance(p, s.points[i], s.points[i + 1], t);
    best = std::min(best, d - (hw(i) + (hw(i + 1) - hw(i)) * t));
  }
  return best;
}

float HeadDistance(const PaintShape& s, PaintPt p) {
  PaintPt v[3] = {s.tip, s.wingA, s.wingB};
  const float cross = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
  if (std::fabs(cross) < 1e-6f) return 1e9f;
  // Gives the corners one winding, since the sign test below would call the inside of a reversed
  // triangle outside.
  if (cross < 0.0f) std::swap(v[1], v[2]);
  float outside = 0.0f;
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    const PaintPt a = v[i], b = v[(i + 1) % 3];
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float len = Hypot(ex, ey);
    if (len <= 0.0f) continue;
    // Positive on the inner side of a counter-clockwise (in y-down terms, positive cross) edge.
    const float signed_d = (ex * (p.y - a.y) - ey * (p.x - a.x)) / len;
    if (signed_d < 0.0f) {
      inside = false;
      outside = std::max(outside, -signed_d);
    }
  }
  return inside ? 0.0f : outside;
}

float StrokeDistance(const AnnotationStroke& stroke, std::size_t index, const PaintPicture& picture, PaintPt p,
                     const std::vector<PaintBox>& boxes) {
  if (stroke.points.empty()) return kFar;
  if (stroke.type == 1) {
    if (index >= boxes.size() || !boxes[index].valid) return kFar;
    const PaintBox& b = boxes[index];
    const float dx = std::max({0.0f, b.x0 - p.x, p.x - b.x1});
    const float dy = std::max({0.0f, b.y0 - p.y, p.y - b.y1});
    return Hypot(dx, dy);
  }
  const PaintShape s = PaintShapeOf(stroke, picture);
  switch (s.kind) {
    case 1:
      return PathDistance(s, p);
    case 2: {
      float shaft = kFar;
      if (s.points.size() >= 2) {
        float t = 0.0f;
        shaft = SegmentDistance(p, s.points[0], s.points[1], t) - s.halfWidth;
      }
      return std::min(shaft, HeadDistance(s, p));
    }
    case 3: {
      const float h = s.halfWidth;
      // Only the outline counts: i is how far the point is past the edge of the inner hole, o how
      // deep it is within the outer border. For a rectangle from 0 to 100 with h = 2, the centre
      // gives -48 and 52, so distance 48; (50, 0) gives 2 and 2, so -2.
      const float i = std::max({s.rect[0] + h - p.x, p.x - (s.rect[2] - h), s.rect[1] + h - p.y, p.y - (s.rect[3] - h)});
      const float o = std::min({p.x - (s.rect[0] - h), s.rect[2] + h - p.x, p.y - (s.rect[1] - h), s.rect[3] + h - p.y});
      return -std::min(i, o);
    }
    case 4:
      return std::fabs(Hypot(p.x - s.centre.x, p.y - s.centre.y) - s.radius) - s.halfWidth;
    default:
      return kFar;
  }
}

bool Near(float a, float b, float r) { return std::fabs(a - b) <= r; }

}  // namespace

const char* PaintHandleName(std::int32_t handle) {
  // The order must follow the PaintHandle values, which index the table directly.
  static const char* const names[] = {"none",         "inside", "pivot",       "top_left", "top",   "top_right",
                                      "right",        "bottom_right", "bottom", "bottom_left", "left", "rotate"};
  return handle >= 0 && handle <= 11 ? names[handle] : "none";
}

const char* PaintGestureName(std::int32_t kind) {
  static const char* const names[] = {"none", "let_go", "pivot",  "scale",   "rotate",
                                      "move", "pick",   "toggle", "marquee", "marquee_add"};
  return kind >= 0 && kind <= 9 ? names[kind] : "none";
}

bool operator==(const PaintAffine& a, const PaintAffine& b) {
  return a.m00 == b.m00 && a.m01 == b.m01 && a.m10 == b.m10 && a.m11 == b.m11 && a.tx == b.tx && a.ty == b.ty;
}

PaintPt PaintApply(const PaintAffine& m, PaintPt p) {
  return {m.m00 * p.x + m.m01 * p.y + m.tx, m.m10 * p.x + m.m11 * p.y + m.ty};
}

PaintPt PaintHandlePos(const PaintBox& box, std::int32_t handle) {
  const float cx = (box.x0 + box.x1) * 0.5f, cy = (box.y0 + box.y1) * 0.5f;
  switch (handle) {
    case kHandleTopLeft: return {box.x0, box.y0};
    case kHandleTop: return {cx, box.y0};
    case kHandleTopRight: return {box.x1, box.y0};
    case kHandleRight: return {box.x1, cy};
    case kHandleBottomRight: return {box.x1, box.y1};
    case kHandleBottom: return {cx, box.y1};
    case kHandleBottomLeft: return {box.x0, box.y1};
    case kHandleLeft: return {box.x0, cy};
    default: return {cx, cy};
  }
}

int PaintPickStroke(const std::vector<AnnotationStroke>& strokes, const PaintPicture& picture, PaintPt pointer,
                    float tolerance, const std::vector<PaintBox>& text_boxes) {
  // Later strokes are tried first, and the first within tolerance wins even if one beneath it is
  // nearer.
  for (std::size_t i = strokes.size(); i-- > 0;) {
    const float d = std::max(0.0f, StrokeDistance(strokes[i], i, picture, pointer, text_boxes));
    if (d <= tolerance) return static_cast<int>(i);
  }
  return -1;
}

// The order of the tests settles overlaps: pivot, corners, the body of a selected stroke, edge
// midpoints, the box interior, then the rotate zone. So an edge midpoint gives way to a selected
// stroke under the pointer, and rotation is offered only outside the box.
std::int32_t PaintHandleAt(const PaintBox& box, PaintPt pivot, PaintPt pointer, float handle_radius,
                           float rotate_radius, bool over_selected, bool custom_pivot) {
  if (!box.valid) return kHandleNone;
  const float r = handle_radius;
  // A pivot that is not custom gives way over a selected stroke, so it does not block grabbing
  // that stroke.
  if (Hypot(pointer.x - pivot.x, pointer.y - pivot.y) <= r && !(over_selected && !custom_pivot)) return kHandlePivot;
  const bool near_l = Near(pointer.x, box.x0, r), near_r = Near(pointer.x, box.x1, r);
  const bool near_t = Near(pointer.y, box.y0, r), near_b = Near(pointer.y, box.y1, r);
  if (near_l) {
    if (near_t) return kHandleTopLeft;
    if (near_b && !near_r) return kHandleBottomLeft;
  }
  if (near_r) {
    if (near_t) return kHandleTopRight;
    if (near_b) return kHandleBottomRight;
  }
  if (over_selected) return kHandleInside;
  for (std::int32_t h : {kHandleTop, kHandleRight, kHandleBottom, kHandleLeft}) {
    const PaintPt q = PaintHandlePos(box, h);
    if (Near(pointer.x, q.x, r) && Near(pointer.y, q.y, r)) return h;
  }
  if (pointer.x >= box.x0 && pointer.x <= box.x1 && pointer.y >= box.y0 && pointer.y <= box.y1) return kHandleInside;
  for (std::int32_t h : {kHandleTopLeft, kHandleTopRight, kHandleBottomRight, kHandleBottomLeft}) {
    const PaintPt q = PaintHandlePos(box, h);
    if (Hypot(pointer.x - q.x, pointer.y - q.y) <= rotate_radius) return kHandleRotate;
  }
  return kHandleNone;
}

PaintScale PaintScaleFromDrag(std::int32_t handle, const PaintBox& box, PaintPt start, PaintPt now, bool free,
                              bool about_centre) {
  PaintScale out;
  if (!box.valid || handle < kHandleTopLeft || handle > kHandleLeft) return out;
  // Indexed by handle - 3: top-left (3) is anchored at bottom-right (7), top (4) at bottom (8).
  static const std::int32_t opposite[] = {7, 8, 9, 10, 3, 4, 5, 6};
  const PaintPt h = PaintHandlePos(box, handle);
  const PaintPt a = about_centre ? PaintHandlePos(box, kHandleInside) : PaintHandlePos(box, opposite[handle - 3]);
  const float bx = h.x - a.x, by = h.y - a.y;
  // The drag's movement is added to the handle's own offset from the anchor, so a press slightly
  // off the handle does not make the box jump.
  const float mx = now.x - start.x + bx, my = now.y - start.y + by;
  // A box with almost no extent along an axis keeps factor 1 there instead of dividing by about
  // zero.
  const bool deg_x = std::fabs(bx) < 0.001f, deg_y = std::fabs(by) < 0.001f;
  const float fx = deg_x ? 1.0f : mx / bx, fy = deg_y ? 1.0f : my / by;
  auto valid = [](float f) { return f > 0.02f ? f : 0.02f; };  // never mirrors, never below 2 %
  float sx = 1.0f, sy = 1.0f;
  const bool corner = handle == kHandleTopLeft || handle == kHandleTopRight || handle == kHandleBottomRight ||
                      handle == kHandleBottomLeft;
  if (corner) {
    if (free) {
      sx = deg_x ? 1.0f : valid(fx);
      sy = deg_y ? 1.0f : valid(fy);
    } else {
      const float len2 = bx * bx + by * by;
      // Projects the dragged corner on the original diagonal to get one factor for both axes. With
      // b = (100, 50) and a drag of (10, 0) it is (11000 + 2500) / 12500 = 1.08.
      const float f = len2 < 1e-6f ? 1.0f : valid((mx * bx + my * by) / len2);
      sx = sy = f;
    }
  } else if (handle == kHandleLeft || handle == kHandleRight) {
    sx = deg_x ? 1.0f : valid(fx);
  } else {
    sy = deg_y ? 1.0f : valid(fy);
  }
  out.sx = sx;
  out.sy = sy;
  out.anchorX = a.x;
  out.anchorY = a.y;
  // The translation keeps the anchor in place: with a.x = 200 and sx = 1.5, tx is -100, and 1.5 *
  // 200 - 100 is 200 again.
  out.affine = {sx, 0.0f, 0.0f, sy, a.x - sx * a.x, a.y - sy * a.y};
  return out;
}

// Reverses paintdetail::MapPoint with the origin included. Results are not clamped, so a pixel
// left of an unflipped picture gives u below 0. A picture without width gives u = 0, or 1 when
// flipped.
PaintPt PaintUvOfPixel(const PaintPicture& picture, PaintPt p) {
  float u = picture.width > 0.0f ? (p.x - picture.x) / picture.width : 0.0f;
  float v = picture.height > 0.0f ? (p.y - picture.y) / picture.height : 0.0f;
  if (picture.flipX) u = 1.0f - u;
  if (picture.flipY) v = 1.0f - v;
  return {u, v};
}

namespace paintdetail {

std::vector<StrokePoint> SharpPolygonUv(const std::vector<PaintPt>& c, const PaintPicture& picture) {
  std::vector<StrokePoint> out;
  const std::size_t n = c.size();
  if (n < 2) return out;
  auto emit = [&](PaintPt p) {
    const PaintPt uv = PaintUvOfPixel(picture, p);
    out.push_back({uv.x, uv.y, 1.0f});
  };
  // The path starts and ends in the middle of the first side, so its two ends meet on a straight
  // run, not at a corner.
  const PaintPt mid{(c[0].x + c[1].x) * 0.5f, (c[0].y + c[1].y) * 0.5f};
  emit(mid);
  for (std::size_t k = 1; k <= n; ++k) {
    const std::size_t i = k % n;
    const PaintPt cur = c[i], prev = c[(i + n - 1) % n], next = c[(i + 1) % n];
    // Tight triples keep the corner sharp through the brush smoothing.
    emit({cur.x + (prev.x - cur.x) * 0.002f, cur.y + (prev.y - cur.y) * 0.002f});
    emit(cur);
    emit({cur.x + (next.x - cur.x) * 0.002f, cur.y + (next.y - cur.y) * 0.002f});
  }
  emit(mid);
  return out;
}

bool InsideEvenOdd(const std::vector<PaintPt>& poly, PaintPt p) {
  bool inside = false;
  const std::size_t n = poly.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const PaintPt a = poly[i], b = poly[j];
    // Using > on both ends counts a crossing at a shared vertex once and skips level edges, so the
    // divisor b.y - a.y is not zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

}  // namespace paintdetail

AnnotationStroke PaintTransformStroke(const AnnotationStroke& stroke, const PaintAffine& m,
                                      const PaintPicture& picture) {
  AnnotationStroke out = stroke;
  // Without an area, pixels cannot be turned back into picture coordinates, so the stroke is
  // returned as it was.
  if (!(picture.width > 0.0f) || !(picture.height > 0.0f)) return out;
  const float det = std::fabs(m.m00 * m.m11 - m.m01 * m.m10);
  // Before the clamp, the size follows the square root of the area change: scaling by 4 across and
  // 1 down doubles it.
  out.size = std::clamp(stroke.size * std::sqrt(det), 0.05f, stroke.type == 1 ? 300.0f : 1000.0f);
  // The map is applied in pixels, since in normalised units a rotation would skew on a picture
  // that is not square.
  auto to_px = [&](const StrokePoint& p) { return paintdetail::MapPoint(picture, p.x, p.y, true); };
  auto to_uv = [&](PaintPt p) {
    const PaintPt uv = PaintUvOfPixel(picture, p);
    return StrokePoint{uv.x, uv.y, 1.0f};
  };
  if (stroke.type == 3 && stroke.points.size() >= 2) {
    const PaintPt a = to_px(stroke.points.front()), b = to_px(stroke.points.back());
    if (stroke.shape_type != 0) {
      // A circle stays one only if the map's columns are equally long and at right angles, within
      // 0.1 % of the larger squared length. Scaling by 2 and 1 gives l1 = 4 and l2 = 1, so it
      // becomes a brush path.
      const float l1 = m.m00 * m.m00 + m.m10 * m.m10, l2 = m.m01 * m.m01 + m.m11 * m.m11;
      const float dot = m.m00 * m.m01 + m.m10 * m.m11;
      const float big = std::max(l1, l2);
      const float tol = big > 1e-6f ? 0.001f * big : 1e-9f;
      if (!(std::fabs(l1 - l2) <= tol && std::fabs(dot) <= tol)) {
        const PaintPt c{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
        const float r = Hypot(b.x - a.x, b.y - a.y) * 0.5f;
        out.type = 0;
        out.points.clear();
        for (int k = 0; k <= 72; ++k) {
          const double th = 2.0 * M_PI * (k % 72) / 72.0;
          const PaintPt q{c.x + r * static_cast<float>(std::cos(th)), c.y + r * static_cast<float>(std::sin(th))};
          out.points.push_back(to_uv(PaintApply(m, q)));
        }
        return out;
      }
    } else {
      // A rectangle keeps its type when the map sends axes to axes, quarter turns included; the
      // tolerance grows with the largest coefficient.
      const float a_tol = std::max({std::fabs(m.m00), std::fabs(m.m01), std::fabs(m.m10), std::fabs(m.m11), 1e-6f}) * 1e-4f;
      const bool axis = (std::fabs(m.m01) <= a_tol && std::fabs(m.m10) <= a_tol) ||
                        (std::fabs(m.m00) <= a_tol && std::fabs(m.m11) <= a_tol);
      if (!axis) {
        const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
        const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
        const std::vector<PaintPt> corners = {PaintApply(m, {x0, y0}), PaintApply(m, {x1, y0}),
                                              PaintApply(m, {x1, y1}), PaintApply(m, {x0, y1})};
        out.type = 0;
        out.points = paintdetail::SharpPolygonUv(corners, picture);
        return out;
      }
    }
  }
  // Only x and y are replaced, so the per-point width factor w survives; to_uv would set it to 1.
  for (StrokePoint& p : out.points) {
    const StrokePoint q = to_uv(PaintApply(m, to_px(p)));
    p.x = q.x;
    p.y = q.y;
  }
  return out;
}

void PaintSelectionTidy(std::vector<std::int32_t>& indices, std::size_t stroke_count) {
  indices.erase(std::remove_if(indices.begin(), indices.end(),
                               [&](std::int32_t i) { return i < 0 || static_cast<std::size_t>(i) >= stroke_count; }),
                indices.end());
  // unique drops only neighbouring duplicates, so the sort comes first: {5, 2, 2, -1} with four
  // strokes ends as {2}.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
}
