/*
 * Computes the laser's trail, dot and label as plain geometry and draws nothing itself.
 * AgeLaserTrail yields screen points, LaserCentreLine smooths such points, and LaserRibbons lays
 * strips of shrinking width over the line, so the middle is covered by all six. The dot uses the
 * same layering with circles. Only AgeLaserTrail changes its input.
 */
#include "review/laser_trail.h"

#include <algorithm>
#include <cmath>

#include "app/core/text.h"

std::vector<LaserScreenPoint> AgeLaserTrail(LaserTrail& trail, double now, const LaserPicture& pic) {
  trail.erase(std::remove_if(trail.begin(), trail.end(),
                             [now](const LaserTrailPoint& p) { return now - p.time > kLaserTrailLife; }),
              trail.end());
  std::vector<LaserScreenPoint> out;
  out.reserve(trail.size());
  for (const LaserTrailPoint& p : trail) {
    const double age = std::max(0.0, now - p.time);
    const double f = 1.0 - age / kLaserTrailLife;
    // Truncated, not rounded: at an age of 0.15 s f is 0.5, and 0.25 * 255 = 63.75 is stored as
    // 63.
    const auto byte = static_cast<std::uint8_t>(std::clamp(f * f, 0.0, 1.0) * 255.0);
    out.push_back({pic.x + pic.w * (pic.flipH ? 1.0f - p.x : p.x), pic.y + pic.h * (pic.flipV ? 1.0f - p.y : p.y),
                   byte / 255.0f});
  }
  return out;
}

int LaserSegmentPieces(float length) {
  if (!std::isfinite(length)) return 2;
  // A 30 px segment gets 10 pieces, a 5 px one still gets 2, and from 48 px on the count stays at
  // 16.
  return std::clamp(static_cast<int>(length / 3.0f), 2, 16);
}

std::vector<LaserScreenPoint> LaserCentreLine(const std::vector<LaserScreenPoint>& p) {
  std::vector<LaserScreenPoint> out;
  if (p.size() < 2) return out;
  const auto keep = [&out](const LaserScreenPoint& q) {
    // Measured against the last point kept, not the last one computed, so a slow drift still adds
    // a point once it reaches half a pixel. A pointer at rest can leave a single point, for which
    // LaserRibbons returns nothing.
    if (!out.empty() && std::hypot(q.x - out.back().x, q.y - out.back().y) < 0.5f) return;
    out.push_back(q);
  };
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    // At either end of the line the missing neighbour is replaced by the end point itself, so the
    // tangent there is half the segment.
    const LaserScreenPoint& p0 = i > 0 ? p[i - 1] : p[i];
    const LaserScreenPoint& p1 = p[i];
    const LaserScreenPoint& p2 = p[i + 1];
    const LaserScreenPoint& p3 = i + 2 < p.size() ? p[i + 2] : p[i + 1];
    const float m1x = (p2.x - p0.x) / 2, m1y = (p2.y - p0.y) / 2;
    const float m2x = (p3.x - p1.x) / 2, m2y = (p3.y - p1.y) / 2;
    const int n = LaserSegmentPieces(std::hypot(p2.x - p1.x, p2.y - p1.y));
    // Later segments skip k = 0, because it is the point the segment before ended on.
    for (int k = i == 0 ? 0 : 1; k <= n; ++k) {
      const float t = static_cast<float>(k) / n;
      const float t2 = t * t, t3 = t2 * t;
      const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
      keep({h00 * p1.x + h10 * m1x + h01 * p2.x + h11 * m2x, h00 * p1.y + h10 * m1y + h01 * p2.y + h11 * m2y,
            p1.alpha + (p2.alpha - p1.alpha) * t});
    }
  }
  return out;
}

LaserRibbonWidths LaserTrailWidths(float width_px, float zoom) {
  const float g = width_px * zoom;
  const float c = std::max(0.75f, 0.2f * g);
  // With g = 10 the core is 2 and the glow 6; with g = 1 both are 0.75, so a thin trail keeps some
  // glow.
  return {c, std::max(0.8f * g, 0.75f + c) - c};
}

