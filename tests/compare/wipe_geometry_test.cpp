#include "compare/wipe_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Track B shows where the shader's t passes the wipe position.
bool ShowsB(float s, float t, float swipe, float angle) {
  const float a = angle * 0.017453292f;
  const float dx = std::cos(a), dy = std::sin(a);
  const float pmin = std::min(0.0f, dx) + std::min(0.0f, dy);
  const float pmax = std::max(0.0f, dx) + std::max(0.0f, dy);
  return (s * dx + t * dy - pmin) / std::max(0.0001f, pmax - pmin) > swipe;
}

TEST(WipeGeometry, LineCrossesThePictureWhereTheShaderSplitsIt) {
  struct Case {
    float swipe, angle;
  } cases[] = {{0.5f, 0.0f}, {0.25f, 0.0f}, {0.5f, 90.0f}, {0.3f, 45.0f}, {0.7f, 30.0f}, {0.5f, 180.0f}, {0.6f, -60.0f}};
  for (const Case& c : cases) {
    const WipeSegment seg = WipeLineInImage(c.swipe, c.angle);
    ASSERT_GT(std::hypot(seg.b.x - seg.a.x, seg.b.y - seg.a.y), 0.1f) << c.swipe << " " << c.angle;
    for (const WipePoint& end : {seg.a, seg.b}) {
      // On the picture's edge.
      const bool on_edge = std::fabs(end.x) < 1e-4f || std::fabs(end.x - 1) < 1e-4f || std::fabs(end.y) < 1e-4f ||
                           std::fabs(end.y - 1) < 1e-4f;
      EXPECT_TRUE(on_edge) << end.x << "," << end.y;
    }
    // Either side of the middle of the line lies on either side of the split.
    const float mx = 0.5f * (seg.a.x + seg.b.x), my = 0.5f * (seg.a.y + seg.b.y);
    const float a = c.angle * 0.017453292f;
    const float e = 0.01f;
    EXPECT_FALSE(ShowsB(mx - e * std::cos(a), my - e * std::sin(a), c.swipe, c.angle)) << c.angle;
    EXPECT_TRUE(ShowsB(mx + e * std::cos(a), my + e * std::sin(a), c.swipe, c.angle)) << c.angle;
  }
}

TEST(WipeGeometry, ScreenMappingUndoesFlipsAndRotation) {
  // The image point (0.25, 0) on a 200 x 100 picture at (10, 20).
  struct Case {
    bool fh, fv;
    int rot;
    float x, y;
  } cases[] = {
      {false, false, 0, 60, 20},   {true, false, 0, 160, 20},  {false, true, 0, 60, 120},
      {false, false, 1, 210, 45},  {false, false, 2, 160, 120}, {false, false, 3, 10, 95},
      {true, true, 2, 60, 20},     {false, false, 5, 210, 45},
  };
  for (const Case& c : cases) {
    const WipePoint p = WipeImageToScreen(0.25f, 0.0f, {10, 20, 200, 100, c.fh, c.fv, c.rot});
    EXPECT_FLOAT_EQ(p.x, c.x) << c.fh << c.fv << c.rot;
    EXPECT_FLOAT_EQ(p.y, c.y) << c.fh << c.fv << c.rot;
  }
}

TEST(WipeGeometry, CornerLinesCollapseToOnePoint) {
  // At position 0 with a 45 degree angle the line only touches (0, 0).
  const WipeSegment seg = WipeLineInImage(0.0f, 45.0f);
  EXPECT_NEAR(seg.a.x, 0.0f, 1e-4f);
  EXPECT_NEAR(seg.a.y, 0.0f, 1e-4f);
  EXPECT_NEAR(seg.b.x, seg.a.x, 1e-4f);
  EXPECT_NEAR(seg.b.y, seg.a.y, 1e-4f);
  // A line through two corners keeps the two corners as its ends.
  const WipeSegment diag = WipeLineInImage(0.5f, 45.0f);
  EXPECT_NEAR(std::hypot(diag.b.x - diag.a.x, diag.b.y - diag.a.y), std::sqrt(2.0f), 1e-4f);
}

