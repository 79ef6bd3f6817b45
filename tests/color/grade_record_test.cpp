/*
 * Pins down the rules for reading, clamping and writing a colour grade. Values reach GradingParams
 * by three routes, the field setter, JSON and the compact key=value string, and the tests check
 * that bad input from each ends as a bounded or default value. Whole grades are compared byte for
 * byte, so unused curve slots matter as much as visible settings. The remaining tests cover the
 * summary text built from a grade and the per-pixel hue range maths.
 */
#include "color/compact_grade.h"
#include "color/grading_json.h"
#include "color/grading_params.h"
#include "color/hue_ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::numeric_limits<float>::quiet_NaN();

// Non-finite input falls back to the field's default instead of a limit: infinite exposure gives 0
// and NaN gamma gives 1. Integer fields round to nearest before the limit applies, so 2.6 gives 3
// while 7.5 stops at 7. A field id outside the enum still yields a bounded value.
TEST(GradeRecord, FieldClampTable) {
  struct Case {
    ColorField field;
    float in;
    float want;
  } cases[] = {
      {ColorField::Hue, 200, 180},          {ColorField::InputSpace, 2.6f, 3},
      {ColorField::InputSpace, 7.5f, 7},    {ColorField::Exposure, kInf, 0},
      {ColorField::InputSpace, kNan, 1},    {ColorField::Gamma, 0, 0.1f},
      {ColorField::Gamma, kNan, 1},         {ColorField::OffsetR, -3, -0.5f},
      {ColorField::DisplaySpace, -0.5f, 0}, {static_cast<ColorField>(-3), 9, 7},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(ColorFieldClamp(c.field, c.in), c.want) << static_cast<int>(c.field) << " " << c.in;
}

TEST(GradeRecord, FieldSetStoresClampedIntegers) {
  GradingParams g;
  EXPECT_FLOAT_EQ(ColorFieldSet(g, ColorField::DisplaySpace, 9.4f), 7);
  EXPECT_EQ(g.display_space, 7);
  EXPECT_FLOAT_EQ(ColorFieldSet(g, ColorField::GainG, 12), 10);
  EXPECT_FLOAT_EQ(g.rgb[1], 10);
  // An unknown field id must write nothing. The byte comparison would also catch a stray write
  // into a neighbouring member, which checking single fields could miss.
  GradingParams before = g;
  ColorFieldSet(g, static_cast<ColorField>(40), 3);
  EXPECT_TRUE(GradesEqualBytes(before, g));
}

TEST(GradeRecord, ResetGivesNewGradeBytes) {
  GradingParams g;
  g.stages_off = 0x3FF;
  g.mask = 5;
  // Curve storage past the two default points is dirtied on purpose: a reset that only restored
  // the count would leave points[2] behind and fail the byte comparison.
  g.curves.curves[2].count = 3;
  g.curves.curves[2].points[2] = {1, 1};
  g.hue_ranges.ranges[3].hue = 40;
  ResetTrackGrading(g);
  EXPECT_TRUE(GradesEqualBytes(g, GradingParams()));
}

TEST(GradeRecord, StageNeutralityAndSummaries) {
  GradingParams g;
  for (int s = 0; s < kColorStageCount; ++s) EXPECT_TRUE(ColorStageIsNeutral(g, static_cast<ColorStage>(s)));
  // Band index 2 is Greens, and 1.2 differs from the neutral saturation of 1, so the summary names
  // just that band.
  g.hue_ranges.ranges[2].saturation = 1.2f;
  EXPECT_FALSE(ColorStageIsNeutral(g, ColorStage::HueSaturation));
  EXPECT_EQ(ColorStageSummary(g, ColorStage::HueSaturation, {}, {}, "", false), "Greens");
  g = GradingParams();
  g.exposure = 1.5f;
  EXPECT_EQ(ColorStageSummary(g, ColorStage::Exposure, {}, {}, "", false), "+1.50 EV");
  // out_black stays at its default, which is why 0.00 follows the arrow. The exposure left over
  // from above must not leak into the Levels text.
  g.in_black = 0.1f;
  g.in_gamma = 1.2f;
  g.in_white = 0.9f;
  g.out_white = 0.95f;
  EXPECT_EQ(ColorStageSummary(g, ColorStage::Levels, {}, {}, "", false),
            "0.10 \xC2\xB7 1.20 \xC2\xB7 0.90 \xE2\x86\x92 0.00 \xC2\xB7 0.95");
  g = GradingParams();
  // NaN has to count as a change; treating it as neutral would hide a broken value from the user.
  g.gamma = kNan;
  EXPECT_FALSE(ColorStageIsNeutral(g, ColorStage::Gamma));
  g = GradingParams();
  // Index 12 lies past the two supplied names, so the summary prints a dash instead of reading
  // beyond the list.
  g.display_space = 12;
  EXPECT_EQ(ColorStageSummary(g, ColorStage::DisplayLut, {}, {"a", "b"}, "", false),
            "- \xC2\xB7 LUT: none (load...)");
  // A new grade has display_space 1, which selects "sRGB" from the names. The last argument is
  // false, so the loaded cube is marked as off.
  EXPECT_EQ(ColorStageSummary(GradingParams(), ColorStage::DisplayLut, {}, {"a", "sRGB"}, "look.cube", false),
            "sRGB \xC2\xB7 LUT: look.cube (off)");
  g = GradingParams();
  // The default curve ends at (1, 1), so lowering that y to 0.5 is enough to make it non-neutral.
  // Curve 0 is the combined RGB curve, and 1 to 3 are R, G and B.
  g.curves.curves[1].points[1].y = 0.5f;
  EXPECT_EQ(ColorStageSummary(g, ColorStage::Curves, {}, {}, "", false), "R");
  for (int c = 0; c < 4; ++c) g.curves.curves[c].points[1].y = 0.5f;
  EXPECT_EQ(ColorStageSummary(g, ColorStage::Curves, {}, {}, "", false),
            "RGB \xC2\xB7 R \xC2\xB7 G \xC2\xB7 B");
}

TEST(GradeRecord, GroupSummary) {
  bool on[10];
  for (bool& b : on) b = true;
  GradingParams g;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ColorPanelGroupSummary(g, static_cast<ColorPanelGroup>(i), on), "\xE2\x80\x94");
  g.exposure = 1;
  // Slot 3 of the flags belongs to Exposure. Switching a stage off keeps its value in the summary
  // and only adds the suffix.
  on[3] = false;
  EXPECT_EQ(ColorPanelGroupSummary(g, ColorPanelGroup::Tone, on), "Exposure +1.00 EV (off)");
}

