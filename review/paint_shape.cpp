/*
 * Turns a stroke's normalised points into pixel geometry (a smoothed path, an arrow, a rectangle
 * outline or a circle) and derives extents and sampled outlines from strokes. Build makes the
 * geometry for both ShapeAtOrigin and PaintShapeOf, and widths everywhere go through StrokeScale,
 * so they follow the picture's size. Text strokes have no geometry here; their outline comes from
 * a box the caller supplies. Nothing is kept between calls.
 */
#include "review/paint_shape.h"

#include <algorithm>
#include <cmath>

namespace paintdetail {

// A longer side of 800 pixels is scale 1, and 1600 is 2; the floor of 0.05 takes over below 40
// pixels.
float StrokeScale(const PaintPicture& picture) {
  return std::max(0.05f, std::max(picture.width, picture.height) / 800.0f);
}

float StrokeFullWidth(float size, const PaintPicture& picture) {
  return std::max(1.0f, size * StrokeScale(picture));
}

// The one-pixel floor applies to the full width after the factor, so a half width is at least 0.5.
float PointHalfWidth(float factor, float size, const PaintPicture& picture) {
  return std::max(1.0f, factor * size * StrokeScale(picture)) * 0.5f;
}

// Flips mirror within the picture, before the origin is added: u = 0.25 on a flipped width of 400
// gives 300.
PaintPt MapPoint(const PaintPicture& picture, float u, float v, bool with_origin) {
  PaintPt p{(picture.flipX ? 1.0f - u : u) * picture.width, (picture.flipY ? 1.0f - v : v) * picture.height};
  if (with_origin) {
    p.x += picture.x;
    p.y += picture.y;
  }
  return p;
}

// The length follows the picture's height but stays within 1.5 to 2.5 line widths. At height 1080
// the wish is 60: a width of 30 allows it (45 to 75), a width of 10 cuts it to 25.
float ArrowHeadLength(const PaintPicture& picture, float full_width) {
  const float lo = 1.5f * full_width, hi = 2.5f * full_width;
  if (!(std::isfinite(picture.height) && picture.height > 0.0f)) return lo;
  return std::clamp(picture.height * 60.0f / 1080.0f, lo, hi);
}

namespace {

PaintShape Build(const AnnotationStroke& s, const PaintPicture& pic, bool with_origin) {
  PaintShape shape;
  if (s.points.empty() || s.type == 1) return shape;
  const float full = StrokeFullWidth(s.size, pic);
  shape.halfWidth = full * 0.5f;
  shape.featherPx = std::max(0.0f, shape.halfWidth) * std::clamp(s.feather, 0.0f, 1.0f);
  if (s.type == 0) {
    std::vector<PaintPt> raw;
    raw.reserve(s.points.size());
    bool all_one = true;
    for (const StrokePoint& p : s.points) {
      raw.push_back(MapPoint(pic, p.x, p.y, with_origin));
      // One factor other than exactly 1 switches the stroke to per-point widths; otherwise
      // halfWidths stays empty and halfWidth holds for the whole path.
      if (!(p.w == 1.0f)) all_one = false;
    }
    const float tol = std::max(0.5f, 0.25f * shape.halfWidth);
    if (all_one) {
      shape.points = SmoothBrushPath(raw, tol);
    } else {
      std::vector<float> in_w, out_w;
      in_w.reserve(s.points.size());
      for (const StrokePoint& p : s.points) in_w.push_back(p.w);
      shape.points = SmoothBrushPath(raw, tol, &in_w, &out_w);
      shape.halfWidths.reserve(out_w.size());
      for (float f : out_w) shape.halfWidths.push_back(PointHalfWidth(f, s.size, pic));
    }
    shape.kind = 1;
    return shape;
  }
  if ((s.type != 2 && s.type != 3) || s.points.size() < 2) return shape;
  const PaintPt a = MapPoint(pic, s.points.front().x, s.points.front().y, with_origin);
  const PaintPt b = MapPoint(pic, s.points.back().x, s.points.back().y, with_origin);
  if (s.type == 2) {
    shape.kind = 2;
    shape.tip = b;
    const float ang = std::atan2(b.y - a.y, b.x - a.x);
    const float head = ArrowHeadLength(pic, full);
    shape.wingA = {b.x - head * std::cos(ang - 0.5f), b.y - head * std::sin(ang - 0.5f)};
    shape.wingB = {b.x - head * std::cos(ang + 0.5f), b.y - head * std::sin(ang + 0.5f)};
    // The shaft stops one full width short of the tip, and an arrow no longer than that has only a
    // head. The head reaches back at least 1.5 * cos(0.5), about 1.3 widths, so the two overlap.
    if (std::hypot(b.x - a.x, b.y - a.y) > full)
      shape.points = {a, {b.x - full * std::cos(ang), b.y - full * std::sin(ang)}};
  } else if (s.shape_type != 0) {
    shape.kind = 4;
    // The two points are the ends of a diameter, not the corners of a box around the circle.
    shape.centre = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    shape.radius = std::hypot(b.x - a.x, b.y - a.y) * 0.5f;
  } else {
    shape.kind = 3;
    // Sorted so that rect[0] <= rect[2] and rect[1] <= rect[3] whichever way the rectangle was
    // drawn.
    shape.rect[0] = std::min(a.x, b.x);
    shape.rect[1] = std::min(a.y, b.y);
    shape.rect[2] = std::max(a.x, b.x);
    shape.rect[3] = std::max(a.y, b.y);
  }
  return shape;
}

}  // namespace

PaintShape ShapeAtOrigin(const AnnotationStroke& stroke, const PaintPicture& picture) {
  return Build(stroke, picture, true);
}

}  // namespace paintdetail