TEST(WipeGeometry, PivotIsKeptOnlyForItsOwnWipe) {
  const WipePicture pic{0, 0, 100, 100, false, false, 0};
  WipePivot kept{true, 0.5f, 0.2f, 0.5f, 0.0f};
  WipePoint p = WipePivotFor(kept, 0.5f, 0.0f, pic);
  EXPECT_FLOAT_EQ(p.x, 50.0f);
  EXPECT_FLOAT_EQ(p.y, 20.0f);
  // Another position: the middle of the line.
  p = WipePivotFor(kept, 0.25f, 0.0f, pic);
  EXPECT_FLOAT_EQ(p.x, 25.0f);
  EXPECT_FLOAT_EQ(p.y, 50.0f);
  kept.valid = false;
  p = WipePivotFor(kept, 0.5f, 0.0f, pic);
  EXPECT_FLOAT_EQ(p.y, 50.0f);
  // WipePivotNow reads the shared records and takes the size it is given.
  g_ab_swipe = 0.5f;
  g_ab_angle = 0.0f;
  g_wipe_pivot = WipePivot{};
  p = WipePivotNow(10, 10, 200, 50, pic);
  EXPECT_FLOAT_EQ(p.x, 110.0f);
  EXPECT_FLOAT_EQ(p.y, 35.0f);
}

}  // namespace

namespace {

void ResetWipe(float swipe, float angle) {
  g_ab_swipe = swipe;
  g_ab_angle = angle;
  g_wipe_pivot = WipePivot();
  g_wipe_rotation = WipeRotation();
}

TEST(WipeInteraction, DoubleClicksCycleThePresetAnglesAboutThePivot) {
  const WipePicture pic{10, 20, 400, 200, false, false, 0};
  EXPECT_EQ(NextWipePresetAngle(0.5f), 90.0f);
  EXPECT_EQ(NextWipePresetAngle(89.2f), 45.0f);
  EXPECT_EQ(NextWipePresetAngle(45.0f), 135.0f);
  EXPECT_EQ(NextWipePresetAngle(135.0f), 0.0f);
  EXPECT_EQ(NextWipePresetAngle(30.0f), 0.0f);
  // The pivot at the centre: every preset keeps the line through it.
  ResetWipe(0.5f, 0.0f);
  const float expect_angles[] = {90.0f, 45.0f, 135.0f, 0.0f};
  for (float a : expect_angles) {
    WipeDoubleClickAt(pic);
    EXPECT_EQ(g_ab_angle, a);
    EXPECT_NEAR(g_ab_swipe, 0.5f, 1e-5) << a;
    EXPECT_EQ(g_ab_direction, a == 90.0f ? 1 : 0);
  }
  // An off-centre line: the pivot (its middle) stays on the line at 90°.
  ResetWipe(0.25f, 0.0f);
  WipeDoubleClickAt(pic);
  EXPECT_EQ(g_ab_angle, 90.0f);
  EXPECT_NEAR(g_ab_swipe, 0.5f, 1e-5);  // the pivot (0.25, 0.5) lies at t 0.5 across
  EXPECT_NEAR(g_wipe_pivot.u, 0.25f, 1e-5);
  EXPECT_NEAR(g_wipe_pivot.v, 0.5f, 1e-5);
}

TEST(WipeInteraction, ADragKeepsTheLineUnderThePointerWhateverTheViewsOrientation) {
  struct Case {
    bool fh, fv;
    int rot;
  } cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 1}, {true, false, 1}, {false, false, 2}, {true, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fh) + std::to_string(c.fv) + std::to_string(c.rot));
    const WipePicture pic{100, 50, 300, 200, c.fh, c.fv, c.rot};
    for (float angle : {0.0f, 30.0f, 90.0f, 200.0f}) {
      ResetWipe(0.4f, angle);
      const WipeSegment line = WipeLineOnScreen(g_ab_swipe, g_ab_angle, pic);
      const float px = 0.5f * (line.a.x + line.b.x) + 3.0f, py = 0.5f * (line.a.y + line.b.y);
      const WipeDrag d = BeginWipeDrag(px, py, pic);
      // The line moves with the pointer: the new line passes the pointer's
      // new place at the same offset it had at the press.
      const float qx = px + 40.0f, qy = py + 25.0f;
      const float pos = WipeDragPosition(d, qx, qy, angle, pic);
      EXPECT_NEAR(pos - WipeTAtScreen(qx, qy, angle, pic), 0.4f - WipeTAtScreen(px, py, angle, pic), 1e-4) << angle;
      MoveWipeTo(pos, pic);
      EXPECT_EQ(g_ab_swipe, pos);
      // The pivot sits on the new line and is kept for it.
      EXPECT_TRUE(g_wipe_pivot.valid);
      EXPECT_EQ(g_wipe_pivot.swipe, pos);
      EXPECT_NEAR(WipeTOfImagePoint(g_wipe_pivot.u, g_wipe_pivot.v, angle), pos, 1e-3) << angle;
      // Far past an edge the position stops at 0 or 1.
      const float far = WipeDragPosition(d, px + 5000.0f, py + 5000.0f, angle, pic);
      EXPECT_TRUE(far == 0.0f || far == 1.0f) << far;
    }
  }
}