// Points are clamped to 0..1, sorted by x and stripped of NaN entries. A curve needs both ends, so
// one starting at x 0.2 is refused. A point 0.005 from an end is dropped in favour of that end,
// and of two points at x 0 the earlier one in the input wins.
TEST(GradeRecord, CurveSanitizeCases) {
  struct Case {
    std::vector<CurvePoint> in;
    bool ok;
    std::vector<CurvePoint> want;
  } cases[] = {
      {{{0.5f, 0.5f}}, false, {{0, 0}, {1, 1}}},
      {{{0.2f, 0}, {1, 1}}, false, {{0, 0}, {1, 1}}},
      {{{-0.2f, 0}, {1.5f, 1}}, true, {{0, 0}, {1, 1}}},
      {{{0, 0}, {0.005f, 0.2f}, {1, 1}}, true, {{0, 0}, {1, 1}}},
      {{{0, 0}, {0.995f, 0.5f}, {1, 1}}, true, {{0, 0}, {1, 1}}},
      {{{0, 0.2f}, {0, 0}, {1, 1}}, true, {{0, 0.2f}, {1, 1}}},
      {{{1, 0.7f}, {0, 0}, {0.5f, 0.2f}, {kNan, 0.3f}}, true, {{0, 0}, {0.5f, 0.2f}, {1, 0.7f}}},
  };
  for (const Case& c : cases) {
    ToneCurve out;
    // The output is checked after refusals too, because a refused curve must leave the identity
    // there and not a half-built one.
    EXPECT_EQ(CurveSanitize(c.in, out), c.ok);
    ASSERT_EQ(out.count, static_cast<int>(c.want.size()));
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_FLOAT_EQ(out.points[i].x, c.want[i].x);
      EXPECT_FLOAT_EQ(out.points[i].y, c.want[i].y);
    }
    // Slots past count must be zero, otherwise two equal curves with different leftovers would
    // fail GradesEqualBytes.
    for (int i = out.count; i < 16; ++i) EXPECT_EQ(out.points[i].x, 0.0f);
  }
  std::vector<CurvePoint> seventeen;
  // Points 1/16 apart are too far apart to be merged, so all 17 survive and exceed the 16 slots.
  // The curve is refused whole, not truncated.
  for (int i = 0; i <= 16; ++i) seventeen.push_back({i / 16.0f, i / 16.0f});
  ToneCurve out;
  EXPECT_FALSE(CurveSanitize(seventeen, out));
  EXPECT_TRUE(ToneCurveIsIdentity(out));
}

