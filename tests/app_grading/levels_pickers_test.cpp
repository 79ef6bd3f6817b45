// Levels pickers and Auto levels: the values they set, their refusals, and
// that Auto inverts through the same path the screen uses.
#include <gtest/gtest.h>

#include <cmath>

#include "app/grading/levels_pickers.h"
#include "color/cube_lut.h"

namespace {

GradingParams Linear() {
  GradingParams g;
  g.input_space = 0;  // linear ACEScg: the sample is the working value
  g.display_space = 0;
  return g;
}

const ColorEdit* EditOf(const LevelsResult& r, ColorField f) {
  for (const ColorEdit& e : r.edits)
    if (e.field == f) return &e;
  return nullptr;
}

TEST(LevelsPickers, BlackAndWhiteTakeTheLumaAndStopShortOfEachOther) {
  struct Case {
    int picker;
    float sample, in_black, in_white;
    ColorField field;
    float want;
    const char* notice;
  };
  const Case cases[] = {
      {0, 0.25f, 0.0f, 1.0f, ColorField::InBlack, 0.25f, "Black picker: Input Black 0.250"},
      {0, 0.9f, 0.0f, 0.6f, ColorField::InBlack, 0.599f, "Black picker: Input Black 0.599"},
      {2, 0.5f, 0.0f, 1.0f, ColorField::InWhite, 0.5f, "White picker: Input White 0.500"},
      {2, 0.1f, 0.4f, 1.0f, ColorField::InWhite, 0.401f, "White picker: Input White 0.401"},
      {2, 3.0f, 0.0f, 1.0f, ColorField::InWhite, 1.0f, "White picker: Input White 1.000"},
  };
  for (const Case& c : cases) {
    GradingParams g = Linear();
    g.in_black = c.in_black;
    g.in_white = c.in_white;
    const LevelsResult r = LevelsPickerResult(c.picker, {c.sample, c.sample, c.sample}, g);
    ASSERT_TRUE(r.ok);
    const ColorEdit* e = EditOf(r, c.field);
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->value, c.want, 1e-5) << c.notice;
    EXPECT_EQ(r.notice, c.notice);
    EXPECT_EQ(r.stage_on, 4);
  }
}

TEST(LevelsPickers, GreyMakesThePixelNeutralOrRefuses) {
  GradingParams g = Linear();
  LevelsResult r = LevelsPickerResult(1, {0.4f, 0.2f, 0.1f}, g);
  ASSERT_TRUE(r.ok);
  const float y = 0.2126f * 0.4f + 0.7152f * 0.2f + 0.0722f * 0.1f;
  EXPECT_NEAR(EditOf(r, ColorField::GainR)->value, y / 0.4f, 1e-5);
  EXPECT_NEAR(EditOf(r, ColorField::GainG)->value, y / 0.2f, 1e-5);
  EXPECT_NEAR(EditOf(r, ColorField::GainB)->value, y / 0.1f, 1e-5);
  EXPECT_EQ(r.stage_on, 2);
  // A gain above 10 stops at 10.
  r = LevelsPickerResult(1, {0.9f, 0.9f, 0.001f}, g);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(EditOf(r, ColorField::GainB)->value, 10.0f);
  // A zero channel: nothing changes.
  r = LevelsPickerResult(1, {0.5f, 0.0f, 0.5f}, g);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.edits.empty());
  EXPECT_EQ(r.notice, "Gray picker: that pixel has a black or negative channel, no gain makes it neutral");
  EXPECT_FALSE(LevelsPickerResult(3, {0.5f, 0.5f, 0.5f}, g).ok);
}

