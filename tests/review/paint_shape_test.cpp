// Stroke geometry on a surface: the width rule, every kind's shape with
// flips and an origin, the arrow head's limits, bounds, reach and the
// densified outline.
#include <gtest/gtest.h>

#include <cmath>

#include "paint_test_strokes.h"
#include "review/paint_shape.h"

using painttest::Stroke;

namespace {

PaintPicture Pic(float w, float h, bool fx = false, bool fy = false, float x = 0, float y = 0) {
  PaintPicture p;
  p.x = x;
  p.y = y;
  p.width = w;
  p.height = h;
  p.flipX = fx;
  p.flipY = fy;
  return p;
}

}  // namespace

TEST(PaintShapeOf, WidthRule) {
  const struct {
    float w, h, size, full;
  } cases[] = {
      {400, 300, 5, 2.5f},      // scale 0.5
      {30, 20, 5, 1.0f},        // scale held at 0.05: 0.25, raised to 1
      {1920, 1080, 5, 12.0f},   // scale 2.4
      {800, 3200, 10, 40.0f},   // the longer side counts
      {0, 0, 100, 5.0f},        // no picture: the smallest scale
  };
  for (const auto& c : cases) {
    const PaintShape s = PaintShapeOf(Stroke(0, {{0.5f, 0.5f}}, c.size, 0.5f), Pic(c.w, c.h));
    EXPECT_FLOAT_EQ(s.halfWidth, c.full / 2) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(s.featherPx, c.full / 4) << "feather 0.5 lies inside the half width";
  }
  EXPECT_FLOAT_EQ(PaintShapeOf(Stroke(0, {{0.5f, 0.5f}}, 5, 3.0f), Pic(400, 300)).featherPx, 1.25f) << "clamped to 1";
}

TEST(PaintShapeOf, KindsWithFlipsAndOrigin) {
  const struct {
    const char* what;
    bool fx, fy;
    float ox, oy;
  } placements[] = {{"plain", false, false, 0, 0}, {"flip x", true, false, 0, 0}, {"flip y", false, true, 0, 0},
                    {"both", true, true, 0, 0},    {"origin", false, false, 30, 40}, {"both+origin", true, true, 7, 9}};
  for (const auto& pl : placements) {
    const PaintPicture pic = Pic(200, 100, pl.fx, pl.fy, pl.ox, pl.oy);
    auto X = [&](float u) { return pl.ox + (pl.fx ? 1 - u : u) * 200; };
    auto Y = [&](float v) { return pl.oy + (pl.fy ? 1 - v : v) * 100; };
    SCOPED_TRACE(pl.what);

    const PaintShape r = PaintShapeOf(Stroke(3, {{0.1f, 0.2f}, {0.5f, 0.3f}, {0.3f, 0.6f}}), pic);
    ASSERT_EQ(r.kind, 3);
    EXPECT_FLOAT_EQ(r.rect[0], std::min(X(0.1f), X(0.3f))) << "only the first and last points count";
    EXPECT_FLOAT_EQ(r.rect[2], std::max(X(0.1f), X(0.3f)));
    EXPECT_FLOAT_EQ(r.rect[1], std::min(Y(0.2f), Y(0.6f)));
    EXPECT_FLOAT_EQ(r.rect[3], std::max(Y(0.2f), Y(0.6f)));

    const PaintShape c = PaintShapeOf(Stroke(3, {{0.1f, 0.2f}, {0.5f, 0.8f}}, 5, 0, 1), pic);
    ASSERT_EQ(c.kind, 4);
    EXPECT_NEAR(c.centre.x, (X(0.1f) + X(0.5f)) / 2, 1e-4);
    EXPECT_NEAR(c.centre.y, (Y(0.2f) + Y(0.8f)) / 2, 1e-4);
    EXPECT_NEAR(c.radius, std::hypot(80.0f, 60.0f) / 2, 1e-4) << "the origin leaves the radius alone";

    const PaintShape b = PaintShapeOf(Stroke(0, {{0.1f, 0.1f}, {0.4f, 0.9f}, {0.9f, 0.5f}}), pic);
    ASSERT_EQ(b.kind, 1);
    EXPECT_NEAR(b.points.front().x, X(0.1f), 1e-4);
    EXPECT_NEAR(b.points.front().y, Y(0.1f), 1e-4);
    EXPECT_NEAR(b.points.back().x, X(0.9f), 1e-4);
    EXPECT_NEAR(b.points.back().y, Y(0.5f), 1e-4);
    // The same construction with the origin folded in as points are mapped
    // (its flattening may pick other samples of the same curve).
    const PaintShape at = paintdetail::ShapeAtOrigin(Stroke(0, {{0.1f, 0.1f}, {0.4f, 0.9f}, {0.9f, 0.5f}}), pic);
    ASSERT_EQ(at.kind, 1);
    EXPECT_NEAR(at.points.front().x, b.points.front().x, 1e-3);
    EXPECT_NEAR(at.points.back().y, b.points.back().y, 1e-3);

    const PaintShape a = PaintShapeOf(Stroke(2, {{0.1f, 0.5f}, {0.9f, 0.5f}}), pic);
    ASSERT_EQ(a.kind, 2);
    EXPECT_FLOAT_EQ(a.tip.x, X(0.9f));
    EXPECT_FLOAT_EQ(a.tip.y, Y(0.5f));
    // The wings lie behind the tip, mirrored with the picture.
    EXPECT_EQ(a.wingA.x < a.tip.x, !pl.fx);
    EXPECT_EQ(a.wingB.x < a.tip.x, !pl.fx);
    ASSERT_EQ(a.points.size(), 2u);
    EXPECT_FLOAT_EQ(a.points[0].x, X(0.1f));
  }
}

