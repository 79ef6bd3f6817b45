// The curves editor's point rules: where a click adds a point, the 16-point
// record refusing a seventeenth, removal keeping the end points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/grading/curves_editor.h"
#include "color/tone_curves.h"
#include "media/frame_data.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

TEST(CurvesEditor, ClicksAddPointsOnlyWhereThereIsRoom) {
  struct Case {
    float x, y;
    CurveAdd want;
    int index;
  };
  const Case cases[] = {
      {0.5f, 0.6f, CurveAdd::Added, 1},       {0.005f, 0.5f, CurveAdd::OutOfRange, -1},
      {0.995f, 0.5f, CurveAdd::OutOfRange, -1}, {0.505f, 0.2f, CurveAdd::TooClose, -1},
      {0.25f, 1.7f, CurveAdd::Added, 1},      {0.75f, -1.0f, CurveAdd::Added, 3},
  };
  // One curve is used for all cases, so their order matters. It starts with its two end points;
  // 0.505 is too close only because 0.5 was added first, and 0.75 lands at index 3 because 0.25
  // and 0.5 are already there.
  ToneCurve c;
  for (const Case& k : cases) {
    // Reset for each case, since a refused click has to leave it at -1.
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
  // Fourteen points spaced 1/15 apart plus the two end points fill the sixteen slots.
  for (int i = 1; i <= 14; ++i) ASSERT_EQ(CurveAddPoint(c, i / 15.0f, 0.5f, nullptr), CurveAdd::Added) << i;
  ASSERT_EQ(c.count, 16);
  const ToneCurve before = c;
  // 1/30 lies midway between the end point at 0 and the point at 1/15, about 0.033 from each.
  // There is room for it, so only the full record can be the reason for the refusal.
  EXPECT_EQ(CurveAddPoint(c, 1 / 30.0f, 0.5f, nullptr), CurveAdd::Full);
  EXPECT_EQ(c.count, 16);
  // Compares the whole record byte by byte, so a refused click may not disturb any slot.
  EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0);
  EXPECT_NE(std::string(kCurvesFullHint), std::string(kCurvesHint));
}

TEST(CurvesEditor, RemovalKeepsTheEndPointsAndZeroesTheFreedSlot) {
  ToneCurve c;
  CurveAddPoint(c, 0.3f, 0.4f, nullptr);
  CurveAddPoint(c, 0.6f, 0.7f, nullptr);
  EXPECT_FALSE(CurveRemovePoint(c, 0));
  EXPECT_FALSE(CurveRemovePoint(c, 3));
  // The points after the removed one move down: 0.6 goes to index 1 and the end point to index 2.
  // Slot 3 is then unused and must be zero, so that no old point stays in the record.
  EXPECT_TRUE(CurveRemovePoint(c, 1));
  ASSERT_EQ(c.count, 3);
  EXPECT_FLOAT_EQ(c.points[1].x, 0.6f);
  EXPECT_EQ(c.points[3].x, 0.0f);
  EXPECT_EQ(c.points[3].y, 0.0f);
  EXPECT_TRUE(CurveRemovePoint(c, 1));
  // Only the two end points are left, which is the straight line again.
  EXPECT_TRUE(ToneCurveIsIdentity(c));
}

TEST(CurvesEditor, TheNearestPointWithinReachWins) {
  ToneCurve c;
  CurveAddPoint(c, 0.5f, 0.5f, nullptr);
  // The reach is given for each axis. A click 0.01 away from the point hits it, while 0.05 in the
  // next line is beyond the 0.02 allowed.
  EXPECT_EQ(CurveNearestPoint(c, 0.51f, 0.5f, 0.02f, 0.02f), 1);
  EXPECT_EQ(CurveNearestPoint(c, 0.55f, 0.5f, 0.02f, 0.02f), -1);
  EXPECT_EQ(CurveNearestPoint(c, 0.01f, 0.0f, 0.02f, 0.02f), 0);
  EXPECT_EQ(CurvesAxisText(0.0f).substr(0, 13), "ACEScct 0.000");
}

}  // namespace

namespace {

// A float RGBA frame whose left half is one colour and right half another.
FrameData TwoPatchFrame(int w, int h, const float left[3], const float right[3]) {
  FrameData f;
  f.width = w;
  f.height = h;
  f.gl_type = GlType::kFloat;
  // Four floats for each pixel, with no padding between rows; the index below relies on that.
  // Widening to size_t first keeps the product out of int range limits.
  f.pixels = std::make_shared<PixelBuffer>(size_t(w) * h * 4 * sizeof(float));
  f.byte_count = f.pixels->size();
  float* p = reinterpret_cast<float*>(f.pixels->data());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float* c = x < w / 2 ? left : right;
      float* q = p + (size_t(y) * w + x) * 4;
      q[0] = c[0];
      q[1] = c[1];
      q[2] = c[2];
      q[3] = 1.0f;
    }
  f.state = FrameData::kComplete;
  return f;
}

// The bin a linear value falls in: its ACEScct position times the 128 bins, rounded down. For
// example 0.18 lies at about 0.4136, or 52.9, and so in bin 52.
int BinOf(float linear) { return int(std::floor(LinToAcesCct(linear) * 128.0f)); }

}  // namespace