// Builds at a zero origin and shifts afterwards, so the smoothing gets the same input wherever the
// picture lies. Fields the kind does not use are shifted too and carry no meaning.
PaintShape PaintShapeOf(const AnnotationStroke& stroke, const PaintPicture& picture) {
  PaintShape s = paintdetail::Build(stroke, picture, false);
  const float ox = picture.x, oy = picture.y;
  if (ox == 0.0f && oy == 0.0f) return s;
  auto move = [&](PaintPt& p) {
    p.x += ox;
    p.y += oy;
  };
  for (PaintPt& p : s.points) move(p);
  move(s.tip);
  move(s.wingA);
  move(s.wingB);
  move(s.centre);
  s.rect[0] += ox;
  s.rect[2] += ox;
  s.rect[1] += oy;
  s.rect[3] += oy;
  return s;
}

void PaintShapeBounds(const PaintShape& shape, float& minX, float& minY, float& maxX, float& maxY) {
  // Starts inverted, so a shape without points or of another kind leaves the minimum above the
  // maximum.
  minX = minY = 1e30f;
  maxX = maxY = -1e30f;
  auto grow = [&](float x, float y, float pad) {
    minX = std::min(minX, x - pad);
    minY = std::min(minY, y - pad);
    maxX = std::max(maxX, x + pad);
    maxY = std::max(maxY, y + pad);
  };
  const float pad = shape.halfWidth + 1.0f;
  switch (shape.kind) {
    case 3:
      grow(shape.rect[0], shape.rect[1], pad);
      grow(shape.rect[2], shape.rect[3], pad);
      break;
    case 4:
      grow(shape.centre.x - shape.radius, shape.centre.y - shape.radius, pad);
      grow(shape.centre.x + shape.radius, shape.centre.y + shape.radius, pad);
      break;
    case 1:
      for (const PaintPt& p : shape.points) grow(p.x, p.y, pad);
      break;
    case 2:
      for (const PaintPt& p : shape.points) grow(p.x, p.y, pad);
      grow(shape.tip.x, shape.tip.y, 1.0f);
      grow(shape.wingA.x, shape.wingA.y, 1.0f);
      grow(shape.wingB.x, shape.wingB.y, 1.0f);
      break;
    default:
      break;
  }
}