TEST(PaintShapeOf, ArrowHeadAndShaft) {
  // 1920 x 1080: the head wants 60 px, held between 1.5 and 2.5 widths.
  const struct {
    float size, full, head;
  } cases[] = {{5, 12, 30}, {10, 24, 60}, {20, 48, 72}, {1, 2.4f, 6}};
  for (const auto& c : cases) {
    const PaintShape a = PaintShapeOf(Stroke(2, {{0.2f, 0.5f}, {0.8f, 0.5f}}, c.size), Pic(1920, 1080));
    ASSERT_EQ(a.kind, 2);
    const float head = std::hypot(a.tip.x - a.wingA.x, a.tip.y - a.wingA.y);
    EXPECT_NEAR(head, c.head, 1e-3) << c.size;
    EXPECT_NEAR(std::hypot(a.tip.x - a.wingB.x, a.tip.y - a.wingB.y), c.head, 1e-3);
    // The sides leave the tip 0.5 rad either side of the shaft.
    EXPECT_NEAR(std::atan2(a.wingA.y - a.tip.y, a.tip.x - a.wingA.x), 0.5, 1e-4);
    ASSERT_EQ(a.points.size(), 2u);
    EXPECT_NEAR(a.points[1].x, a.tip.x - c.full, 1e-3) << "the shaft stops one width short of the tip";
  }
  // No usable height: 1.5 widths.
  const PaintShape flat = PaintShapeOf(Stroke(2, {{0.2f, 0.5f}, {0.8f, 0.5f}}), Pic(1920, 0));
  EXPECT_NEAR(std::hypot(flat.tip.x - flat.wingA.x, flat.tip.y - flat.wingA.y), 1.5f * 12, 1e-3);
  // Ends no more than one width apart: a head without a shaft.
  const PaintShape stub = PaintShapeOf(Stroke(2, {{0.5f, 0.5f}, {0.505f, 0.5f}}), Pic(1920, 1080));
  EXPECT_EQ(stub.kind, 2);
  EXPECT_TRUE(stub.points.empty());
  // Too few points for an arrow or a shape: nothing, but the width is set.
  const PaintShape one = PaintShapeOf(Stroke(2, {{0.5f, 0.5f}}), Pic(400, 300));
  EXPECT_EQ(one.kind, 0);
  EXPECT_FLOAT_EQ(one.halfWidth, 1.25f);
  EXPECT_EQ(PaintShapeOf(Stroke(3, {{0.5f, 0.5f}}), Pic(400, 300)).kind, 0);
}

