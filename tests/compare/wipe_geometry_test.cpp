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