TEST(GradeJson, NeutralKeySets) {
  nlohmann::json all = GradingToJson(GradingParams(), GradingKeys::All);
  EXPECT_EQ(all.size(), 18u);
  // Three keys fewer than the full set; the round trip test shows mask, input_space and
  // display_space coming back at their defaults.
  nlohmann::json only = GradingToJson(GradingParams(), GradingKeys::GradeOnly);
  EXPECT_EQ(only.size(), 15u);
  EXPECT_FALSE(only.contains("mask"));
  EXPECT_EQ(all.dump().find("curve_"), std::string::npos);
  // float32 exactness: 0.1f is written widened.
  GradingParams g;
  g.exposure = 0.1f;
  EXPECT_EQ(GradingToJson(g, GradingKeys::All)["exposure"].get<double>(), static_cast<double>(0.1f));
}

TEST(GradeJson, RoundTripOfAFullGrade) {
  GradingParams g;
  g.exposure = 1.25f;
  g.gamma = 2.2f;
  g.rgb[0] = 1.1f;
  g.offset[2] = -0.05f;
  g.in_black = 0.02f;
  g.hue = -30;
  g.mask = 3;
  g.input_space = 6;
  g.display_space = 4;
  g.stages_off = (1u << 7) | (1u << 2);
  std::vector<CurvePoint> pts = {{0, 0}, {0.4f, 0.55f}, {1, 0.9f}};
  ASSERT_TRUE(CurveSanitize(pts, g.curves.curves[2]));
  g.hue_ranges.ranges[4].saturation = 1.5f;
  g.hue_ranges.lightness = -0.25f;
  // Going through dump and parse tests the text form as well, so the floats have to survive
  // printing without losing a bit.
  nlohmann::json j = GradingToJson(g, GradingKeys::All);
  std::vector<std::string> rejected;
  GradingParams back = GradingFromJson(nlohmann::json::parse(j.dump()), &rejected);
  EXPECT_TRUE(rejected.empty());
  EXPECT_TRUE(GradesEqualBytes(back, g));
  GradingParams only = GradingFromJson(GradingToJson(g, GradingKeys::GradeOnly));
  EXPECT_EQ(only.mask, 0);
  EXPECT_EQ(only.input_space, 1);
  EXPECT_EQ(only.display_space, 1);
}