TEST(PaintShapeOf, TextAndWidthFactors) {
  AnnotationStroke text = Stroke(1, {{0.5f, 0.5f}});
  text.text = "hello";
  const PaintShape t = PaintShapeOf(text, Pic(400, 300));
  EXPECT_EQ(t.kind, 0);
  EXPECT_FLOAT_EQ(t.halfWidth, 0.5f);
  float a, b, c, d;
  EXPECT_FALSE(PaintStrokeReach(text, Pic(400, 300), a, b, c, d));
  EXPECT_TRUE(PaintStrokeOutline(text, Pic(400, 300), PaintBox{}, 2).empty());
  PaintBox box{10, 20, 30, 26, 1};
  const std::vector<PaintPt> o = PaintStrokeOutline(text, Pic(400, 300), box, 2);
  ASSERT_FALSE(o.empty());
  EXPECT_FLOAT_EQ(o.back().x, 20);
  EXPECT_FLOAT_EQ(o.back().y, 23) << "the box's centre comes last";
  EXPECT_EQ(o.size(), 1u + 10 + 3 + 10 + 3 + 1);

  const PaintShape even = PaintShapeOf(Stroke(0, {{0.1f, 0.1f}, {0.5f, 0.4f}, {0.9f, 0.1f}}), Pic(400, 300));
  EXPECT_TRUE(even.halfWidths.empty());
  const PaintShape pressed =
      PaintShapeOf(Stroke(0, {{0.1f, 0.1f}, {0.5f, 0.4f, 0.5f}, {0.9f, 0.1f}}, 40), Pic(400, 300));
  ASSERT_EQ(pressed.halfWidths.size(), pressed.points.size());
  EXPECT_FLOAT_EQ(pressed.halfWidths.front(), 10.0f);
  EXPECT_FLOAT_EQ(pressed.halfWidths.back(), 10.0f);
  float thinnest = 1e9f;
  for (float h : pressed.halfWidths) thinnest = std::min(thinnest, h);
  EXPECT_LT(thinnest, 8.0f);
  EXPECT_GE(thinnest, 5.0f);
  // A factor that is not a number counts as a taper; its half width is the
  // smallest one.
  const PaintShape nan = PaintShapeOf(Stroke(0, {{0.1f, 0.1f, NAN}, {0.9f, 0.1f}}, 40), Pic(400, 300));
  ASSERT_EQ(nan.halfWidths.size(), 2u);
  EXPECT_FLOAT_EQ(nan.halfWidths[0], 0.5f);
}

TEST(PaintShapeBoundsAndReach, PadsAndFlips) {
  const PaintPicture pic = Pic(400, 300, true, false, 10, 20);  // width 2.5, half 1.25
  float x0, y0, x1, y1;
  const PaintShape r = PaintShapeOf(Stroke(3, {{0.25f, 0.5f}, {0.5f, 0.75f}}), pic);
  PaintShapeBounds(r, x0, y0, x1, y1);
  // flipped: x from 10 + 0.5 * 400 = 210 to 10 + 0.75 * 400 = 310
  EXPECT_FLOAT_EQ(x0, 210 - 2.25f);
  EXPECT_FLOAT_EQ(x1, 310 + 2.25f);
  EXPECT_FLOAT_EQ(y0, 170 - 2.25f);
  EXPECT_FLOAT_EQ(y1, 245 + 2.25f);
  ASSERT_TRUE(PaintStrokeReach(Stroke(3, {{0.25f, 0.5f}, {0.5f, 0.75f}}), pic, x0, y0, x1, y1));
  EXPECT_FLOAT_EQ(x0, 210 - 4.25f);
  EXPECT_FLOAT_EQ(y1, 245 + 4.25f);

  const PaintShape c = PaintShapeOf(Stroke(3, {{0.25f, 0.5f}, {0.5f, 0.5f}}, 5, 0, 1), pic);
  PaintShapeBounds(c, x0, y0, x1, y1);
  EXPECT_FLOAT_EQ(x0, 210 - 2.25f);
  EXPECT_FLOAT_EQ(y0, 170 - 50 - 2.25f);
  ASSERT_TRUE(PaintStrokeReach(Stroke(3, {{0.25f, 0.5f}, {0.5f, 0.5f}}, 5, 0, 1), pic, x0, y0, x1, y1));
  EXPECT_FLOAT_EQ(y0, 170 - 50 - 4.25f);

  // The arrow's head pads by 1 only, but its reach takes the head length.
  const AnnotationStroke arrow = Stroke(2, {{0.5f, 0.5f}, {0.25f, 0.5f}});
  const PaintShape a = PaintShapeOf(arrow, pic);
  PaintShapeBounds(a, x0, y0, x1, y1);
  EXPECT_FLOAT_EQ(x1, 310 + 1) << "flipped: the tip is on the right, padded by 1";
  EXPECT_FLOAT_EQ(a.tip.x, 310);
  ASSERT_TRUE(PaintStrokeReach(arrow, pic, x0, y0, x1, y1));
  EXPECT_FLOAT_EQ(y0, 170 - (2.5f * 2.5f + 3)) << "the head (held at 2.5 widths) beats halfWidth + 3";

  // A brush's reach is its raw points' box.
  ASSERT_TRUE(PaintStrokeReach(Stroke(0, {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 0.2f}}), pic, x0, y0, x1, y1));
  EXPECT_FLOAT_EQ(x0, 10 - 4.25f);
  EXPECT_FLOAT_EQ(x1, 410 + 4.25f);
  EXPECT_FALSE(PaintStrokeReach(Stroke(0, {}), pic, x0, y0, x1, y1));
  EXPECT_FALSE(PaintStrokeReach(Stroke(3, {{0.5f, 0.5f}}), pic, x0, y0, x1, y1));

  // A path without points leaves the box inverted.
  PaintShape empty;
  empty.kind = 1;
  PaintShapeBounds(empty, x0, y0, x1, y1);
  EXPECT_GT(x0, x1);
}

