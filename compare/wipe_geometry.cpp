/*
 * Works out where the split line between two pictures lies, maps points between screen and image,
 * and updates the shared split on drags, preset turns and free rotation. Image points run from 0
 * to 1 before the picture is turned or mirrored, and the swipe is the share of the picture's
 * extent along the line's normal. The stored pivot counts only for the exact swipe and angle saved
 * with it, so code that changes either must save it again. Drags and rotations record their start
 * first, and later steps measure against it.
 */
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

// A line through a corner meets two edges at the same point, so a hit within kSame of an earlier
// one is dropped. Slight overshoots from rounding are clamped onto the edge; anything farther out
// is no crossing.
void AddCrossing(std::vector<WipePoint>& out, float u, float v) {
  if (u < -kSame || u > 1.0f + kSame || v < -kSame || v > 1.0f + kSame) return;
  u = std::clamp(u, 0.0f, 1.0f);
  v = std::clamp(v, 0.0f, 1.0f);
  for (const WipePoint& p : out)
    if (std::fabs(p.x - u) < kSame && std::fabs(p.y - v) < kSame) return;
  out.push_back({u, v});
}

float WipeTOfImagePointCs(float u, float v, float c, float s) {
  // The smallest and largest projection of the four corners, so t runs from 0 to 1 across the
  // picture at any angle. At 135 degrees they are about -0.707 and 0.707, and the centre gives
  // 0.707 / 1.414 = 0.5.
  const float lo = std::min(c, 0.0f) + std::min(s, 0.0f);
  const float hi = std::max(c, 0.0f) + std::max(s, 0.0f);
  return (c * u + s * v - lo) / std::max(hi - lo, 0.0001f);
}

}  // namespace