TEST(LevelsAuto, StretchesBetweenTheDarkestAndBrightestThousandth) {
  GradingParams g = Linear();
  LevelsScreenPath path;
  std::vector<uint32_t> h(100, 0);
  h[20] = 500;  // screen 0.20..0.21
  h[70] = 500;  // screen 0.70..0.71
  LevelsResult r = LevelsAutoResult(h, g, path);
  ASSERT_TRUE(r.ok) << r.notice;
  EXPECT_NEAR(EditOf(r, ColorField::InBlack)->value, 0.20f, 1e-4);
  EXPECT_NEAR(EditOf(r, ColorField::InWhite)->value, 0.71f, 1e-4);
  EXPECT_EQ(r.notice, "Auto: Input Black 0.200, Input White 0.710");

  std::vector<uint32_t> one(1, 100), empty(100, 0), narrow(100, 0);
  narrow[50] = 100;  // 0.50..0.51: 0.01 apart, too little to stretch
  for (const auto& bad : {one, empty, narrow}) {
    const LevelsResult x = LevelsAutoResult(bad, g, path);
    EXPECT_FALSE(x.ok);
    EXPECT_EQ(x.notice, "Auto: the picture has one level, nothing to stretch");
  }
  // The brightest bin at the top of the screen: Input White 1.
  std::vector<uint32_t> top(100, 0);
  top[30] = 10;
  top[99] = 10;
  r = LevelsAutoResult(top, g, path);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(EditOf(r, ColorField::InWhite)->value, 1.0f);
}

TEST(LevelsAuto, InvertsThroughTheCdlAndTheViewLutOnScreen) {
  GradingParams g = Linear();
  CdlLogic::Cdl cdl;
  cdl.slope[0] = cdl.slope[1] = cdl.slope[2] = 1.3;
  cdl.offset[0] = cdl.offset[1] = cdl.offset[2] = 0.02;
  CubeLut lut;  // a 2-point LUT that scales by 0.8
  lut.size = 2;
  lut.values.clear();
  for (int b = 0; b < 2; ++b)
    for (int gg = 0; gg < 2; ++gg)
      for (int r = 0; r < 2; ++r) {
        lut.values.push_back(0.8f * r);
        lut.values.push_back(0.8f * gg);
        lut.values.push_back(0.8f * b);
      }
  ASSERT_TRUE(lut.Valid());
  LevelsScreenPath plain, with;
  with.cdl = &cdl;
  with.view_lut = &lut;
  for (float t : {0.1f, 0.3f, 0.5f}) {
    const float v = LevelsInvert(t, g, with);
    EXPECT_NEAR(LevelsScreenLuma(v, g, with), t, 1e-4) << t;
    EXPECT_GT(std::abs(v - LevelsInvert(t, g, plain)), 0.005f) << "the CDL and LUT must count";
  }
  // An OCIO view without a processor twin cannot be inverted: Auto says so.
  LevelsScreenPath ocio;
  ocio.ocio_view = true;
  std::vector<uint32_t> h(100, 0);
  h[20] = h[70] = 500;
  const LevelsResult r = LevelsAutoResult(h, g, ocio);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.edits.empty());
  EXPECT_EQ(r.notice, LevelsPathWhy(ocio));
  EXPECT_FALSE(r.notice.empty());
}

}  // namespace

// The measured screen histogram moved back to the levels' input: where the
// counts land, that none is lost, and the empty cases.
TEST(LevelsInputHistogram, MovesScreenBinsBackThroughTheLevels) {
  struct Case {
    const char* name;
    float in_white;
    std::vector<uint32_t> measured;
    int m;
    std::vector<int> peaks;  // input bins that must hold most of the count
  };
  const Case cases[] = {
      {"neutral levels: the same bins", 1.0f, {0, 0, 40, 0, 0, 60, 0, 0}, 8, {2, 5}},
      // Input White 0.5 doubles: screen 0.25..0.375 comes from 0.125..0.1875.
      {"input white 0.5 halves the levels", 0.5f, {0, 0, 40, 0, 0, 0, 60, 0}, 8, {1, 3}},
      {"a coarser output", 1.0f, {0, 0, 40, 0, 0, 60, 0, 0}, 4, {1, 2}},
  };
  for (const Case& c : cases) {
    GradingParams g = Linear();
    g.in_white = c.in_white;
    const std::vector<float> out = LevelsInputHistogram(c.measured, g, LevelsScreenPath{}, c.m);
    ASSERT_EQ(out.size(), size_t(c.m)) << c.name;
    float sum_in = 0, sum_out = 0;
    for (uint32_t v : c.measured) sum_in += float(v);
    for (float v : out) sum_out += v;
    EXPECT_NEAR(sum_out, sum_in, 1e-2) << c.name << ": counts are moved, never lost";
    float peak_sum = 0;
    for (int k : c.peaks) peak_sum += out[k];
    EXPECT_NEAR(peak_sum, sum_in, 0.01f * sum_in) << c.name;
  }
  // The top screen bin holds the clipped whites: its count spreads over
  // every input level from where the one below it ends.
  GradingParams g = Linear();
  g.in_white = 0.5f;
  const std::vector<float> top = LevelsInputHistogram({0, 0, 0, 80}, g, LevelsScreenPath{}, 8);
  EXPECT_NEAR(top[2], 0.0f, 1e-3);
  EXPECT_NEAR(top[3], 16.0f, 0.1f);  // 0.375..1 over five output bins
  EXPECT_NEAR(top[7], 16.0f, 0.1f);

  for (const auto& [measured, m] : std::vector<std::pair<std::vector<uint32_t>, int>>{{{}, 8}, {{5, 5}, 0}}) {
    const std::vector<float> out = LevelsInputHistogram(measured, Linear(), LevelsScreenPath{}, m);
    EXPECT_EQ(out.size(), size_t(m));
    for (float v : out) EXPECT_EQ(v, 0.0f);
  }
}

