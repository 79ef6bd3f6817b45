// Pointer capture of the stroke being drawn: the smoothed brush curve in the
// 800-unit space, pen width factors, Shift straight segments and the
// constrained ends of arrows and squares.
#include <gtest/gtest.h>

#include <cmath>

#include "review/paint_capture.h"

namespace {

// A 1600 x 800 picture: one reference unit is two pixels across and down.
constexpr int kW = 1600, kH = 800;

std::vector<StrokePoint> Start(float x, float y) { return {{x, y, 1.0f}}; }

}  // namespace

TEST(PaintBrushCapture, WidthFactorsKeepThreeDecimalsBetweenATenthAndOne) {
  const struct {
    float in, out;
  } cases[] = {{-1.0f, 1.0f}, {NAN, 1.0f}, {INFINITY, 1.0f}, {0.0f, 0.1f},  {0.05f, 0.1f},
               {0.1f, 0.1f},  {0.12345f, 0.123f}, {0.6355f, 0.636f}, {0.9999f, 1.0f}, {1.0f, 1.0f}, {3.0f, 1.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(PaintWidthFactor(c.in), c.out) << c.in;
}

TEST(PaintBrushCapture, SecondSampleCommitsTheFirstPieceThroughMidpoints) {
  auto pts = Start(0.1f, 0.5f);
  PaintBrushCapture cap;
  // Sample one only goes on the end.
  EXPECT_EQ(PaintBrushCaptureAdd(pts, cap, 0.2f, 0.3f, 5.0f, kW, kH, -1.0f), 2u);
  EXPECT_FLOAT_EQ(pts[1].x, 0.2f);
  EXPECT_EQ(cap.heldCount, 2);
  // Sample two: first point, mid(first, one), curve to mid(one, two), two.
  const std::size_t n = PaintBrushCaptureAdd(pts, cap, 0.3f, 0.5f, 5.0f, kW, kH, -1.0f);
  ASSERT_GE(n, 4u);
  EXPECT_FLOAT_EQ(pts[0].x, 0.1f);
  EXPECT_NEAR(pts[1].x, 0.15f, 1e-6);
  EXPECT_NEAR(pts[1].y, 0.4f, 1e-6);
  EXPECT_NEAR(pts[n - 2].x, 0.25f, 1e-6) << "the curve ends at the samples' midpoint";
  EXPECT_NEAR(pts[n - 2].y, 0.4f, 1e-6);
  EXPECT_FLOAT_EQ(pts[n - 1].x, 0.3f);
  EXPECT_FLOAT_EQ(pts[n - 1].y, 0.5f);
  for (const auto& p : pts) EXPECT_EQ(p.w, 1.0f) << "no pressure, no factors";
  // Inside the curve the points bend towards sample one, above the chord.
  for (std::size_t i = 2; i + 2 < n; ++i) EXPECT_LT(pts[i].y, 0.4f) << i;
  EXPECT_EQ(cap.listSize, n);
}

TEST(PaintBrushCapture, StreamingKeepsOneRawSampleAtTheEndAndNoRepeats) {
  auto pts = Start(0.1f, 0.1f);
  PaintBrushCapture cap;
  for (int i = 1; i <= 40; ++i) {
    const float t = static_cast<float>(i) / 40.0f;
    PaintBrushCaptureAdd(pts, cap, 0.1f + 0.8f * t, 0.5f + 0.3f * std::sin(t * 6.0f), 5.0f, kW, kH, -1.0f);
    EXPECT_FLOAT_EQ(pts.back().x, 0.1f + 0.8f * t) << "the raw sample ends the stroke";
  }
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const float dx = (pts[i].x - pts[i - 1].x) * 800.0f, dy = (pts[i].y - pts[i - 1].y) * 400.0f;
    EXPECT_GT(dx * dx + dy * dy, 1e-6f) << "point " << i << " repeats its predecessor";
  }
}

TEST(PaintBrushCapture, PressureGivesFactorsAlongTheCurve) {
  auto pts = Start(0.1f, 0.5f);
  pts[0].w = 0.2f;
  PaintBrushCapture cap;
  PaintBrushCaptureAdd(pts, cap, 0.3f, 0.2f, 5.0f, kW, kH, 0.05f);
  EXPECT_FLOAT_EQ(pts.back().w, 0.1f);
  PaintBrushCaptureAdd(pts, cap, 0.5f, 0.5f, 5.0f, kW, kH, 0.9f);
  EXPECT_FLOAT_EQ(pts.back().w, 0.9f);
  // m1 averages the first two factors, the curve's end averages the last two.
  EXPECT_FLOAT_EQ(pts[1].w, 0.15f);
  EXPECT_FLOAT_EQ(pts[pts.size() - 2].w, 0.5f);
  for (const auto& p : pts) {
    EXPECT_GE(p.w, 0.1f);
    EXPECT_LE(p.w, 0.9f);
    EXPECT_FLOAT_EQ(p.w, std::round(p.w * 1000.0f) / 1000.0f);
  }
}

TEST(PaintBrushCapture, AChangedStrokeRestartsFromItsLastPoint) {
  auto pts = Start(0.1f, 0.1f);
  PaintBrushCapture cap;
  PaintBrushCaptureAdd(pts, cap, 0.2f, 0.2f, 5.0f, kW, kH, -1.0f);
  PaintBrushCaptureAdd(pts, cap, 0.3f, 0.1f, 5.0f, kW, kH, -1.0f);
  // An undo (or a received update) takes the stroke back to its first point.
  pts.resize(1);
  const std::size_t n = PaintBrushCaptureAdd(pts, cap, 0.5f, 0.5f, 5.0f, kW, kH, -1.0f);
  EXPECT_EQ(n, 2u) << "the sample is held beside the last point, nothing from before comes back";
  EXPECT_FLOAT_EQ(pts[1].x, 0.5f);
  EXPECT_EQ(cap.heldCount, 2);
  EXPECT_FLOAT_EQ(cap.held[0].x, 0.1f * 800.0f);
}

TEST(PaintBrushCapture, ShiftKeepsOneStraightSegmentFollowingThePointer) {
  auto pts = Start(0.1f, 0.1f);
  PaintBrushCapture cap;
  PaintBrushCaptureAdd(pts, cap, 0.2f, 0.2f, 5.0f, kW, kH, -1.0f);
  const std::size_t before = pts.size();
  EXPECT_EQ(PaintBrushStraightTo(pts, cap, 0.5f, 0.2f, -1.0f), before + 1);
  EXPECT_EQ(PaintBrushStraightTo(pts, cap, 0.6f, 0.4f, 0.5f), before + 1);
  EXPECT_EQ(PaintBrushStraightTo(pts, cap, 0.7f, 0.3f, -1.0f), before + 1);
  EXPECT_FLOAT_EQ(pts.back().x, 0.7f);
  EXPECT_FLOAT_EQ(pts.back().y, 0.3f);
  EXPECT_FLOAT_EQ(pts[before - 1].x, 0.2f) << "the segment starts where Shift was pressed";
  // Releasing Shift: the next sample restarts from the segment's end.
  PaintBrushCaptureAdd(pts, cap, 0.8f, 0.3f, 5.0f, kW, kH, -1.0f);
  EXPECT_EQ(pts.size(), before + 2);
  EXPECT_FLOAT_EQ(pts[before].x, 0.7f);
  EXPECT_FLOAT_EQ(cap.held[0].x, 0.7f * 800.0f);
}

TEST(PaintShiftedEnd, SquaresAndFortyFiveDegreeArrows) {
  // Pixel offsets from a first point on a 1000 x 500 picture.
  constexpr int W = 1000, H = 500;
  const PaintPt first{0.5f, 0.5f};
  const struct {
    const char* name;
    int type;
    bool circle, shift;
    float dx, dy;        // pointer offset in pixels
    float ex, ey;        // expected end offset in pixels
  } cases[] = {
      {"rectangle 30 right 10 up", 3, false, true, 30, -10, 30, -30},
      {"rectangle left and down", 3, false, true, -5, 20, -20, 20},
      {"rectangle zero counts as positive", 3, false, true, 0, -12, 12, -12},
      {"rectangle without shift", 3, false, false, 30, -10, 30, -10},
      {"circle keeps the pointer", 3, true, true, 30, -10, 30, -10},
      {"arrow 30 right 10 up snaps flat", 2, false, true, 30, -10, std::sqrt(1000.0f), 0},
      {"arrow near the diagonal", 2, false, true, 20, 18, std::sqrt(724.0f / 2.0f), std::sqrt(724.0f / 2.0f)},
      {"arrow straight up", 2, false, true, 3, -40, 0, -std::sqrt(1609.0f)},
      {"arrow of no length", 2, false, true, 0, 0, 0, 0},
      {"brush keeps the pointer", 0, false, true, 30, -10, 30, -10},
  };
  for (const auto& c : cases) {
    const PaintPt pointer{first.x + c.dx / W, first.y + c.dy / H};
    const PaintPt end = PaintShiftedEnd(c.type, c.circle, c.shift, first, pointer, W, H);
    EXPECT_NEAR((end.x - first.x) * W, c.ex, 1e-3) << c.name;
    EXPECT_NEAR((end.y - first.y) * H, c.ey, 1e-3) << c.name;
  }
  const PaintPt pointer{0.7f, 0.1f};
  const PaintPt end = PaintShiftedEnd(3, false, true, first, pointer, 0, 500);
  EXPECT_TRUE(end.x == pointer.x && end.y == pointer.y) << "no picture size, no constraint";
}
