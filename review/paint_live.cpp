/*
 * Rasterises a stroke while it is being drawn without redrawing all of it. Settled pieces are
 * burnt once into `fixed`, and the moving end is drawn afresh into `tail` on each update; a
 * pixel's coverage is the larger of the two. PaintLiveStrokeStart must succeed before updates do
 * anything. Each update takes in new points, fixes the pieces they complete, rebuilds the tail,
 * and widens `dirty` to cover what changed. chainEnd, chainRadius and direction carry the join
 * from one fixed batch to the next.
 */
#include "review/paint_live.h"

#include <algorithm>
#include <cmath>

namespace {

bool DirtyEmpty(const PaintDirty& d) { return d.x0 >= d.x1 || d.y0 >= d.y1; }

void Grow(PaintDirty& d, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  if (x0 >= x1 || y0 >= y1) return;
  // An empty area is replaced, not joined, so its leftover corners do not stretch the result.
  if (DirtyEmpty(d)) {
    d = {x0, y0, x1, y1};
    return;
  }
  d.x0 = std::min(d.x0, x0);
  d.y0 = std::min(d.y0, y0);
  d.x1 = std::max(d.x1, x1);
  d.y1 = std::max(d.y1, y1);
}

void GrowByRect(PaintDirty& d, const PaintRect& r) { Grow(d, r.x, r.y, r.x + r.w, r.y + r.h); }

std::uint8_t ToByte(float c) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

// Clamped before the cast, since converting a double outside the int range is undefined.
int FloorI(double v) { return static_cast<int>(std::clamp(std::floor(v), -1.0e9, 1.0e9)); }
int CeilI(double v) { return static_cast<int>(std::clamp(std::ceil(v), -1.0e9, 1.0e9)); }

float RadiusOf(const PaintLiveStroke& live, float factor) {
  return live.tapered ? paintdetail::PointHalfWidth(factor, live.size, live.picture) : live.halfWidth;
}

}  // namespace