bool PaintStrokeReach(const AnnotationStroke& s, const PaintPicture& pic, float& minX, float& minY, float& maxX,
                      float& maxY) {
  if (s.points.empty() || s.type == 1) return false;
  if (s.type != 0 && s.type != 2 && s.type != 3) return false;
  if (s.type != 0 && s.points.size() < 2) return false;
  minX = minY = 1e30f;
  maxX = maxY = -1e30f;
  const float full = paintdetail::StrokeFullWidth(s.size, pic);
  float m = full * 0.5f + 3.0f;
  auto grow = [&](PaintPt p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  };
  if (s.type == 0) {
    for (const StrokePoint& p : s.points) grow(paintdetail::MapPoint(pic, p.x, p.y, true));
  } else {
    const PaintPt a = paintdetail::MapPoint(pic, s.points.front().x, s.points.front().y, true);
    const PaintPt b = paintdetail::MapPoint(pic, s.points.back().x, s.points.back().y, true);
    if (s.type == 3 && s.shape_type != 0) {
      const PaintPt c{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
      const float r = std::hypot(b.x - a.x, b.y - a.y) * 0.5f;
      grow({c.x - r, c.y - r});
      grow({c.x + r, c.y + r});
    } else {
      grow(a);
      grow(b);
      // Both wings lie exactly one head length from the tip, so this margin covers them in
      // whatever direction the arrow points.
      if (s.type == 2) m = std::max(m, paintdetail::ArrowHeadLength(pic, full) + 3.0f);
    }
  }
  minX -= m;
  minY -= m;
  maxX += m;
  maxY += m;
  return true;
}

namespace {

void Densify(std::vector<PaintPt>& out, const std::vector<PaintPt>& v, bool closed, float step) {
  if (v.empty()) return;
  const float st = std::max(0.5f, step);
  auto edge = [&](PaintPt a, PaintPt b) {
    const double len = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    // Rounds up so pieces are no longer than the step: length 10 at step 3 gives 4 pieces of 2.5.
    // The 4096 cap is checked before the cast, so a huge length cannot overflow the int, though
    // its pieces then exceed the step.
    const double q = std::ceil(len / st);
    const int n = q >= 4096.0 ? 4096 : (q > 1.0 ? static_cast<int>(q) : 1);
    for (int k = 1; k <= n; ++k) {
      const float t = static_cast<float>(k) / static_cast<float>(n);
      out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
  };
  out.push_back(v[0]);
  for (std::size_t i = 1; i < v.size(); ++i) edge(v[i - 1], v[i]);
  // Closing repeats the first point at the end; two points are left open, as the way back would
  // only retrace the line.
  if (closed && v.size() > 2) edge(v.back(), v[0]);
}

}  // namespace

std::vector<PaintPt> PaintStrokeOutline(const AnnotationStroke& s, const PaintPicture& pic, const PaintBox& box,
                                        float step) {
  std::vector<PaintPt> out;
  if (s.type == 1) {
    if (!box.valid) return out;
    Densify(out, {{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}}, true, step);
    // The centre is an extra sample after the closed border, so the last point is not on the edge.
    out.push_back({(box.x0 + box.x1) * 0.5f, (box.y0 + box.y1) * 0.5f});
    return out;
  }
  if (s.type == 0) {
    std::vector<PaintPt> raw;
    raw.reserve(s.points.size());
    for (const StrokePoint& p : s.points) raw.push_back(paintdetail::MapPoint(pic, p.x, p.y, true));
    Densify(out, raw, false, step);
    return out;
  }
  const PaintShape sh = PaintShapeOf(s, pic);
  if (sh.kind == 3) {
    const float* r = sh.rect;
    Densify(out, {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}}, true, step);
  } else if (sh.kind == 4) {
    // One sample per step of circumference, between 12 and 1024: radius 50 at step 10 gives 31.4,
    // so 32. Unlike a closed Densify, the first point is not repeated.
    const double q = std::ceil(2.0 * M_PI * sh.radius / std::max(0.5f, step));
    const int n = q >= 1024.0 ? 1024 : (q > 12.0 ? static_cast<int>(q) : 12);
    out.reserve(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
      const double a = 2.0 * M_PI * j / n;
      out.push_back({static_cast<float>(sh.centre.x + sh.radius * std::cos(a)),
                     static_cast<float>(sh.centre.y + sh.radius * std::sin(a))});
    }
  } else if (sh.kind == 2) {
    if (sh.points.size() == 2) Densify(out, sh.points, false, step);
    Densify(out, {sh.wingA, sh.tip, sh.wingB}, true, step);
  }
  return out;
}