TEST(PaintStrokeOutline, DensifiedFigures) {
  const PaintPicture pic = Pic(10000, 100);
  // A 10,000 px segment is cut into at most 4096 steps.
  const std::vector<PaintPt> seg = PaintStrokeOutline(Stroke(0, {{0, 0}, {1, 0}}), pic, {}, 1);
  EXPECT_EQ(seg.size(), 4097u);
  // Steps below 0.5 are 0.5.
  const std::vector<PaintPt> fine = PaintStrokeOutline(Stroke(0, {{0, 0}, {0.0001f, 0}}), pic, {}, 0.01f);
  EXPECT_EQ(fine.size(), 3u);
  EXPECT_EQ(PaintStrokeOutline(Stroke(0, {{0.3f, 0.3f}}), pic, {}, 2).size(), 1u);
  // Circles: between 12 and 1024 points, the first not repeated.
  EXPECT_EQ(PaintStrokeOutline(Stroke(3, {{0.5f, 0.5f}, {0.5001f, 0.5f}}, 5, 0, 1), pic, {}, 2).size(), 12u);
  EXPECT_EQ(PaintStrokeOutline(Stroke(3, {{0, 0.5f}, {1, 0.5f}}, 5, 0, 1), pic, {}, 2).size(), 1024u);
  const std::vector<PaintPt> ring = PaintStrokeOutline(Stroke(3, {{0.5f, 0.0f}, {0.5f, 1.0f}}, 5, 0, 1), pic, {}, 2);
  EXPECT_EQ(ring.size(), 158u);  // ceil(2 pi 50 / 2)
  EXPECT_NEAR(ring[0].x, 5050, 1e-2);
  // A rectangle: closed, its four corners among the points.
  const std::vector<PaintPt> rect = PaintStrokeOutline(Stroke(3, {{0, 0}, {0.001f, 0.1f}}), Pic(1000, 1000), {}, 1);
  EXPECT_EQ(rect.size(), 1u + 1 + 100 + 1 + 100);
  EXPECT_FLOAT_EQ(rect.back().x, 0);
  EXPECT_FLOAT_EQ(rect.back().y, 0);
  // An arrow: shaft, then the head as a closed triangle.
  const std::vector<PaintPt> arrow = PaintStrokeOutline(Stroke(2, {{0.1f, 0.5f}, {0.9f, 0.5f}}), Pic(1000, 1000), {}, 2);
  ASSERT_GT(arrow.size(), 300u);
  EXPECT_FLOAT_EQ(arrow[0].x, 100);
}
