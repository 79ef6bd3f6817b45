/*
 * Checks how a grade is reduced to the key of a viewer program and how that key becomes shader
 * text. Two tests fill a GradingData, pass it to ViewerProgramKeyFor and compare the stage masks,
 * colour spaces and flags that come back. The last one builds its keys by hand, to check that
 * packed keys differ and that ViewerProgramTextFor writes their fields as defines. No state is
 * shared between the tests.
 */
#include "render/grading_shader.h"
#include "render/viewer_program_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using K = ViewerProgramKey;
// NaN compares unequal to every number, so it must never pass for a neutral value: the rows using
// it expect their stage to be kept.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A part of the grade is kept exactly when the full program could change
// the colour with it; a stage turned off or a neutral value drops it.
TEST(ViewerProgramKey, KeepsOnlyThePartsThatChangeTheColour) {
  // stages_a is the whole expected mask, not one bit to look for, so a row also fails when its
  // edit switches on an unrelated stage.
  struct Case {
    const char* name;
    std::function<void(GradingData&)> edit;
    int stages_a;
  } cases[] = {
      {"neutral", [](GradingData&) {}, 0},
      {"white balance", [](GradingData& d) { d.grade_a.white_balance_tint = 0.1f; }, K::kBalance},
      {"offset", [](GradingData& d) { d.grade_a.offset[2] = -0.01f; }, K::kBalance},
      {"gain", [](GradingData& d) { d.grade_a.rgb[1] = 0.9f; }, K::kGain},
      {"exposure", [](GradingData& d) { d.grade_a.exposure = -0.5f; }, K::kExposure},
      {"levels white", [](GradingData& d) { d.grade_a.in_white = 0.9f; }, K::kLevels},
      {"levels gamma", [](GradingData& d) { d.grade_a.in_gamma = 1.2f; }, K::kLevelsPower},
      {"brightness", [](GradingData& d) { d.grade_a.brightness = 0.01f; }, K::kContrast},
      {"saturation", [](GradingData& d) { d.grade_a.saturation = 0.5f; }, K::kHueSat},
      {"hue NaN", [](GradingData& d) { d.grade_a.hue = kNaN; }, K::kHueSat},
      {"hue range", [](GradingData& d) { d.grade_a.hue_ranges.ranges[3].lightness = 0.2f; }, K::kHueRanges},
      {"hue range NaN", [](GradingData& d) { d.grade_a.hue_ranges.lightness = kNaN; }, K::kHueRanges},
      {"curve", [](GradingData& d) { d.grade_a.curves.curves[0].points[1] = {1.0f, 0.8f}; }, K::kCurves},
      {"gamma", [](GradingData& d) { d.grade_a.gamma = 2.2f; }, K::kGamma},
      {"gamma NaN", [](GradingData& d) { d.grade_a.gamma = kNaN; }, K::kGamma},
      {"CDL shown", [](GradingData& d) { d.cdl_a_on = true; }, K::kCdl},
      {"exposure stage off",
       [](GradingData& d) {
         d.grade_a.exposure = 3.0f;
         d.grade_a.stages_off = 1u << 3;
       },
       0},
      {"hue stage off keeps curves",
       [](GradingData& d) {
         d.grade_a.saturation = 0.2f;
         d.grade_a.hue_ranges.ranges[0].hue = 30.0f;
         d.grade_a.curves.curves[1].points[1] = {1.0f, 0.5f};
         // Bit 6 drops both the saturation and the hue range edits, but the curve edit has to
         // survive it.
         d.grade_a.stages_off = 1u << 6;
       },
       K::kCurves},
      {"levels off",
       [](GradingData& d) {
         d.grade_a.in_black = 0.1f;
         d.grade_a.in_gamma = 0.7f;
         // One bit covers both level flags: in_black alone would give kLevels and in_gamma
         // kLevelsPower, and neither may remain.
         d.grade_a.stages_off = 1u << 4;
       },
       0},
  };
  for (const Case& c : cases) {
    GradingData d;
    c.edit(d);
    const K k = ViewerProgramKeyFor(d, false);
    EXPECT_EQ(k.stages_a, c.stages_a) << c.name;
    EXPECT_FALSE(k.ab) << c.name;
    EXPECT_EQ(k.stages_b, 0) << c.name;
  }
}