namespace paintlive {

// Appends one flattened piece and one width per new point, keeping the two output lists equally
// long. `direction` goes in and out, so pieces must be taken in path order.
void Piece(std::size_t index, const std::vector<PaintPt>& points, const std::vector<float>& widths, bool tapered,
           PaintPt& direction, float tolerance, std::vector<PaintPt>& out_points, std::vector<float>& out_widths) {
  const paintdetail::PaintPiece k = paintdetail::PieceOfPath(points, tapered ? &widths : nullptr, index);
  const std::size_t before = out_points.size();
  if (!tapered) {
    paintdetail::AppendQuad(out_points, direction, k.a, k.b, k.c, tolerance);
    out_widths.insert(out_widths.end(), out_points.size() - before, 1.0f);
    return;
  }
  std::vector<float> params;
  paintdetail::AppendQuad(out_points, direction, k.a, k.b, k.c, tolerance, &params);
  for (float t : params) {
    const float u = 1.0f - t;
    // The quadratic's own weights, applied to the widths at its three control points.
    out_widths.push_back(u * u * k.wa + 2.0f * u * t * k.wb + t * t * k.wc);
  }
}

// Draws capsules from live.chainEnd through the points into a new mask, then moves the chain to
// the last point. Points are relative to the picture and are shifted by its corner here.
PaintMask Chain(PaintLiveStroke& live, const std::vector<PaintPt>& points, const std::vector<float>& widths) {
  PaintMask mask;
  if (points.empty()) return mask;
  std::vector<PaintPt> pts;
  std::vector<float> radii;
  pts.reserve(points.size());
  radii.reserve(points.size());
  // Bounds start from the chain's end, because the first capsule begins there; the extra pixel
  // leaves room for soft edges.
  double x0 = live.chainEnd.x - (live.chainRadius + 1.0), y0 = live.chainEnd.y - (live.chainRadius + 1.0);
  double x1 = live.chainEnd.x + (live.chainRadius + 1.0), y1 = live.chainEnd.y + (live.chainRadius + 1.0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PaintPt p{points[i].x + live.picture.x, points[i].y + live.picture.y};
    const float r = RadiusOf(live, i < widths.size() ? widths[i] : 1.0f);
    pts.push_back(p);
    radii.push_back(r);
    x0 = std::min(x0, double(p.x) - (r + 1.0));
    y0 = std::min(y0, double(p.y) - (r + 1.0));
    x1 = std::max(x1, double(p.x) + (r + 1.0));
    y1 = std::max(y1, double(p.y) + (r + 1.0));
  }
  long long rx0 = FloorI(x0), ry0 = FloorI(y0), rx1 = CeilI(x1 + 1.0), ry1 = CeilI(y1 + 1.0);
  const PaintClip& c = live.clip;
  if (c.x0 < c.x1 && c.y0 < c.y1) {
    rx0 = std::max<long long>(rx0, c.x0);
    ry0 = std::max<long long>(ry0, c.y0);
    rx1 = std::min<long long>(rx1, c.x1);
    ry1 = std::min<long long>(ry1, c.y1);
  }
  rx1 = std::min(rx1, rx0 + kPaintMaskMaxSide);
  ry1 = std::min(ry1, ry0 + kPaintMaskMaxSide);
  if (rx1 > rx0 && ry1 > ry0) {
    mask.x = static_cast<std::int32_t>(rx0);
    mask.y = static_cast<std::int32_t>(ry0);
    mask.w = static_cast<std::int32_t>(rx1 - rx0);
    mask.h = static_cast<std::int32_t>(ry1 - ry0);
    mask.coverage.assign(static_cast<std::size_t>(mask.w) * static_cast<std::size_t>(mask.h), 0.0f);
    PaintPt prev = live.chainEnd;
    float r_prev = live.chainRadius;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      if (live.tapered) {
        // The feather shrinks with the local radius: a feather of 4 on a half width of 10, between
        // radii 5 and 3, becomes 1.6.
        const float f = live.halfWidth > 0.0f ? (r_prev + radii[i]) * 0.5f * live.featherPx / live.halfWidth : 0.0f;
        paintdetail::TaperedCapsule(mask, prev, pts[i], r_prev, radii[i], f);
      } else {
        paintdetail::Capsule(mask, prev, pts[i], live.halfWidth, live.featherPx);
      }
      prev = pts[i];
      r_prev = radii[i];
    }
  }
  // Moved even when the mask came out empty, so that a stroke leaving the clip and coming back
  // joins at the right place.
  live.chainEnd = pts.back();
  live.chainRadius = radii.back();
  return mask;
}

}  // namespace paintlive

bool PaintLiveStrokeStart(PaintLiveStroke& live, const AnnotationStroke& stroke, const PaintPicture& picture,
                          const PaintClip& clip) {
  // The two counters outlive a restart. The rest is reset before the checks, so a refused stroke
  // also drops the previous one.
  const std::uint64_t updates = live.updates, pieces = live.piecesFixed;
  live = PaintLiveStroke{};
  live.updates = updates;
  live.piecesFixed = pieces;
  if (stroke.type != 0) return false;
  if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) return false;
  // In 64 bits, so neither the sides nor their product can overflow before the limits are checked.
  const std::int64_t w = std::int64_t(clip.x1) - clip.x0, h = std::int64_t(clip.y1) - clip.y0;
  if (w > kPaintMaskMaxSide || h > kPaintMaskMaxSide || w * h > kPaintLiveMaxPixels) return false;
  live.size = stroke.size;
  live.feather = stroke.feather;
  live.picture = picture;
  live.clip = clip;
  live.active = 1;
  live.halfWidth = paintdetail::StrokeFullWidth(stroke.size, picture) * 0.5f;
  live.featherPx = std::max(0.0f, live.halfWidth) * std::clamp(stroke.feather, 0.0f, 1.0f);
  // A half width of 8 allows 2 pixels of deviation; 2 or less allows half a pixel.
  live.tolerance = std::max(0.5f, 0.25f * live.halfWidth);
  live.fixedRect = {clip.x0, clip.y0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
  live.fixed.assign(static_cast<std::size_t>(w * h), 0);
  // The whole clip is dirty at first, as nothing of this stroke has been shown yet.
  live.dirty = {clip.x0, clip.y0, clip.x1, clip.y1};
  return true;
}

