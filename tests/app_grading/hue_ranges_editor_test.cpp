// The hue ranges editor's values and strips.
#include <gtest/gtest.h>

#include <cmath>

#include "app/grading/hue_ranges_editor.h"

namespace {

// Field 0 stops at 180, field 1 stays in 0 to 2 and field 2 stops at 1. A non-finite input is not
// clamped to the nearer end: INFINITY in field 1 gives its neutral 1, not 2.
TEST(HueRangesEditor, BandValuesAreLimitedAndNonFiniteOnesNeutral) {
  struct Case {
    int field;
    float in, want;
  };
  for (const Case c : {Case{0, 250.0f, 180.0f}, Case{0, -30.0f, -30.0f}, Case{0, NAN, 0.0f}, Case{1, 3.0f, 2.0f},
                       Case{1, -1.0f, 0.0f}, Case{1, INFINITY, 1.0f}, Case{2, 1.5f, 1.0f}, Case{2, NAN, 0.0f}})
    EXPECT_EQ(HueBandValue(c.field, c.in), c.want) << c.field << " " << c.in;
}

TEST(HueRangesEditor, TheAfterStripIsTheBeforeStripOnlyWhileNeutral) {
  const std::vector<uint32_t> before = HueStripBefore();
  ASSERT_EQ(before.size(), 91u);
  EXPECT_EQ(HueStripAfter(HueRanges{}, 0.0f, 1.0f), before);
  HueRanges reds;
  reds.ranges[0].hue = 40.0f;
  const std::vector<uint32_t> after = HueStripAfter(reds, 0.0f, 1.0f);
  ASSERT_EQ(after.size(), 91u);
  EXPECT_NE(after[0], before[0]) << "red is shifted";
  // 91 entries cover 0 to 360 degrees in steps of 4, so entry 45 is 45 * 4 = 180 degrees.
  EXPECT_EQ(after[45], before[45]) << "cyan (180 degrees) is far from the reds";
  EXPECT_NE(HueStripAfter(HueRanges{}, 0.0f, 0.5f), before);
  EXPECT_STREQ(HueRangeWord(-1), "global");
  EXPECT_STREQ(HueRangeWord(-2), "all");
  EXPECT_STREQ(HueRangeWord(7), "");
}

}  // namespace