std::vector<std::vector<LaserVertex>> LaserRibbons(const std::vector<LaserScreenPoint>& line, float width_px,
                                                   float zoom) {
  std::vector<std::vector<LaserVertex>> ribbons;
  if (line.size() < 2) return ribbons;
  std::vector<std::pair<float, float>> normals(line.size(), {0.0f, 1.0f});
  for (std::size_t i = 0; i < line.size(); ++i) {
    const LaserScreenPoint& a = line[i > 0 ? i - 1 : 0];
    const LaserScreenPoint& b = line[i + 1 < line.size() ? i + 1 : i];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::hypot(dx, dy);
    // Neighbours on the same spot give no direction, so the previous normal carries on instead of
    // a division by nearly zero.
    if (len < 1e-4f)
      normals[i] = i > 0 ? normals[i - 1] : std::pair<float, float>{0.0f, 1.0f};
    else
      normals[i] = {-dy / len, dx / len};
  }
  const LaserRibbonWidths w = LaserTrailWidths(width_px, zoom);
  // For a core of 2 and a glow of 6 the half-widths run 8, 6.8, 5.6, 4.4, 3.2 and 2. At full line
  // alpha the glow strips get 40 and the core 140.
  for (int k = 5; k >= 0; --k) {
    const float half = w.core + w.glow * k / 5.0f;
    const float m = k == 0 ? 0.55f : 0.16f;
    std::vector<LaserVertex> strip;
    strip.reserve(line.size() * 2);
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto a = static_cast<std::uint8_t>(std::clamp(line[i].alpha, 0.0f, 1.0f) * m * 255.0f);
      strip.push_back({line[i].x + normals[i].first * half, line[i].y + normals[i].second * half, a});
      strip.push_back({line[i].x - normals[i].first * half, line[i].y - normals[i].second * half, a});
    }
    ribbons.push_back(std::move(strip));
  }
  return ribbons;
}

std::vector<LaserDotCircle> LaserDotCircles(float size_px, float zoom, std::uint8_t color_alpha) {
  const float c = size_px * zoom;
  const float r = std::max(1.5f, 0.35f * c);
  // Size 10 at zoom 1 gives r = 3.5 and e = 7.5, so the glow ends at 11. The second operand leaves
  // small dots at least 1 px of glow.
  const float e = std::max(1.1f * c, 1.0f + r) - r;
  const float a = color_alpha / 255.0f;
  std::vector<LaserDotCircle> out;
  for (int k = 5; k >= 1; --k) out.push_back({r + e * k / 5.0f, static_cast<std::uint8_t>(0.16f * a * 255.0f)});
  out.push_back({r, static_cast<std::uint8_t>(0.9f * a * 255.0f)});
  return out;
}

std::string LaserNameLabelText(const std::string& name) {
  const std::size_t first = name.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const std::size_t last = name.find_last_not_of(" \t\r\n");
  const std::string s = Utf8Sanitize(name.substr(first, last - first + 1));
  std::vector<std::size_t> starts;  // byte offset of each code point
  for (std::size_t pos = 0; pos < s.size();) {
    starts.push_back(pos);
    std::uint32_t cp = 0;
    const std::size_t n = Utf8Decode(s, pos, cp);
    // Stepping at least one byte keeps the loop moving even if the decoder reports no length.
    pos += n > 0 ? n : 1;
  }
  if (starts.size() <= 24) return s;
  // starts[21] is where the 22nd code point begins, so 21 stay whole and the dots bring the result
  // to 24.
  return s.substr(0, starts[21]) + "...";
}

LaserRgb LaserLabelTextColor(LaserRgb c) {
  const float lum = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
  if (lum >= 0.5f) return c;
  // Pure blue has a luminance of 0.0722 here and becomes (0.5, 0.5, 1).
  return {c.r + (1 - c.r) / 2, c.g + (1 - c.g) / 2, c.b + (1 - c.b) / 2};
}

LaserLabelBox PlaceLaserLabel(float x, float y, float size_px, float zoom, float text_w, float text_h, float scale,
                              const LaserClip& clip) {
  LaserLabelBox box;
  const float c = size_px * zoom;
  // This is the outermost radius of LaserDotCircles, so the label clears the glow; the two
  // formulas must change together.
  const float k = std::max(1.1f * c, 1.0f + std::max(1.5f, 0.35f * c));
  if (x + k < clip.x0 || x - k > clip.x1 || y + k < clip.y0 || y - k > clip.y1) return box;
  const float s = std::max(0.5f, scale);
  const float p = 3 * s;
  const float w = text_w + 2 * p, h = text_h + 2 * p;
  float left = x + k + 4 * s;
  // With x = 100, k = 11, s = 1 and w = 46 the box spans 115 to 161; a clip ending at 150 flips it
  // to 39 to 85.
  if (left + w > clip.x1) left = x - k - 4 * s - w;
  if (left + w > clip.x1) left = clip.x1 - w;
  // Tested after the right edge, so in a clip narrower than the box the left edge wins and the
  // name's start stays in view. The top edge wins over the bottom in the same way.
  if (left < clip.x0) left = clip.x0;
  float top = y - h / 2;
  if (top + h > clip.y1) top = clip.y1 - h;
  if (top < clip.y0) top = clip.y0;
  box.shown = true;
  box.x0 = left;
  box.y0 = top;
  box.x1 = left + w;
  box.y1 = top + h;
  box.textX = left + p;
  box.textY = top + p;
  box.rounding = 3 * s;
  return box;
}