TEST(WipeInteraction, ATurnFollowsThePointerAboutThePivotAndWaitsNearIt) {
  struct Case {
    bool fh, fv;
    int rot;
  } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fh) + std::to_string(c.fv) + std::to_string(c.rot));
    const WipePicture pic{0, 0, 400, 400, c.fh, c.fv, c.rot};
    ResetWipe(0.5f, 0.0f);
    const WipePoint pivot = WipePivotNow(0, 0, 400, 400, pic);
    // Too close to the pivot gives no direction yet.
    EXPECT_FALSE(BeginWipeRotationAt(pivot.x, pivot.y, pivot.x + 5, pivot.y, pic, 1.0f));
    StepWipeRotationAt(pivot.x + 5, pivot.y + 2, pic, 1.0f);
    EXPECT_FALSE(g_wipe_rotation.has_start);
    EXPECT_EQ(g_ab_angle, 0.0f) << "no jump while inside the disc";
    // Leaving the disc records the start; a quarter turn of the pointer then
    // turns the line's on-screen direction by a quarter.
    StepWipeRotationAt(pivot.x + 100, pivot.y, pic, 1.0f);
    ASSERT_TRUE(g_wipe_rotation.has_start);
    const float before = WipeScreenAngle(g_ab_angle, pic);
    StepWipeRotationAt(pivot.x, pivot.y + 100, pic, 1.0f);
    float turned = WipeScreenAngle(g_ab_angle, pic) - before;
    while (turned < 0) turned += 360.0f;
    EXPECT_NEAR(turned, 90.0f, 0.05f);
    EXPECT_GE(g_ab_angle, 0.0f);
    EXPECT_LT(g_ab_angle, 360.0f);
    // The line still passes through the pivot.
    const WipePoint q = WipeScreenToImage(pivot.x, pivot.y, pic);
    EXPECT_NEAR(WipeTOfImagePoint(q.x, q.y, g_ab_angle), g_ab_swipe, 1e-4);
  }
  // A picture of one pixel turns nothing.
  ResetWipe(0.5f, 10.0f);
  BeginWipeRotationAt(0, 0, 50, 0, {0, 0, 1, 1, false, false, 0}, 1.0f);
  StepWipeRotationAt(0, 50, {0, 0, 1, 1, false, false, 0}, 1.0f);
  EXPECT_EQ(g_ab_angle, 10.0f);
}

TEST(WipeInteraction, ScreenPointsGoBackToTheImagePointsTheyCameFrom) {
  for (int rot = 0; rot < 4; ++rot)
    for (int flips = 0; flips < 4; ++flips) {
      const WipePicture pic{10, 20, 200, 100, (flips & 1) != 0, (flips & 2) != 0, rot};
      const WipePoint s = WipeImageToScreen(0.2f, 0.7f, pic);
      const WipePoint back = WipeScreenToImage(s.x, s.y, pic);
      EXPECT_NEAR(back.x, 0.2f, 1e-5) << rot << flips;
      EXPECT_NEAR(back.y, 0.7f, 1e-5) << rot << flips;
    }
}

}  // namespace
