// Coverage masks: the edge ramp at exact pixel centres for every rasteriser,
// the clip, the side limit and the per-kind rules.
#include <gtest/gtest.h>

#include <cmath>

#include "paint_test_strokes.h"
#include "review/paint_mask.h"

using painttest::Stroke;

namespace {

PaintMask Blank(int x, int y, int w, int h) {
  PaintMask m;
  m.x = x;
  m.y = y;
  m.w = w;
  m.h = h;
  m.coverage.assign(static_cast<std::size_t>(w * h), 0.0f);
  return m;
}

float At(const PaintMask& m, int x, int y) {
  if (x < m.x || y < m.y || x >= m.x + m.w || y >= m.y + m.h) return 0.0f;
  return m.coverage[static_cast<std::size_t>((y - m.y) * m.w + (x - m.x))];
}

PaintPicture Pic(float w, float h, float x = 0, float y = 0, bool fx = false) {
  PaintPicture p;
  p.x = x;
  p.y = y;
  p.width = w;
  p.height = h;
  p.flipX = fx;
  return p;
}

struct Probe {
  int x, y;
  float want;
};

void ExpectProbes(const PaintMask& m, std::initializer_list<Probe> probes, const char* what) {
  for (const Probe& p : probes) EXPECT_NEAR(At(m, p.x, p.y), p.want, 1e-4) << what << " at " << p.x << "," << p.y;
}

}  // namespace

TEST(PaintMaskEdges, CoverageAtPixelCentres) {
  using paintdetail::EdgeCoverage;
  EXPECT_FLOAT_EQ(EdgeCoverage(0.0f, 1.0f), 0.5f) << "on a one-pixel edge";
  EXPECT_FLOAT_EQ(EdgeCoverage(-0.5f, 1.0f), 0.0f) << "half a pixel outside";
  EXPECT_FLOAT_EQ(EdgeCoverage(0.5f, 0.2f), 1.0f);
  EXPECT_FLOAT_EQ(EdgeCoverage(1.5f, 4.0f), 0.5f) << "a 4 px feather ramps inwards";
  EXPECT_FLOAT_EQ(EdgeCoverage(NAN, 1.0f), 0.0f);

  // Capsule of radius 3 along row 10 (centres at y 10.5).
  PaintMask cap = Blank(0, 0, 40, 20);
  paintdetail::Capsule(cap, {10.5f, 10.5f}, {30.5f, 10.5f}, 3.0f, 0.0f);
  ExpectProbes(cap, {{20, 10, 1}, {20, 12, 1}, {20, 13, 0.5f}, {20, 14, 0}, {33, 10, 0.5f}, {34, 10, 0}, {7, 10, 0.5f}},
               "capsule");
  // A disc when both ends meet.
  PaintMask disc = Blank(0, 0, 20, 20);
  paintdetail::Capsule(disc, {10.5f, 10.5f}, {10.5f, 10.5f}, 4.0f, 0.0f);
  ExpectProbes(disc, {{10, 10, 1}, {14, 10, 0.5f}, {10, 6, 0.5f}, {15, 10, 0}}, "disc");

  // Tapered: radius 2 at x 10.5 to 6 at x 30.5, so 4 in the middle.
  PaintMask taper = Blank(0, 0, 40, 30);
  paintdetail::TaperedCapsule(taper, {10.5f, 15.5f}, {30.5f, 15.5f}, 2.0f, 6.0f, 0.0f);
  ExpectProbes(taper, {{20, 19, 0.5f}, {20, 20, 0}, {10, 17, 0.5f}, {30, 21, 0.5f}, {30, 22, 0}}, "tapered");

  // Overlapping segments take the larger coverage, never the sum.
  PaintMask cross = Blank(0, 0, 40, 40);
  paintdetail::Capsule(cross, {5.5f, 20.5f}, {35.5f, 20.5f}, 3.0f, 6.0f);
  const float one = At(cross, 20, 20);
  paintdetail::Capsule(cross, {20.5f, 5.5f}, {20.5f, 35.5f}, 3.0f, 6.0f);
  EXPECT_FLOAT_EQ(At(cross, 20, 20), one);
  EXPECT_LE(At(cross, 20, 20), 1.0f);
  EXPECT_LT(one, 1.0f) << "the wide feather keeps the centre soft";
  // Drawn only inside the mask, whatever the segment's reach.
  PaintMask small = Blank(100, 100, 4, 4);
  paintdetail::Capsule(small, {0, 0}, {200, 200}, 2.0f, 0.0f);
  EXPECT_FLOAT_EQ(At(small, 101, 101), 1.0f);
}