// A rejected key is reported by name while the rest of the object still applies. An array with one
// bad element is reported once under its own key.
TEST(GradeJson, LenientReadsRejectNonNumbersAndClamp) {
  using nlohmann::json;
  struct Case {
    const char* text;
    std::vector<std::string> rejected;
  } cases[] = {
      {R"({"exposure": "2"})", {"exposure"}},
      {R"({"rgb": [2, "x", 3]})", {"rgb"}},
      {R"({"rgb": [2, 3]})", {"rgb"}},
      {R"({"gamma": null, "hue": true})", {"gamma", "hue"}},
      {R"({"input_space": 3.9, "exposure": 2})", {}},
      {R"({"range_reds_hue": "a"})", {"range_reds_hue"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rejected;
    GradingFromJson(json::parse(c.text), &rejected);
    // Sorting both lists keeps the test independent of the order in which keys are read.
    std::sort(rejected.begin(), rejected.end());
    std::vector<std::string> want = c.rejected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(rejected, want) << c.text;
  }
  // Only the bad element keeps its default, giving 2, 1, 3. JSON integers truncate, so 3.9 becomes
  // 3, whereas ColorFieldClamp rounds 2.6 up to 3.
  GradingParams g = GradingFromJson(json::parse(R"({"rgb": [2, "x", 3], "input_space": 3.9})"));
  EXPECT_FLOAT_EQ(g.rgb[0], 2);
  EXPECT_FLOAT_EQ(g.rgb[1], 1);
  EXPECT_FLOAT_EQ(g.rgb[2], 3);
  EXPECT_EQ(g.input_space, 3);
  // Clamped through the field table: a typo can never give gamma 0.
  g = GradingFromJson(json::parse(R"({"gamma": 0, "input_space": 12, "hue": 1e300, "mask": 9})"));
  EXPECT_FLOAT_EQ(g.gamma, 0.1f);
  EXPECT_EQ(g.input_space, 7);
  EXPECT_FLOAT_EQ(g.hue, 0);
  EXPECT_EQ(g.mask, 0);
  EXPECT_TRUE(GradesEqualBytes(GradingFromJson(json::array()), GradingParams()));
  EXPECT_TRUE(GradesEqualBytes(GradingFromJson(json("x")), GradingParams()));
}

TEST(GradeJson, StagesOffForms) {
  using nlohmann::json;
  // Names match case-sensitively here, and numbers inside the list are ignored, so only "curves"
  // sets its bit, 7.
  EXPECT_EQ(GradeStagesOffFromJson(json::parse(R"(["curves", "Gamma", 4])")), 1u << 7);
  // 1030 is 1024 + 4 + 2; bits above the ten stages are masked off, leaving 6. Floating-point and
  // negative numbers give 0.
  EXPECT_EQ(GradeStagesOffFromJson(json(1030)), 6u);
  EXPECT_EQ(GradeStagesOffFromJson(json(6.0)), 0u);
  EXPECT_EQ(GradeStagesOffFromJson(json(-4)), 0u);
  EXPECT_EQ(GradeStagesOffToJson((1u << 9) | 1u), json::parse(R"(["input_space", "display_lut"])"));
}

TEST(GradeJson, CurvesAndHueRanges) {
  using nlohmann::json;
  ToneCurve c;
  EXPECT_FALSE(ToneCurveFromJson(json::parse("[[0,0]]"), c));
  EXPECT_FALSE(ToneCurveFromJson(json::parse("[[0,0],[0.5],[1,1]]"), c));
  EXPECT_TRUE(ToneCurveIsIdentity(c));
  json big = json::array();
  for (int i = 0; i < 65; ++i) big.push_back(json::array({i / 64.0, i / 64.0}));
  EXPECT_FALSE(ToneCurveFromJson(big, c));
  EXPECT_TRUE(ToneCurveFromJson(json::parse("[[0,0],[0.5,0.7],[1,1]]"), c));
  EXPECT_EQ(c.count, 3);

  json target = {{"curve_r", json::parse("[[0,0],[0.5,0.7],[1,1]]")}, {"other", 1}};
  // Writing a neutral curve erases a stale key, so a reset curve does not return on the next load.
  // Unrelated keys stay.
  CurvesToJson(CurveSet{}, target, "");
  EXPECT_FALSE(target.contains("curve_r"));
  EXPECT_TRUE(target.contains("other"));

  HueRanges h = HueRangesFromJson(
      json::parse(R"({"range_reds_hue": 500, "range_blues_saturation": -1, "lightness": 2,
                      "range_reds_saturation": 1e300})"),
      "");
  EXPECT_FLOAT_EQ(h.ranges[0].hue, 180);
  EXPECT_FLOAT_EQ(h.ranges[4].saturation, 0);
  EXPECT_FLOAT_EQ(h.lightness, 1);
  // 1e300 overflows to the neutral saturation 1, and neutral values are not written, hence the
  // missing key below.
  EXPECT_FLOAT_EQ(h.ranges[0].saturation, 1);
  json out;
  HueRangesToJson(h, out, "_b");
  EXPECT_TRUE(out.contains("range_reds_hue_b"));
  EXPECT_FALSE(out.contains("range_reds_saturation_b"));
  EXPECT_EQ(HueRangeJsonKey(7, kHueRangeHue), "range__hue");
}

// The returned list holds the keys that were not applied, lower-cased and with spaces removed: "in
// white" comes back as "inwhite". Blank entries are skipped silently.
TEST(CompactGrade, EntriesTable) {
  struct Case {
    const char* text;
    std::vector<std::string> returned;
  } cases[] = {
      {"", {}},
      {" , ,, ", {}},
      {" Exposure = 1.5", {}},
      {"foo=1,bar", {"foo", "bar"}},
      {"in white=0.9", {"inwhite"}},
      {"gamma=abc", {"gamma"}},
      {"EXP=2x", {"exp"}},
      {"stages_off=curves+gamm", {"stages_off"}},
      {"stages_off=0000000001", {"stages_off"}},
      {"curve_r=0:0;1:1;", {"curve_r"}},
      {"curve_r=0.2:0;1:1", {"curve_r"}},
      {"curve_r=0:0:1;1:1", {"curve_r"}},
  };
  for (const Case& c : cases) {
    GradingParams g;
    EXPECT_EQ(ApplyCcString(c.text, g), c.returned) << c.text;
  }
}

TEST(CompactGrade, AppliedValues) {
  GradingParams g;
  g.gamma = 1.8f;
  // Unlike the JSON list, stage names here ignore case, and "|" joins them.
  EXPECT_TRUE(ApplyCcString(" Exposure = 1.5 ,hue=500,stages_off=Curves | Gamma", g).empty());
  EXPECT_FLOAT_EQ(g.exposure, 1.5f);
  EXPECT_FLOAT_EQ(g.hue, 180);  // clamped by the field's own range
  EXPECT_EQ(g.stages_off, (1u << 7) | (1u << 8));
  ApplyCcString("gamma=abc", g);
  EXPECT_FLOAT_EQ(g.gamma, 1.8f);  // refused, not zero
  ApplyCcString("gamma=0", g);
  EXPECT_FLOAT_EQ(g.gamma, 0.1f);
  ApplyCcString("stages_off=6", g);
  EXPECT_EQ(g.stages_off, 6u);
  ApplyCcString("stages_off=1030", g);
  EXPECT_EQ(g.stages_off, 6u);
  // One unknown name refuses the whole list, so the earlier 6 stays and curves is not switched off
  // alone.
  ApplyCcString("stages_off=curves+gamm", g);
  EXPECT_EQ(g.stages_off, 6u);
  ApplyCcString("stages_off=none", g);
  EXPECT_EQ(g.stages_off, 0u);
  EXPECT_TRUE(ApplyCcString("curve_r= 0 : 0 ; 0.5 : 0.7 ; 1 : 1", g).empty());
  EXPECT_EQ(g.curves.curves[1].count, 3);
  // The trailing semicolon makes this invalid, so the three-point curve stays; an empty value, by
  // contrast, resets it to identity.
  ApplyCcString("curve_r=0:0;1:1;", g);
  EXPECT_EQ(g.curves.curves[1].count, 3);
  ApplyCcString("curve_r=", g);
  EXPECT_TRUE(ToneCurveIsIdentity(g.curves.curves[1]));
  // Entries apply from left to right, so the second exposure wins.
  ApplyCcString("range_reds_hue=30,lightness=-2,exposure=1,exposure=2", g);
  EXPECT_FLOAT_EQ(g.hue_ranges.ranges[0].hue, 30);
  EXPECT_FLOAT_EQ(g.hue_ranges.lightness, -1);
  EXPECT_FLOAT_EQ(g.exposure, 2);
  // These parse as numbers, so nothing is returned as refused, and the clamp then replaces them
  // with the defaults 0 and 1.
  EXPECT_EQ(ApplyCcString("exposure=nan,r=inf", g), std::vector<std::string>{});
  EXPECT_FLOAT_EQ(g.exposure, 0);
  EXPECT_FLOAT_EQ(g.rgb[0], 1);
}

TEST(HueRanges, SummaryAndBands) {
  HueRanges h;
  EXPECT_EQ(HueRangesSummary(h), "");
  h.lightness = -0.1f;
  EXPECT_EQ(HueRangesSummary(h), "L -0.10");
  h.ranges[0].hue = 5;
  h.ranges[4].lightness = 0.2f;
  EXPECT_EQ(HueRangesSummary(h), "Reds, Blues \xC2\xB7 L -0.10");

  // Neutral leaves colours bit-exact.
  float r = 0.3f, g = 0.2f, b = 0.1f;
  HueRangesApplyRgb(HueRanges{}, r, g, b);
  EXPECT_EQ(r, 0.3f);
  // Global lightness above 1 aims at the largest channel.
  HueRanges L;
  // Each channel moves halfway to the target 2: 0.5 + (2 - 0.5) * 0.5 = 1.25, while red is already
  // there.
  L.lightness = 0.5f;
  r = 2, g = 0.5f, b = 0.5f;
  HueRangesApplyRgb(L, r, g, b);
  EXPECT_FLOAT_EQ(r, 2);
  EXPECT_FLOAT_EQ(g, 1.25f);
  EXPECT_FLOAT_EQ(b, 1.25f);
  // Greens hue 180 keeps r + g + b.
  HueRanges G;
  G.ranges[2].hue = 180;
  r = 0.1f, g = 0.8f, b = 0.1f;
  HueRangesApplyRgb(G, r, g, b);
  EXPECT_NEAR(r + g + b, 1.0f, 1e-5);
  EXPECT_GT(r, g);
  // Reds saturation 0 removes chroma at the reds centre: find a pixel whose
  // hue is at the centre by rotating a chroma vector there.
  HueRanges R;
  R.ranges[0].saturation = 0;
  float h0 = HueRangeDetail::kCentres[0] * 0.0174532925f;
  float a = std::cos(h0) * 0.3f, bp = std::sin(h0) * 0.3f;
  // The factors are sqrt(2/3), 1/sqrt(2) and 1/sqrt(6), axes at right angles to grey. The offsets
  // sum to zero, so removing the chroma must return all channels to 0.5.
  r = 0.5f + 0.816496580927726f * a;
  g = 0.5f + 0.707106781186548f * bp - 0.408248290463863f * a;
  b = 0.5f - 0.707106781186548f * bp - 0.408248290463863f * a;
  HueRangesApplyRgb(R, r, g, b);
  EXPECT_NEAR(r, 0.5f, 1e-5);
  EXPECT_NEAR(g, 0.5f, 1e-5);
  EXPECT_NEAR(b, 0.5f, 1e-5);
  // A NaN channel skips the band step; the global lightness still applies.
  HueRanges both = R;
  both.lightness = -0.5f;
  r = kNan, g = 0.4f, b = 0.2f;
  HueRangesApplyRgb(both, r, g, b);
  // Halfway to black: 0.4 * (1 - 0.5) = 0.2, with no hue change mixed in.
  EXPECT_FLOAT_EQ(g, 0.2f);
}

}  // namespace