TEST(LevelsInputHistogram, InvertsThroughTheScreenPath) {
  // The same picture on screen through a LUT that darkens by 0.8: the input
  // level that reaches screen 0.4 is 0.5, so the bar moves up.
  CubeLut lut;
  lut.size = 2;
  lut.values.clear();
  for (int b = 0; b < 2; ++b)
    for (int gg = 0; gg < 2; ++gg)
      for (int r = 0; r < 2; ++r) {
        lut.values.push_back(0.8f * r);
        lut.values.push_back(0.8f * gg);
        lut.values.push_back(0.8f * b);
      }
  LevelsScreenPath path;
  path.view_lut = &lut;
  std::vector<uint32_t> h(10, 0);
  h[3] = 100;  // screen 0.3..0.4
  const std::vector<float> plain = LevelsInputHistogram(h, Linear(), LevelsScreenPath{}, 10);
  const std::vector<float> through = LevelsInputHistogram(h, Linear(), path, 10);
  EXPECT_NEAR(plain[3], 100.0f, 0.5f);
  EXPECT_NEAR(through[3] + through[4], 100.0f, 0.5f);  // input 0.375..0.5
  EXPECT_GT(through[4], 50.0f);
}

TEST(LevelsHistogramMemo, KeepsTheBinsTheLevelsClipUntilThePictureChanges) {
  GradingParams g = Linear();
  LevelsHistogramMemo memo;
  UpdateLevelsHistogramMemo(memo, 0, 10, {1, 2, 3, 4}, g);
  EXPECT_EQ(memo.bins, (std::vector<float>{1, 2, 3, 4}));
  g.in_black = 0.25f;
  g.in_white = 0.75f;
  UpdateLevelsHistogramMemo(memo, 0, 10, {9, 9, 9, 9}, g);
  EXPECT_EQ(memo.bins, (std::vector<float>{1, 9, 9, 4})) << "only bins inside the input range move";
  g.stages_off |= 1u << 4;  // levels off: the whole range shows
  UpdateLevelsHistogramMemo(memo, 0, 10, {7, 7, 7, 7}, g);
  EXPECT_EQ(memo.bins, (std::vector<float>{7, 7, 7, 7}));
  g.stages_off = 0;
  struct Change {
    int32_t row, frame;
    std::vector<float> fresh;
  };
  for (const Change& c : {Change{1, 10, {5, 5, 5, 5}}, Change{1, 11, {6, 6, 6, 6}}, Change{1, 11, {3, 3}}}) {
    UpdateLevelsHistogramMemo(memo, c.row, c.frame, c.fresh, g);
    EXPECT_EQ(memo.bins, c.fresh) << "a new row, frame or bin count replaces the memo";
  }
}

TEST(LevelsHistogramMemo, ScaleIsTheLargestInnerBinAtLeastOne) {
  const std::pair<std::vector<float>, float> cases[] = {
      {{500, 3, 8, 2, 900}, 8.0f},   // the ends hold the clipped pixels
      {{500, 0, 0, 0, 900}, 900.0f},  // no inner bin: every bin counts
      {{4, 6}, 6.0f},
      {{0.2f, 0.5f, 0.3f}, 1.0f},
      {{}, 1.0f},
  };
  for (const auto& [bins, want] : cases) EXPECT_EQ(LevelsHistogramScale(bins), want);
}