// All points but the last are treated as settled; the last may still move or be replaced, as
// PaintBrushCaptureAdd does, so it only reaches the tail. The checks that return false come before
// any change to `live`.
bool PaintLiveStrokeUpdate(PaintLiveStroke& live, const AnnotationStroke& stroke) {
  const std::size_t n = stroke.points.size();
  if (n == 0 || !live.active) return false;
  const std::size_t c = live.consumed.size();
  // The stroke lost points already taken in: it is not this stroke any more.
  if (n - 1 < c) return false;
  bool saw = live.sawTaper != 0;
  for (std::size_t i = c; i + 1 < n; ++i)
    if (!(stroke.points[i].w == 1.0f)) saw = true;
  // A settled point with a width other than 1 makes the stroke tapered for good; the last point
  // does so only for this update.
  const bool tapered = saw || !(stroke.points.back().w == 1.0f);
  if (tapered != (live.tapered != 0)) {
    // Pieces already burnt in used the other radius rule and cannot be redrawn here.
    if (live.fixedPieces > 0) return false;
    live.tapered = tapered ? 1 : 0;
  }
  ++live.updates;
  live.sawTaper = saw ? 1 : 0;

  for (std::size_t i = c; i + 1 < n; ++i) {
    const StrokePoint& p = stroke.points[i];
    live.consumed.push_back(p);
    const PaintPt q = paintdetail::MapPoint(live.picture, p.x, p.y, false);
    // A repeated point is consumed but not added to the path, so `consumed` can be longer than
    // `local`.
    if (!live.local.empty() && paintdetail::PaintNearSame(live.local.back(), q)) continue;
    live.local.push_back(q);
    live.localWidths.push_back(p.w);
  }

  const std::size_t m = live.local.size();
  const PaintRect& fr = live.fixedRect;
  if (m > 2) {
    if (live.fixedPieces == 0) {
      live.chainEnd = {live.picture.x + live.local[0].x, live.picture.y + live.local[0].y};
      live.chainRadius = RadiusOf(live, live.localWidths[0]);
    }
    std::vector<PaintPt> pts;
    std::vector<float> ws;
    // Only pieces with a settled point after them are fixed. With 4 points and nothing fixed yet,
    // these are 0, 1 and 2, and the next batch starts at 3.
    for (std::size_t i = static_cast<std::size_t>(live.fixedPieces); i + 1 < m; ++i) {
      paintlive::Piece(i, live.local, live.localWidths, live.tapered != 0, live.direction, live.tolerance, pts, ws);
      ++live.piecesFixed;
    }
    live.fixedPieces = m - 1;
    const PaintMask chain = paintlive::Chain(live, pts, ws);
    const std::int32_t x0 = std::max(chain.x, fr.x), y0 = std::max(chain.y, fr.y);
    const std::int32_t x1 = std::min(chain.x + chain.w, fr.x + fr.w), y1 = std::min(chain.y + chain.h, fr.y + fr.h);
    for (std::int32_t y = y0; y < y1; ++y) {
      const float* src = &chain.coverage[static_cast<std::size_t>(y - chain.y) * chain.w];
      std::uint8_t* dst = &live.fixed[static_cast<std::size_t>(y - fr.y) * fr.w];
      for (std::int32_t x = x0; x < x1; ++x) {
        const float v = src[x - chain.x];
        if (!(v > 0.0f)) continue;
        const std::uint8_t b = ToByte(v);
        // The larger coverage is kept, not the sum, so overlapping capsules and crossings do not
        // build up.
        if (b > dst[x - fr.x]) dst[x - fr.x] = b;
      }
    }
    Grow(live.dirty, x0, y0, x1, y1);
  }

  // The old tail's pixels must be redrawn even where the new one does not reach.
  GrowByRect(live.dirty, live.tailRect);
  live.tailRect = {};
  live.tail.clear();

  PaintMask tail;
  if (m > 2) {
    // The tail needs the last two settled points. With 5 of them, the path is points 3 and 4 plus
    // the live one, and piece 0 is skipped below because it is already fixed.
    const std::size_t from = static_cast<std::size_t>(live.fixedPieces) - 1;
    std::vector<PaintPt> path(live.local.begin() + static_cast<std::ptrdiff_t>(from), live.local.end());
    std::vector<float> pw(live.localWidths.begin() + static_cast<std::ptrdiff_t>(from), live.localWidths.end());
    const StrokePoint& last = stroke.points.back();
    const PaintPt q = paintdetail::MapPoint(live.picture, last.x, last.y, false);
    if (!paintdetail::PaintNearSame(path.back(), q)) {
      path.push_back(q);
      pw.push_back(last.w);
    }
    // A copy, so the provisional tail does not bend the next fixed piece.
    PaintPt direction = live.direction;
    std::vector<PaintPt> pts;
    std::vector<float> ws;
    for (std::size_t k = 1; k < path.size(); ++k)
      paintlive::Piece(k, path, pw, live.tapered != 0, direction, live.tolerance, pts, ws);
    // Chain moves the chain's end; it is put back afterwards so the next fixed batch continues
    // from settled ink.
    const PaintPt end = live.chainEnd;
    const float radius = live.chainRadius;
    tail = paintlive::Chain(live, pts, ws);
    live.chainEnd = end;
    live.chainRadius = radius;
  } else {
    // With up to two distinct settled points nothing is fixed, and the whole stroke is drawn as
    // the tail.
    tail = PaintStrokeMask(stroke, live.picture, live.clip);
  }
  live.tailRect = {tail.x, tail.y, tail.w, tail.h};
  live.tail.resize(tail.coverage.size());
  for (std::size_t i = 0; i < tail.coverage.size(); ++i) live.tail[i] = ToByte(tail.coverage[i]);

  GrowByRect(live.dirty, live.tailRect);
  // Held to the buffer's rectangle. `dirty` gathers over successive updates and is not emptied
  // here after use.
  PaintDirty& d = live.dirty;
  d.x0 = std::max(d.x0, fr.x);
  d.y0 = std::max(d.y0, fr.y);
  d.x1 = std::min(d.x1, fr.x + fr.w);
  d.y1 = std::min(d.y1, fr.y + fr.h);
  if (DirtyEmpty(d)) d = {};
  return true;
}

// Takes the same picture-space pixels as the clip; right and bottom edges are exclusive, and
// anything outside the fixed rectangle is 0, even if the tail covers it.
std::uint8_t PaintLiveCoverageAt(const PaintLiveStroke& live, std::int32_t x, std::int32_t y) {
  const PaintRect& f = live.fixedRect;
  if (x < f.x || y < f.y || x >= f.x + f.w || y >= f.y + f.h || live.fixed.empty()) return 0;
  std::uint8_t v = live.fixed[static_cast<std::size_t>(y - f.y) * f.w + static_cast<std::size_t>(x - f.x)];
  const PaintRect& t = live.tailRect;
  if (x >= t.x && y >= t.y && x < t.x + t.w && y < t.y + t.h && !live.tail.empty())
    v = std::max(v, live.tail[static_cast<std::size_t>(y - t.y) * t.w + static_cast<std::size_t>(x - t.x)]);
  return v;
}