TEST(PaintStrokeMask, RectangleBandRingAndArrowHead) {
  // 1000 x 1000 with the origin at 0.5 puts normalised multiples of 1/8 on
  // pixel centres. Size 5 at scale 1.25: L = 6.25, so the band, the ring and
  // the shaft are 3.125 px either side of their line.
  const PaintPicture pic = Pic(1000, 1000, 0.5f, 0.5f);
  const float ramp = 0.625f * 0.625f * (3 - 1.25f);  // 0.125 px inside a one-pixel edge
  const PaintMask band = PaintStrokeMask(Stroke(3, {{0.125f, 0.125f}, {0.375f, 0.25f}}), pic, {});
  // Edges on centres x 125.5 and 375.5, y 125.5 and 250.5. (122, 122) lies
  // 0.125 px inside the grown rectangle's corner: a rounded band would leave
  // it out.
  ExpectProbes(band,
               {{250, 125, 1}, {250, 127, 1}, {250, 128, ramp}, {250, 129, 0}, {250, 200, 0}, {375, 200, 1},
                {122, 122, ramp}, {121, 121, 0}, {122, 200, ramp}, {378, 253, ramp}},
               "rectangle");

  const PaintMask ring = PaintStrokeMask(Stroke(3, {{0.25f, 0.5f}, {0.75f, 0.5f}}, 5, 0, 1), pic, {});
  // Centre (500.5, 500.5), radius 250.
  ExpectProbes(ring, {{750, 500, 1}, {500, 250, 1}, {753, 500, ramp}, {247, 500, ramp}, {500, 500, 0}, {754, 500, 0}},
               "ring");

  // Arrow along y 500.5 from x 125.5 to the tip at 875.5; head 15.625 px.
  const PaintMask arrow = PaintStrokeMask(Stroke(2, {{0.125f, 0.5f}, {0.875f, 0.5f}}), pic, {});
  ExpectProbes(arrow,
               {{875, 500, 0.5f},  // the tip's own centre lies on both head edges
                {877, 500, 0},     // beyond the tip
                {864, 505, 1},     // inside the head, off the shaft
                {500, 500, 1},     // the shaft
                {500, 503, ramp}},
               "arrow");
  EXPECT_NEAR(At(arrow, 500, 504), 0.0f, 1e-6) << "shaft radius 3.125 ends before row 504";
  EXPECT_GT(At(arrow, 864, 505), At(arrow, 500, 504));
}

TEST(PaintStrokeMask, ClipsKindsAndLimits) {
  const PaintPicture pic = Pic(400, 300);
  AnnotationStroke text = Stroke(1, {{0.5f, 0.5f}});
  text.text = "x";
  EXPECT_EQ(PaintStrokeMask(text, pic, {}).w, 0);
  EXPECT_EQ(PaintStrokeMask(text, pic, {0, 0, 400, 300}).w, 0);
  EXPECT_TRUE(PaintStrokeMask(Stroke(0, {}), pic, {}).coverage.empty());

  // Wholly left of the clip: empty. With no clip: the whole shape, even off
  // the surface.
  const AnnotationStroke left = Stroke(0, {{-0.5f, 0.5f}, {-0.2f, 0.5f}});
  EXPECT_EQ(PaintStrokeMask(left, pic, {0, 0, 400, 300}).w, 0);
  const PaintMask off = PaintStrokeMask(left, pic, {});
  EXPECT_LT(off.x, -150);
  EXPECT_GT(off.w, 100);
  // Clipped: the mask is the intersection.
  const PaintMask clipped = PaintStrokeMask(Stroke(0, {{0.1f, 0.5f}, {0.9f, 0.5f}}), pic, {100, 0, 200, 300});
  EXPECT_EQ(clipped.x, 100);
  EXPECT_EQ(clipped.w, 100);
  EXPECT_EQ(clipped.coverage.size(), static_cast<std::size_t>(clipped.w * clipped.h));

  // One brush point: a disc of the shape's half width (size 20 here: 5 px).
  const PaintMask dot = PaintStrokeMask(Stroke(0, {{0.5f, 0.5f}}, 20), Pic(400, 300, 0.5f, 0.5f), {});
  ExpectProbes(dot, {{200, 150, 1}, {205, 150, 0.5f}, {200, 145, 0.5f}, {206, 150, 0}}, "dot");
  EXPECT_EQ(dot.x, 194);
  EXPECT_EQ(dot.w, 14) << "floor(200.5 - 6) to ceil(206.5 + 1)";

  // A flipped picture mirrors the mask.
  const AnnotationStroke seg = Stroke(0, {{0.125f, 0.5f}, {0.25f, 0.5f}}, 20);
  const PaintMask plain = PaintStrokeMask(seg, Pic(400, 300), {});
  const PaintMask flipped = PaintStrokeMask(seg, Pic(400, 300, 0, 0, true), {});
  for (int y = plain.y; y < plain.y + plain.h; ++y)
    for (int x = plain.x; x < plain.x + plain.w; ++x) ASSERT_NEAR(At(plain, x, y), At(flipped, 399 - x, y), 1e-5);

  // No side beyond 16384 pixels.
  const PaintMask wide = PaintStrokeMask(Stroke(3, {{0.0f, 0.5f}, {1.0f, 0.5f}}, 0.02f), Pic(40000, 10), {});
  EXPECT_EQ(wide.w, 16384);
  EXPECT_EQ(wide.x, -2) << "floor(0 - 0.5 - 1)";
  EXPECT_GT(wide.h, 0);
}