TEST(CurvesHistogram, CountsWhatReachesTheCurvesOnTheAcesCctAxis) {
  GradingParams g;
  g.input_space = 0;  // the stored values are the working values
  // Red and blue are equal in the bright patch and green differs, so the lists can be told apart:
  // 0 is the master, 1 red and 2 green.
  const float dark[3] = {0.02f, 0.02f, 0.02f}, bright[3] = {0.5f, 0.1f, 0.5f};
  FrameData f = TwoPatchFrame(240, 120, dark, bright);
  CurvesHistogram h = MeasureCurvesHistogramOf(&f, g, nullptr);
  ASSERT_EQ(h.bins, 128);
  // 240 x 120 needs a step of 2 for about 14,400 samples.
  EXPECT_EQ(h.samples, 120 * 60);
  // Half of the 120 x 60 samples fall on each patch, which makes 3600.
  const int half = 60 * 60;
  EXPECT_EQ(h.lists[1][BinOf(0.02f)], float(half));
  EXPECT_EQ(h.lists[1][BinOf(0.5f)], float(half));
  EXPECT_EQ(h.lists[2][BinOf(0.1f)], float(half));
  EXPECT_EQ(h.lists[0][BinOf(0.5f)], float(2 * half)) << "the master list counts red and blue there";
  // Exposure +1 runs before the curves: every bar moves up by 1/17.52.
  g.exposure = 1.0f;
  h = MeasureCurvesHistogramOf(&f, g, nullptr);
  // One stop doubles 0.5 to 1.0. That is about 7.3 bins further along, so the old bin must now be
  // empty.
  EXPECT_EQ(h.lists[1][BinOf(1.0f)], float(half));
  EXPECT_EQ(h.lists[1][BinOf(0.5f)], 0.0f);
  // The curves themselves do not move what reaches them.
  g.exposure = 0.0f;
  g.curves.curves[0].count = 3;
  g.curves.curves[0].points[1] = {0.5f, 0.9f};
  g.curves.curves[0].points[2] = {1.0f, 1.0f};
  h = MeasureCurvesHistogramOf(&f, g, nullptr);
  EXPECT_EQ(h.lists[1][BinOf(0.5f)], float(half));
}

TEST(CurvesHistogram, LeavesOutOfRangeValuesAndEmptyFrames) {
  GradingParams g;
  g.input_space = 0;
  // 300 lies at about 1.02 on the ACEScct axis, just past its end, and -0.5 is below it. Only blue
  // of this patch can be counted.
  const float over[3] = {300.0f, -0.5f, 0.18f}, grey[3] = {0.18f, 0.18f, 0.18f};
  FrameData f = TwoPatchFrame(120, 120, over, grey);
  const CurvesHistogram h = MeasureCurvesHistogramOf(&f, g, nullptr);
  float master = 0;
  for (float v : h.lists[0]) master += v;
  // Over 1 on the log branch and below 0 count nowhere; the rest does.
  EXPECT_EQ(h.samples, 120 * 120);
  // The left half adds one channel and the right half three: 7200 + 21600 = 28800.
  EXPECT_EQ(master, float(60 * 120 * 1 + 60 * 120 * 3));
  // Red counts only in the grey half, so its list has bars of 7200 and otherwise zeros.
  for (float v : h.lists[1]) EXPECT_TRUE(v == 0.0f || v == float(60 * 120));

  FrameData empty;
  FrameData gpu = TwoPatchFrame(8, 8, grey, grey);
  // The tag alone is enough for the frame to be skipped, although it still carries pixels here.
  gpu.gpu_tag = 1;
  for (const FrameData* frame : std::vector<const FrameData*>{nullptr, &empty, &gpu}) {
    const CurvesHistogram none = MeasureCurvesHistogramOf(frame, g, nullptr);
    // No bins at all means nothing was measured, which differs from a histogram whose bars are all
    // zero.
    EXPECT_EQ(none.bins, 0);
    EXPECT_EQ(none.samples, 0);
  }
}

namespace {

// Relative luminance of a packed colour with red in the lowest byte. Each channel is decoded from
// sRGB to linear before it is weighted, and the alpha byte is ignored.
double Luminance(std::uint32_t packed) {
  auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin((packed & 0xFF) / 255.0) + 0.7152 * lin(((packed >> 8) & 0xFF) / 255.0) +
         0.0722 * lin(((packed >> 16) & 0xFF) / 255.0);
}

}  // namespace

// The master curve stands out from the graph's canvas in every palette
// (the contrast a line of text needs).
TEST(CurvesEditor, TheMasterCurveStandsOutInEveryPalette) {
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    const double line = Luminance(kThemeTokens[p][static_cast<int>(CurveLineRole(0))]);
    const double canvas = Luminance(kThemeTokens[p][static_cast<int>(ThemeRole::curve_canvas_bg)]);
    // The contrast ratio of the lighter to the darker colour, each raised by 0.05. It runs from 1
    // for equal colours to 21 for black and white, and taking max and min makes it work for light
    // and dark palettes alike.
    EXPECT_GE((std::max(line, canvas) + 0.05) / (std::min(line, canvas) + 0.05), 4.5);
  }
}
