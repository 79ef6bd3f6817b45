// The curves editor's point rules: where a click adds a point, the 16-point
// record refusing a seventeenth, removal keeping the end points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/curves_editor.h"

namespace {

// Drives the functions that add, remove and pick points directly on a ToneCurve. A default curve
// already holds two end points, so the first interior point lands at index 1 and three additions
// make a count of 5. Points stay sorted by x, which is why an insertion or a removal shifts the
// indices behind it.
TEST(CurvesEditor, ClicksAddPointsOnlyWhereThereIsRoom) {
  struct Case {
    float x, y;
    CurveAdd want;
    int index;
  };
  // The rows share one curve, so their order matters: 0.505 is too close to the 0.5 added by the
  // first row, and 0.75 lands at 3 behind the first end point, 0.25 and 0.5.
  const Case cases[] = {
      {0.5f, 0.6f, CurveAdd::Added, 1},       {0.005f, 0.5f, CurveAdd::OutOfRange, -1},
      {0.995f, 0.5f, CurveAdd::OutOfRange, -1}, {0.505f, 0.2f, CurveAdd::TooClose, -1},
      {0.25f, 1.7f, CurveAdd::Added, 1},      {0.75f, -1.0f, CurveAdd::Added, 3},
  };
  ToneCurve c;
  for (const Case& k : cases) {
    int at = -1;
    EXPECT_EQ(CurveAddPoint(c, k.x, k.y, &at), k.want) << k.x;
    EXPECT_EQ(at, k.index) << k.x;
  }
  ASSERT_EQ(c.count, 5);
  EXPECT_FLOAT_EQ(c.points[1].y, 1.0f);  // y limited to 0..1
  EXPECT_FLOAT_EQ(c.points[3].y, 0.0f);
  for (int i = 1; i < c.count; ++i) EXPECT_LT(c.points[i - 1].x, c.points[i].x);
}

TEST(CurvesEditor, ASeventeenthPointIsRefusedAndTheCurveKeepsSixteen) {
  ToneCurve c;
  // Fourteen interior points and the two ends make sixteen.
  for (int i = 1; i <= 14; ++i) ASSERT_EQ(CurveAddPoint(c, i / 15.0f, 0.5f, nullptr), CurveAdd::Added) << i;
  ASSERT_EQ(c.count, 16);
  const ToneCurve before = c;
  EXPECT_EQ(CurveAddPoint(c, 1 / 30.0f, 0.5f, nullptr), CurveAdd::Full);
  EXPECT_EQ(c.count, 16);
  EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0);
  EXPECT_NE(std::string(kCurvesFullHint), std::string(kCurvesHint));
}

TEST(CurvesEditor, RemovalKeepsTheEndPointsAndZeroesTheFreedSlot) {
  ToneCurve c;
  CurveAddPoint(c, 0.3f, 0.4f, nullptr);
  CurveAddPoint(c, 0.6f, 0.7f, nullptr);
  EXPECT_FALSE(CurveRemovePoint(c, 0));
  EXPECT_FALSE(CurveRemovePoint(c, 3));
  EXPECT_TRUE(CurveRemovePoint(c, 1));
  ASSERT_EQ(c.count, 3);
  EXPECT_FLOAT_EQ(c.points[1].x, 0.6f);
  EXPECT_EQ(c.points[3].x, 0.0f);
  EXPECT_EQ(c.points[3].y, 0.0f);
  // The point at 0.6 has moved down to index 1, so the same index now removes it and leaves the
  // two ends.
  EXPECT_TRUE(CurveRemovePoint(c, 1));
  EXPECT_TRUE(ToneCurveIsIdentity(c));
}

TEST(CurvesEditor, TheNearestPointWithinReachWins) {
  ToneCurve c;
  CurveAddPoint(c, 0.5f, 0.5f, nullptr);
  EXPECT_EQ(CurveNearestPoint(c, 0.51f, 0.5f, 0.02f, 0.02f), 1);
  EXPECT_EQ(CurveNearestPoint(c, 0.55f, 0.5f, 0.02f, 0.02f), -1);
  EXPECT_EQ(CurveNearestPoint(c, 0.01f, 0.0f, 0.02f, 0.02f), 0);
  EXPECT_EQ(CurvesAxisText(0.0f).substr(0, 13), "ACEScct 0.000");
}

}  // namespace
