#include "compare/wipe_geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

float g_ab_swipe = 0.5f;
float g_ab_angle = 0.0f;
int g_ab_direction = 0;
WipePivot g_wipe_pivot;
WipeRotation g_wipe_rotation;

namespace {

constexpr float kSame = 1e-4f;

void AddCrossing(std::vector<WipePoint>& out, float u, float v) {
  if (u < -kSame || u > 1.0f + kSame || v < -kSame || v > 1.0f + kSame) return;
  u = std::clamp(u, 0.0f, 1.0f);
  v = std::clamp(v, 0.0f, 1.0f);
  for (const WipePoint& p : out)
    if (std::fabs(p.x - u) < kSame && std::fabs(p.y - v) < kSame) return;
  out.push_back({u, v});
}

}  // namespace

WipeSegment WipeLineInImage(float swipe, float angle) {
  // The same split as the shader: t = (p·d - pmin) / (pmax - pmin).
  const float a = angle * 0.017453292f;
  const float dx = std::cos(a), dy = std::sin(a);
  const float pmin = std::min(0.0f, dx) + std::min(0.0f, dy);
  const float pmax = std::max(0.0f, dx) + std::max(0.0f, dy);
  const float c = pmin + swipe * std::max(0.0001f, pmax - pmin);
  std::vector<WipePoint> hits;
  if (std::fabs(dy) > 1e-6f) {
    AddCrossing(hits, 0.0f, c / dy);
    AddCrossing(hits, 1.0f, (c - dx) / dy);
  }
  if (std::fabs(dx) > 1e-6f) {
    AddCrossing(hits, c / dx, 0.0f);
    AddCrossing(hits, (c - dy) / dx, 1.0f);
  }
  if (hits.empty()) {
    // Off the picture: the corner on the line's side stands for it.
    const WipePoint corner{swipe <= 0.0f ? (dx < 0.0f ? 1.0f : 0.0f) : (dx < 0.0f ? 0.0f : 1.0f),
                           swipe <= 0.0f ? (dy < 0.0f ? 1.0f : 0.0f) : (dy < 0.0f ? 0.0f : 1.0f)};
    return {corner, corner};
  }
  if (hits.size() == 1) return {hits[0], hits[0]};
  // A line through two opposite corners may also meet a third edge point
  // within the tolerance; the two farthest apart are its ends.
  WipeSegment best{hits[0], hits[1]};
  float far = -1.0f;
  for (size_t i = 0; i < hits.size(); ++i)
    for (size_t j = i + 1; j < hits.size(); ++j) {
      const float d = std::hypot(hits[i].x - hits[j].x, hits[i].y - hits[j].y);
      if (d > far) {
        far = d;
        best = {hits[i], hits[j]};
      }
    }
  return best;
}

WipePoint WipeImageToScreen(float s, float t, const WipePicture& p) {
  // The inverse of the shader's uv -> image mapping.
  float u = s, v = t;
  switch (((p.rotation % 4) + 4) % 4) {
    case 1: u = 1.0f - t; v = s; break;
    case 2: u = 1.0f - s; v = 1.0f - t; break;
    case 3: u = t; v = 1.0f - s; break;
    default: break;
  }
  if (p.flip_h) u = 1.0f - u;
  if (p.flip_v) v = 1.0f - v;
  return {p.x + u * p.width, p.y + v * p.height};
}

WipeSegment WipeLineOnScreen(float swipe, float angle, const WipePicture& picture) {
  const WipeSegment in = WipeLineInImage(swipe, angle);
  return {WipeImageToScreen(in.a.x, in.a.y, picture), WipeImageToScreen(in.b.x, in.b.y, picture)};
}

WipePoint WipePivotFor(const WipePivot& pivot, float swipe, float angle, const WipePicture& p) {
  if (pivot.valid && pivot.swipe == swipe && pivot.angle == angle) return WipeImageToScreen(pivot.u, pivot.v, p);
  const WipeSegment in = WipeLineInImage(swipe, angle);
  return WipeImageToScreen(0.5f * (in.a.x + in.b.x), 0.5f * (in.a.y + in.b.y), p);
}

WipePoint WipePivotNow(float x, float y, float width, float height, const WipePicture& view) {
  WipePicture p = view;
  p.x = x;
  p.y = y;
  p.width = width;
  p.height = height;
  return WipePivotFor(g_wipe_pivot, g_ab_swipe, g_ab_angle, p);
}

int AbDirectionForAngle(float angle_degrees) {
  const float a = angle_degrees * 0.017453292f;
  return std::fabs(std::cos(a)) >= std::fabs(std::sin(a)) ? 0 : 1;
}