WipeSegment WipeLineInImage(float swipe, float angle) {
  // The same split as the shader: t = (p·d - pmin) / (pmax - pmin).
  const float a = angle * 0.017453292f;
  const float dx = std::cos(a), dy = std::sin(a);
  const float pmin = std::min(0.0f, dx) + std::min(0.0f, dy);
  const float pmax = std::max(0.0f, dx) + std::max(0.0f, dy);
  // Points on the line satisfy x * dx + y * dy = c. With swipe 0.5 at 0 degrees c is 0.5, and the
  // line runs from (0.5, 0) to (0.5, 1).
  const float c = pmin + swipe * std::max(0.0001f, pmax - pmin);
  std::vector<WipePoint> hits;
  // A line almost parallel to a pair of edges skips them, which avoids dividing by nearly zero.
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
  // Brings negative turns into 0 to 3, since % keeps the sign in C++: -1 becomes 3. The turn comes
  // before the mirrors, and WipeScreenToImage undoes them in reverse.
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
  // Exact float comparison works because KeepPivot stores copies of these values. Once either has
  // changed elsewhere, the pivot is stale and the middle of the line is used.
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

// Gives 0 when the normal is closer to horizontal and 1 when closer to vertical: 30 degrees gives
// 0, 60 gives 1.
int AbDirectionForAngle(float angle_degrees) {
  const float a = angle_degrees * 0.017453292f;
  return std::fabs(std::cos(a)) >= std::fabs(std::sin(a)) ? 0 : 1;
}

float WipeTOfImagePoint(float u, float v, float angle) {
  const float a = angle * 0.017453292f;
  return WipeTOfImagePointCs(u, v, std::cos(a), std::sin(a));
}

WipePoint WipeScreenToImage(float x, float y, const WipePicture& p) {
  // A picture without size counts as 1 wide or high, so the division stays defined. Points beside
  // the picture give values outside 0 to 1.
  const float w = p.width > 0.0f ? p.width : 1.0f, h = p.height > 0.0f ? p.height : 1.0f;
  float u = (x - p.x) / w, v = (y - p.y) / h;
  if (p.flip_h) u = 1.0f - u;
  if (p.flip_v) v = 1.0f - v;
  switch (((p.rotation % 4) + 4) % 4) {
    case 1: return {v, 1.0f - u};
    case 2: return {1.0f - u, 1.0f - v};
    case 3: return {1.0f - v, u};
    default: return {u, v};
  }
}

float WipeTAtScreen(float x, float y, float angle, const WipePicture& picture) {
  const WipePoint q = WipeScreenToImage(x, y, picture);
  return WipeTOfImagePoint(q.x, q.y, angle);
}

// Cycles 0, 90, 45, 135 and back to 0, with one degree of tolerance; any other angle goes to 0.
float NextWipePresetAngle(float angle) {
  auto near = [angle](float a) { return std::fabs(angle - a) <= 1.0f; };
  if (near(0.0f)) return 90.0f;
  if (near(90.0f)) return 45.0f;
  if (near(45.0f)) return 135.0f;
  return 0.0f;
}

namespace {

WipePoint PivotInImage(const WipePicture& picture) {
  if (g_wipe_pivot.valid && g_wipe_pivot.swipe == g_ab_swipe && g_wipe_pivot.angle == g_ab_angle)
    return {g_wipe_pivot.u, g_wipe_pivot.v};
  const WipeSegment s = WipeLineOnScreen(g_ab_swipe, g_ab_angle, picture);
  return WipeScreenToImage(0.5f * (s.a.x + s.b.x), 0.5f * (s.a.y + s.b.y), picture);
}

// Call after g_ab_swipe and g_ab_angle have their new values; the pivot is stamped with them and
// would be stale otherwise.
void KeepPivot(WipePoint q) {
  g_wipe_pivot.valid = true;
  g_wipe_pivot.u = q.x;
  g_wipe_pivot.v = q.y;
  g_wipe_pivot.swipe = g_ab_swipe;
  g_wipe_pivot.angle = g_ab_angle;
}

}  // namespace

void WipeDoubleClickAt(const WipePicture& picture) { TurnWipeAboutPivot(NextWipePresetAngle(g_ab_angle), picture); }

void TurnWipeAboutPivot(float angle, const WipePicture& picture) {
  // Must be read before the angle changes, or the stored pivot would no longer match.
  const WipePoint q = PivotInImage(picture);
  // Exact cosines and sines of the presets, so the pivot at the centre
  // gives 0.5 each time.
  const float r = 0.70710678f;
  const float a = angle * 0.017453292f;
  float c = std::cos(a), s = std::sin(a);
  if (angle == 0.0f) c = 1.0f, s = 0.0f;
  if (angle == 90.0f) c = -4.371139e-8f, s = 1.0f;
  if (angle == 45.0f) c = r, s = r;
  if (angle == 135.0f) c = -r, s = r;
  g_ab_angle = angle;
  g_ab_direction = angle == 90.0f ? 1 : AbDirectionForAngle(angle);
  // The swipe becomes the pivot's own position along the new normal, so the turned line still
  // passes through it: (0.25, 0.5) at 90 degrees gives 0.5.
  g_ab_swipe = std::clamp(WipeTOfImagePointCs(q.x, q.y, c, s), 0.0f, 1.0f);
  KeepPivot(q);
}

WipeDrag BeginWipeDrag(float x, float y, const WipePicture& picture) {
  WipeDrag d;
  d.active = true;
  d.press_x = x;
  d.press_y = y;
  d.swipe_at_press = g_ab_swipe;
  d.t_at_press = WipeTAtScreen(x, y, g_ab_angle, picture);
  return d;
}

float WipeDragPosition(const WipeDrag& drag, float x, float y, float angle, const WipePicture& picture) {
  const float t = WipeTAtScreen(x, y, angle, picture);
  // Moves by the distance dragged, so the line does not jump to the mouse: pressed at 0.40 with
  // the swipe at 0.50, a move to 0.60 gives 0.70.
  return std::clamp(t + drag.swipe_at_press - drag.t_at_press, 0.0f, 1.0f);
}

void MoveWipeTo(float swipe, const WipePicture& picture) {
  const bool had = g_wipe_pivot.valid;
  const WipePoint old = WipeImageToScreen(g_wipe_pivot.u, g_wipe_pivot.v, picture);
  g_ab_swipe = swipe;
  const WipeSegment s = WipeLineOnScreen(swipe, g_ab_angle, picture);
  WipePoint on{0.5f * (s.a.x + s.b.x), 0.5f * (s.a.y + s.b.y)};
  if (had) {
    const float sx = s.b.x - s.a.x, sy = s.b.y - s.a.y, len2 = sx * sx + sy * sy;
    // Drops the old pivot squarely onto the moved line, so it stays near its place along the line
    // instead of returning to the middle. The clamp holds it between the line's ends; a line
    // without length uses its first end.
    const float k = len2 > 0.0f ? std::clamp(((old.x - s.a.x) * sx + (old.y - s.a.y) * sy) / len2, 0.0f, 1.0f) : 0.0f;
    on = {s.a.x + k * sx, s.a.y + k * sy};
  }
  KeepPivot(WipeScreenToImage(on.x, on.y, picture));
}

namespace {

// An image-space vector carried to the display (turns, then mirrors).
WipePoint ImageVectorToDisplay(float dx, float dy, const WipePicture& p) {
  float a = dx, b = dy;
  switch (((p.rotation % 4) + 4) % 4) {
    case 1: a = -dy, b = dx; break;
    case 2: a = -dx, b = -dy; break;
    case 3: a = dy, b = -dx; break;
    default: break;
  }
  if (p.flip_h) a = -a;
  if (p.flip_v) b = -b;
  return {a, b};
}

// Undoes ImageVectorToDisplay in reverse order, mirrors first. Directions have no origin, so a
// mirror only changes a sign.
WipePoint DisplayVectorToImage(float a, float b, const WipePicture& p) {
  if (p.flip_h) a = -a;
  if (p.flip_v) b = -b;
  switch (((p.rotation % 4) + 4) % 4) {
    case 1: return {b, -a};
    case 2: return {-a, -b};
    case 3: return {-b, a};
    default: return {a, b};
  }
}

float Degrees(float y, float x) { return std::atan2(y, x) * 57.295776f; }

}  // namespace

float WipeScreenAngle(float angle, const WipePicture& p) {
  const float a = angle * 0.017453292f;
  const WipePoint d = ImageVectorToDisplay(std::cos(a), std::sin(a), p);
  const float w = p.width > 0.0f ? p.width : 1.0f, h = p.height > 0.0f ? p.height : 1.0f;
  // A normal scales inversely to the picture, hence the division: at 200 by 100, a 45 degree line
  // has a normal of about 63.4 degrees on screen.
  return Degrees(d.y / h, d.x / w);
}

bool BeginWipeRotationAt(float px, float py, float mx, float my, const WipePicture& picture, float scale) {
  g_wipe_rotation = WipeRotation();
  g_wipe_rotation.active = true;
  g_wipe_rotation.pivot_x = px;
  g_wipe_rotation.pivot_y = py;
  // Too close to the pivot, a tiny mouse move would swing the angle widely. The rotation stays
  // active, and StepWipeRotationAt takes the start once the mouse is far enough away.
  if (std::hypot(mx - px, my - py) < 10.0f * scale) return false;
  g_wipe_rotation.has_start = true;
  g_wipe_rotation.start_mouse_angle = Degrees(my - py, mx - px);
  g_wipe_rotation.start_line_angle = WipeScreenAngle(g_ab_angle, picture);
  return true;
}

void StepWipeRotationAt(float mx, float my, const WipePicture& picture, float scale) {
  WipeRotation& r = g_wipe_rotation;
  if (!r.active || !(picture.width > 1.0f) || !(picture.height > 1.0f)) return;
  if (std::hypot(mx - r.pivot_x, my - r.pivot_y) < 10.0f * scale) return;
  const float m = Degrees(my - r.pivot_y, mx - r.pivot_x);
  // The first usable position only sets the reference, so the line does not jump to the mouse.
  if (!r.has_start) {
    r.has_start = true;
    r.start_mouse_angle = m;
    r.start_line_angle = WipeScreenAngle(g_ab_angle, picture);
    return;
  }
  const float on_screen = (m - r.start_mouse_angle + r.start_line_angle) * 0.017453292f;
  // Multiplying by the size undoes the division in WipeScreenAngle, giving back the direction in
  // the image.
  const WipePoint d = DisplayVectorToImage(std::cos(on_screen) * picture.width, std::sin(on_screen) * picture.height,
                                           picture);
  float angle = Degrees(d.y, d.x);
  if (angle < 0.0f) angle += 360.0f;
  // A tiny negative angle plus 360 can round to exactly 360, which this brings back to 0.
  if (angle >= 360.0f) angle -= 360.0f;
  const WipePoint q = WipeScreenToImage(r.pivot_x, r.pivot_y, picture);
  g_ab_angle = angle;
  g_ab_swipe = std::clamp(WipeTOfImagePoint(q.x, q.y, angle), 0.0f, 1.0f);
  // The line was turned about this point, so its place is kept and only the stamp renewed.
  if (g_wipe_pivot.valid) {
    g_wipe_pivot.swipe = g_ab_swipe;
    g_wipe_pivot.angle = g_ab_angle;
  }
  g_ab_direction = AbDirectionForAngle(angle);
}