TEST(ViewerProgramKey, SpacesTrackBAndTheViewLut) {
  GradingData d;
  d.grade_a.input_space = 6;
  d.grade_a.display_space = 4;
  d.grade_b.exposure = 1.0f;  // ignored while B is not compared
  // The second argument asks for the difference view; it is true here to show that it has no
  // effect without a compared track B.
  K k = ViewerProgramKeyFor(d, true);
  EXPECT_EQ(k.input_a, 6);
  EXPECT_EQ(k.display_a, 4);
  EXPECT_FALSE(k.ab);
  EXPECT_FALSE(k.difference);  // only with track B
  EXPECT_FALSE(k.lut);

  // Indices outside 1..7 and stages turned off convert nothing: space 0.
  d.grade_a.input_space = 9;
  d.grade_a.display_space = -1;
  k = ViewerProgramKeyFor(d, false);
  EXPECT_EQ(k.input_a, 0);
  EXPECT_EQ(k.display_a, 0);
  d.grade_a.input_space = 1;
  d.grade_a.display_space = 1;
  // Both spaces were first set to a valid 1, so the zeros below can only come from bit 0 (input)
  // and bit 9 (display).
  d.grade_a.stages_off = (1u << 0) | (1u << 9);
  k = ViewerProgramKeyFor(d, false);
  EXPECT_EQ(k.input_a, 0);
  EXPECT_EQ(k.display_a, 0);

  // Starts afresh, because the stages_off bits set above would still apply to track A.
  d = GradingData{};
  d.ab_mode = 1;
  d.grade_b.exposure = 1.0f;
  d.grade_b.input_space = 3;
  d.cdl_b_on = true;
  d.lut3d_on = true;
  k = ViewerProgramKeyFor(d, true);
  EXPECT_TRUE(k.ab);
  EXPECT_TRUE(k.difference);
  EXPECT_TRUE(k.lut);
  EXPECT_EQ(k.stages_a, 0);
  EXPECT_EQ(k.stages_b, K::kExposure | K::kCdl);
  EXPECT_EQ(k.input_b, 3);
  // grade_b.display_space was never set, so this 1 is the default of a fresh GradingData.
  EXPECT_EQ(k.display_b, 1);
}

TEST(ViewerProgramKey, PackedKeysAreDistinctAndTheTextCarriesThem) {
  std::vector<K> keys(6);
  keys[1].stages_a = K::kAllStages;
  keys[2].stages_b = K::kGamma;
  keys[3].display_b = 7;
  keys[4].lut = true;
  // Both flags are set together since a key with difference but without ab is not produced.
  keys[5].ab = keys[5].difference = true;
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = i + 1; j < keys.size(); ++j) EXPECT_NE(keys[i].Packed(), keys[j].Packed()) << i << " " << j;

  K k;
  k.stages_a = K::kExposure | K::kGamma;
  k.input_a = 1;
  k.display_a = 2;
  const std::string text = ViewerProgramTextFor("#version 130\nvoid main() {}\n", k);
  // rfind with position 0 can match only at the start, so this is a prefix test. GLSL wants
  // #version ahead of the defines, and the two flags make 512 + 4 = 516, written in decimal.
  EXPECT_EQ(text.rfind("#version 130\n#define VR_STAGES_A 516\n", 0), 0u) << text;
  for (const char* line : {"#define VR_INPUT_SPACE_A 1\n", "#define VR_DISPLAY_SPACE_A 2\n", "#define VR_AB 0\n",
                           "#define VR_LUT 0\n", "#define VR_DIFF 0\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Without a complete first line there is no place for the defines: a missing #version and one
  // with no newline after it both give an empty text.
  EXPECT_EQ(ViewerProgramTextFor("no version line", k), "");
  EXPECT_EQ(ViewerProgramTextFor("#version 130", k), "");
}

}  // namespace
