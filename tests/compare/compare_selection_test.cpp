#include "compare/compare_selection.h"

#include <gtest/gtest.h>

namespace {

CompareSelectionRow Movie(const std::string& p) { return {p, {p, ""}}; }
CompareSelectionRow Sequence(const std::string& p, const std::string& first) { return {p, {p, first}}; }

TEST(CompareSelection, StackKeepsPickedRowsThatAreNotTheShotOnAOrRepeats) {
  CompareSelectionInputs in;
  in.rows = {Movie("/s/v1.mov"), Movie("/s/v2.mov"), Movie("/s/v3.mov"), Movie("/s/v2.mov"),
             Sequence("/s/v4/f.1001.exr", "/s/v4/f.1001.exr"), {"/s/none.mov", {"", ""}}, Movie("/s/v5.mov")};
  in.row_on_screen = 0;
  in.track_a = {"/s/v1.mov", ""};
  struct Case {
    std::vector<std::string> picked;
    std::vector<std::int32_t> stack;
  } cases[] = {
      {{"/s/v1.mov", "/s/v3.mov"}, {2}},                           // the row on screen drops out
      {{"/s/v2.mov", "/s/v3.mov"}, {1, 2}},                        // playlist order, once per clip
      {{"/s/v3.mov", "/s/v2.mov"}, {1, 2}},
      {{"/s/v4/f.1001.exr", "/s/none.mov", "/s/v5.mov"}, {4, 6}},  // a row without a key drops out
      {{"/s/gone.mov"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareSelectionStackOf(c.picked, in), c.stack);
  // The same clip as track A (a row that is not on screen) drops out too.
  in.row_on_screen = -1;
  in.track_a = {"/s/v3.mov", ""};
  EXPECT_EQ(CompareSelectionStackOf({"/s/v1.mov", "/s/v3.mov"}, in), (std::vector<std::int32_t>{0}));
  // Only the row on screen and a row of its clip: nothing to compare.
  in.row_on_screen = 1;
  EXPECT_EQ(CompareSelectionStackOf({"/s/v2.mov"}, in), std::vector<std::int32_t>{});
}

TEST(CompareSelection, BIsFoundByItsClipAndStepsWrapAroundTheStack) {
  CompareSelectionInputs in;
  in.rows = {Movie("/s/v1.mov"), Movie("/s/v2.mov"), Sequence("/s/v3/f.exr", "/s/v3/f.1001.exr"), Movie("/s/v4.mov")};
  const std::vector<std::int32_t> stack{1, 2, 3};
  EXPECT_EQ(CompareSelectionPositionIn(stack, in, {"/s/v2.mov", ""}), 0);
  EXPECT_EQ(CompareSelectionPositionIn(stack, in, {"", "/s/v3/f.1001.exr"}), 1);  // a sequence by its first frame
  EXPECT_EQ(CompareSelectionPositionIn(stack, in, {"/s/v1.mov", ""}), -1);
  EXPECT_EQ(CompareSelectionPositionIn(stack, in, {"", ""}), -1);
  // From the first row "next" goes to the last, "previous" to the second.
  EXPECT_EQ(CompareSelectionStepTarget(stack, 0, true), 3);
  EXPECT_EQ(CompareSelectionStepTarget(stack, 0, false), 2);
  EXPECT_EQ(CompareSelectionStepTarget(stack, 2, false), 1);
  EXPECT_EQ(CompareSelectionStepTarget({5}, 0, true), -1) << "a stack of one leaves the keys to versions";
  EXPECT_EQ(CompareSelectionStepTarget(stack, -1, true), -1);
}

TEST(CompareSelection, OnlyEventsFromOutsideTheSelectionEndIt) {
  for (int event = 0; event <= 5; ++event) {
    g_compare_selection_paths = {"/s/v2.mov", "/s/v3.mov"};
    g_compare_selection_last = "selection_next";
    const bool ended = EndCompareSelectionOn(event);
    EXPECT_EQ(ended, event >= 2) << event;
    EXPECT_EQ(g_compare_selection_paths.empty(), event >= 2) << event;
    EXPECT_EQ(g_compare_selection_last.empty(), event >= 2) << event;
  }
  g_compare_selection_paths.clear();
  EXPECT_FALSE(EndCompareSelectionOn(kTrackBEmptied)) << "nothing running";
}

}  // namespace
