/*
 * Computes where watermark boxes go. LayoutWatermarkTiles lays a rotated brick grid centred on the
 * picture and keeps the cells that can touch the visible part; RefreshWatermarkTileCache wraps it
 * so that text is measured and the grid rebuilt only when an input changes. WatermarkLayout is
 * separate: it places upright boxes in an export frame and shares no state with the other two.
 */
#include "export/watermark_tiles.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

bool Positive(const WatermarkBox& b) { return b.w > 0 && b.h > 0; }

bool SameBox(const WatermarkBox& a, const WatermarkBox& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

}  // namespace

WatermarkTileLayout LayoutWatermarkTiles(const WatermarkTileParams& in) {
  WatermarkTileLayout out;
  float tw = in.tile_w, th = in.tile_h;
  // Tile sizes that are not finite, or not above one pixel, become one pixel, so the steps below
  // stay positive and can be divided by.
  if (!std::isfinite(tw) || tw <= 1.0f) tw = 1.0f;
  if (!std::isfinite(th) || th <= 1.0f) th = 1.0f;
  float spacing = std::isfinite(in.spacing) ? std::clamp(in.spacing, 0.5f, 8.0f) : 2.0f;
  float angle = std::isfinite(in.angle) ? std::clamp(in.angle, -90.0f, 90.0f) : -30.0f;
  const double rad = angle * kPi / 180.0;
  out.cos = static_cast<float>(std::cos(rad));
  out.sin = static_cast<float>(std::sin(rad));
  out.tile_w = tw;
  out.tile_h = th;
  // Spacing is a gap in tile heights on both axes: a 100 by 20 tile with spacing 2 steps 140 along
  // the text and 60 across it.
  out.step_along = spacing * th + tw;
  out.step_across = th * (1.0f + spacing);

  const WatermarkBox& pic = in.picture;
  WatermarkBox area = pic;
  if (Positive(in.clip)) {
    const float x0 = std::max(pic.x, in.clip.x), y0 = std::max(pic.y, in.clip.y);
    const float x1 = std::min(pic.x + pic.w, in.clip.x + in.clip.w);
    const float y1 = std::min(pic.y + pic.h, in.clip.y + in.clip.h);
    area = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  out.area = area;
  if (!Positive(area) || !Positive(pic)) return out;

  const float cx = pic.x + pic.w * 0.5f, cy = pic.y + pic.h * 0.5f;
  const float c = out.cos, s = out.sin;
  // Turns the area's corners back into grid axes, u along the text and v across it. A rotated
  // rectangle has its extremes at its corners, so these four bound the rows and columns to try.
  float umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
  const float xs[2] = {area.x, area.x + area.w}, ys[2] = {area.y, area.y + area.h};
  for (float x : xs) {
    for (float y : ys) {
      const float dx = x - cx, dy = y - cy;
      const float u = dx * c + dy * s, v = -dx * s + dy * c;
      umin = std::min(umin, u);
      umax = std::max(umax, u);
      vmin = std::min(vmin, v);
      vmax = std::max(vmax, v);
    }
  }
  const int r0 = static_cast<int>(std::floor(vmin / out.step_across)) - 1;
  const int r1 = static_cast<int>(std::ceil(vmax / out.step_across)) + 1;
  // Checked before the loop so a tiny tile on a large area cannot fill memory; past the limit the
  // caller gets truncated set and no tiles at all.
  const double estimate = double(r1 - r0 + 1) * ((umax - umin) / out.step_along + 4.0);
  if (estimate > 40000.0) {
    out.truncated = true;
    return out;
  }
  const float a = out.step_along * 0.5f, b = out.step_across * 0.5f;
  const float hw = area.w * 0.5f, hh = area.h * 0.5f;
  const float acx = area.x + hw, acy = area.y + hh;
  const float ac = std::fabs(c), as = std::fabs(s);
  for (int r = r0; r <= r1; ++r) {
    // Testing against zero also catches negative odd rows, since -1 % 2 is -1.
    const float shift = (r % 2 != 0) ? out.step_along * 0.5f : 0.0f;
    const int k0 = static_cast<int>(std::floor((umin - shift) / out.step_along)) - 1;
    const int k1 = static_cast<int>(std::ceil((umax - shift) / out.step_along)) + 1;
    for (int k = k0; k <= k1; ++k) {
      const float along = k * out.step_along + shift, across = r * out.step_across;
      const float tx = cx + along * c - across * s;
      const float ty = cy + along * s + across * c;
      const float dx = tx - acx, dy = ty - acy;
      // Separating axis test between the tile's whole cell, gap included, and the visible area:
      // first the screen's x and y, then the grid's two axes. A cell is dropped once the centre
      // distance exceeds the summed half extents plus half a pixel of slack.
      if (std::fabs(dx) > a * ac + b * as + hw + 0.5f) continue;
      if (std::fabs(dy) > a * as + b * ac + hh + 0.5f) continue;
      if (std::fabs(dx * c + dy * s) > a + hw * ac + hh * as + 0.5f) continue;
      if (std::fabs(-dx * s + dy * c) > b + hw * as + hh * ac + 0.5f) continue;
      out.tiles.push_back({tx, ty, k, r});
    }
  }
  return out;
}

void RefreshWatermarkTileCache(WatermarkTileCache& cache, const std::string& key, float font_size,
                               const std::function<void(const std::string&, float, float&, float&)>& measure,
                               WatermarkTileParams params) {
  // NaN never equals itself, so a NaN font size always measures again.
  const bool remeasure = !cache.valid || cache.key != key || !(cache.font_size == font_size);
  if (remeasure) {
    cache.key = key;
    cache.font_size = font_size;
    cache.measured_w = cache.measured_h = 0;
    if (measure) measure(key, font_size, cache.measured_w, cache.measured_h);
    ++cache.measure_count;
    // Stays false until the new layout is stored, so if laying out throws, the next call measures
    // again.
    cache.valid = false;
  }
  params.tile_w = cache.measured_w;
  params.tile_h = cache.measured_h;
  if (!remeasure) {
    const WatermarkTileParams& o = cache.params;
    if (SameBox(o.picture, params.picture) && SameBox(o.clip, params.clip) && o.tile_w == params.tile_w &&
        o.tile_h == params.tile_h && o.angle == params.angle && o.spacing == params.spacing)
      return;
  }
  cache.params = params;
  cache.layout = LayoutWatermarkTiles(params);
  ++cache.layout_count;
  cache.valid = true;
}

std::vector<WatermarkBox> WatermarkLayout(int frame_w, int frame_h, float box_w, float box_h,
                                          WatermarkPosition position) {
  std::vector<WatermarkBox> boxes;
  if (frame_w <= 0 || frame_h <= 0 || !(box_w > 0) || !(box_h > 0) || !std::isfinite(box_w) ||
      !std::isfinite(box_h))
    return boxes;
  const double W = frame_w, H = frame_h, w = box_w, h = box_h;
  if (position != 9) {
    if (position < 0 || position > 8) position = 8;
    // The margin is one box height, at least 4: a 200 by 40 box at position 8 in a 1920 by 1080
    // frame lands at 1680, 1000.
    const double m = std::max(4.0, std::round(h));
    const int col = position % 3, row = position / 3;
    const double x = col == 0 ? m : col == 1 ? (W - w) / 2 : W - m - w;
    const double y = row == 0 ? m : row == 1 ? (H - h) / 2 : H - m - h;
    boxes.push_back({static_cast<float>(std::round(x)), static_cast<float>(std::round(y)), box_w, box_h});
    return boxes;
  }
  // Brick rows three box heights apart, odd rows shifted by half a step.
  const double step = w + 2 * h;
  const double start = std::round(h);
  // With a 200 by 40 box the step is 280, the first rows sit at 40 and 160, and the second row
  // begins at -100, its first box partly cut by the frame's edge.
  const double half = std::round(step / 2);
  // A box far smaller than a pixel would never reach the frame's edge.
  long budget = 4'000'000;
  for (int r = 0; budget > 0; ++r, --budget) {
    const double top = std::round(h * (1 + 3.0 * r));
    if (!(top < H)) break;
    for (double x = (r % 2 == 0) ? start : start - half; x < W && --budget > 0; x += step) {
      if (x + w > 0) boxes.push_back({static_cast<float>(std::round(x)), static_cast<float>(top), box_w, box_h});
    }
  }
  return boxes;
}
