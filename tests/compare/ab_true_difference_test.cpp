/*
 * Checks the true difference menu entry: when it shows as checked, what picking it does to the
 * compare view, and the text of its tip. Both functions take an AbCompareView, and picking returns
 * a new one, so calls can be chained.
 */
#include "compare/ab_true_difference.h"

#include <gtest/gtest.h>

namespace {

TEST(AbTrueDifference, PickingTurnsBothOnFromAnyViewAndBothOffWhenAllWereOn) {
  struct Case {
    const char* what;
    // In order ab_mode, view, difference and true_difference, where view 0 is A alone, 1 the wipe
    // and 2 B alone. The flags count only in the wipe with A/B on, so B alone with both set reads
    // as unchecked, and picking goes to the wipe instead of clearing them.
    AbCompareView in;
    bool checked;
    AbCompareView want;
  } cases[] = {
      {"plain wipe", {true, 1, false, false}, false, {true, 1, true, true}},
      {"difference", {true, 1, true, false}, false, {true, 1, true, true}},
      {"true difference", {true, 1, true, true}, true, {true, 1, false, false}},
      {"A alone", {true, 0, false, false}, false, {true, 1, true, true}},
      {"B alone with stale flags", {true, 2, true, true}, false, {true, 1, true, true}},
      {"A/B off changes nothing", {false, 1, true, true}, false, {false, 1, true, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrueDifferenceChecked(c.in), c.checked) << c.what;
    const AbCompareView got = PickTrueDifference(c.in);
    EXPECT_EQ(got.ab_mode, c.want.ab_mode) << c.what;
    EXPECT_EQ(got.view, c.want.view) << c.what;
    EXPECT_EQ(got.difference, c.want.difference) << c.what;
    EXPECT_EQ(got.true_difference, c.want.true_difference) << c.what;
  }
  // Twice from the plain wipe: back where it started.
  const AbCompareView twice = PickTrueDifference(PickTrueDifference({true, 1, false, false}));
  EXPECT_FALSE(twice.difference);
  EXPECT_FALSE(twice.true_difference);
}

TEST(AbTrueDifference, TheTipShowsTheGainWithinOneToSixteen) {
  EXPECT_EQ(TrueDifferenceTip(4), "Each channel: |A - B| of the displayed values, times the gain (x4)");
  // The gain is clamped before it is printed: 0 becomes x1 and 99 becomes x16.
  EXPECT_EQ(TrueDifferenceTip(0), "Each channel: |A - B| of the displayed values, times the gain (x1)");
  EXPECT_EQ(TrueDifferenceTip(99), "Each channel: |A - B| of the displayed values, times the gain (x16)");
}

}  // namespace
