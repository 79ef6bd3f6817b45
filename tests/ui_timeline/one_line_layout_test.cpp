// The one-line timeline's sizes, its scrub bar and pointer mapping, and the
// height rules that fold the docked panel into one line and back.
#include <gtest/gtest.h>

#include "ui/timeline/one_line_layout.h"

namespace {

TEST(OneLineLayout, Sizes) {
  const OneLineSizes z = OneLineSizesComplete(1.0f, 42, 0, 8);
  EXPECT_EQ(z.panel_px, 48);
  EXPECT_EQ(z.one_line_px, 126);  // 76 + 42 + 8
  EXPECT_EQ(z.thumbs_min_px, 155);  // 126 + 4 + 24 + 1
  // The edit band's reserve raises the threshold.
  EXPECT_EQ(OneLineSizesComplete(1.0f, 42, 47, 8).one_line_px, 173);
  // The 42 and 8 are pixel amounts the caller has already scaled, so only the fixed 76 doubles:
  // 152 + 84 + 8 = 244.
  const OneLineSizes z2 = OneLineSizesComplete(2.0f, 84, 0, 8);
  EXPECT_EQ(z2.panel_px, 96);
  EXPECT_EQ(z2.one_line_px, 244);
  // A scale of zero gives the same panel height as scale 1 instead of collapsing it.
  EXPECT_EQ(OneLineSizesComplete(0.0f, 42, 0, 8).panel_px, 48);
}

TEST(OneLineLayout, BarKeepsLabelsOnlyWhenHalfTheWidthIsLeft) {
  // Each label takes its 30 plus a gap of 6, so the bar runs from 36 to 364; those 328 px are over
  // half of 400.
  const OneLineBar wide = OneLineBarFor(0, 400, 30, 30, 6);
  EXPECT_TRUE(wide.labels);
  EXPECT_EQ(wide.x0, 36);
  EXPECT_EQ(wide.x1, 364);
  // Labels would leave 100 - 72 = 28 px, under half, so they go and the bar takes the full width.
  const OneLineBar narrow = OneLineBarFor(0, 100, 30, 30, 6);
  EXPECT_FALSE(narrow.labels);
  EXPECT_EQ(narrow.x0, 0);
  EXPECT_EQ(narrow.x1, 100);
}

TEST(OneLineLayout, PointerToFrame) {
  struct Case {
    float x;
    std::int32_t frames, frame;
  };
  // The bar starts at 100 and is 400 wide, and the span is divided by frames - 1: x 300 is
  // halfway, so 0.5 x 100 = frame 50. Positions outside the bar clamp to the first or last frame,
  // and counts of 1 and 0 both give frame 0.
  const Case cases[] = {{100, 101, 0}, {300, 101, 50}, {500, 101, 100}, {50, 101, 0}, {900, 101, 100},
                        {400, 1, 0},   {400, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(OneLineFrameAt(c.x, 100, 400, c.frames), c.frame) << c.x;
  // A one-frame timeline keeps the playhead at the bar's left edge.
  EXPECT_EQ(OneLinePlayheadX(0, 100, 400, 1), 100);
  EXPECT_EQ(OneLinePlayheadX(100, 100, 400, 101), 500);
}

TEST(OneLineLayout, ShiftScrubsAtAQuarterOfTheSpeed) {
  // 400 px for 100 frames: 4 px a frame coarse, 16 px a frame fine.
  EXPECT_EQ(OneLineFineFrame(50, 200, 232, 400, 100), 52);
  EXPECT_EQ(OneLineFineFrame(50, 200, 168, 400, 100), 48);
  // 200 px left is 12.5 fine frames, which would pass below zero from frame 2, so it stops at 0;
  // the next check stops at 99, the last of 100 frames.
  EXPECT_EQ(OneLineFineFrame(2, 200, 0, 400, 100), 0);
  EXPECT_EQ(OneLineFineFrame(98, 200, 399, 400, 100), 99);
}

TEST(OneLineLayout, CurrentFramePill) {
  float left = -1;
  // The third and fourth arguments are the bar's left and right edges, not a left and a width as
  // in OneLineFrameAt. Centred, the pill starts at 200 - 40 / 2 = 180.
  ASSERT_TRUE(OneLinePillLeft(200, 40, 100, 500, 6, &left));
  EXPECT_EQ(left, 180);
  ASSERT_TRUE(OneLinePillLeft(100, 40, 100, 500, 6, &left));
  EXPECT_EQ(left, 106);  // kept inside the bar by the margin
  ASSERT_TRUE(OneLinePillLeft(500, 40, 100, 500, 6, &left));
  // The right side keeps the same margin: 500 - 40 - 6.
  EXPECT_EQ(left, 454);
  EXPECT_FALSE(OneLinePillLeft(200, 401, 100, 500, 6, &left));  // wider than the bar
}

// Builds the input of a single step. A release is was_down without down; level_changed and
// remembered are left for the tests that need them.
OneLineRuleIn Frame(bool one_line, float h, bool down, bool was_down, float press) {
  OneLineRuleIn in;
  in.one_line = one_line;
  in.height = h;
  in.button_down = down;
  in.was_down = was_down;
  in.press_height = press;
  in.sizes = OneLineSizesComplete(1.0f, 42, 0, 8);  // 48, 126, 155
  // Must follow the assignment of sizes, which replaces the whole struct.
  in.sizes.full_min_px = 300;
  return in;
}

TEST(OneLineLayout, HeightRules) {
  struct Case {
    const char* name;
    OneLineRuleIn in;
    bool one_line;
    float resize_to;
  };
  // A resize_to of -1 asks for no resize. With no button the height alone decides, against 126.
  // During a drag, full folds under 155, while one line unfolds by the distance from the press
  // height: 80 - 48 = 32 is enough, 70 - 48 = 22 is not. On release the nearer of 48 and 126 wins:
  // 100 goes to 126, 60 to 48.
  const Case cases[] = {
      {"follow: tall is full", Frame(false, 200, false, false, 0), false, -1},
      {"follow: short is one line", Frame(false, 100, false, false, 0), true, -1},
      {"drag below the thumbnail minimum folds", Frame(false, 150, true, true, 300), true, 48},
      {"drag above it stays full", Frame(false, 180, true, true, 300), false, -1},
      {"drag out of one line", Frame(true, 80, true, true, 48), false, 155},
      {"small drag stays one line", Frame(true, 70, true, true, 48), true, -1},
      {"release near the threshold snaps full", Frame(true, 100, false, true, 48), false, 126},
      {"release near the panel snaps one line", Frame(false, 60, false, true, 300), true, 48},
      {"release at the panel height", Frame(false, 48, false, true, 300), true, -1},
  };
  for (const Case& c : cases) {
    const OneLineRuleOut out = OneLineRuleStep(c.in);
    EXPECT_EQ(out.one_line, c.one_line) << c.name;
    EXPECT_EQ(out.resize_to, c.resize_to) << c.name;
  }
}

TEST(OneLineLayout, LevelChangeImposesTheLevelsForm) {
  // A height of 300 would follow to full, but the level change makes the one_line flag win over
  // the height.
  OneLineRuleIn in = Frame(true, 300, false, false, 0);
  in.level_changed = true;
  EXPECT_EQ(OneLineRuleStep(in).resize_to, 48);
  EXPECT_TRUE(OneLineRuleStep(in).one_line);

  in = Frame(false, 60, false, false, 0);
  in.level_changed = true;
  EXPECT_EQ(OneLineRuleStep(in).resize_to, 300);  // the full minimum with nothing remembered
  in.remembered = 420;
  EXPECT_EQ(OneLineRuleStep(in).resize_to, 420);
  EXPECT_FALSE(OneLineRuleStep(in).one_line);

  // The full height remembered while it is shown.
  in = Frame(false, 333, false, false, 0);
  EXPECT_EQ(OneLineRuleStep(in).remembered, 333);
}

}  // namespace


// The full-screen overlay's edge: I = 200, J = 48, a 1000-pixel screen.
TEST(OverlayEdgeDrag, FoldsBelowTheLeastFullHeightAndUnfoldsWellAboveOneLine) {
  // An offset_after changes by the new height minus the wanted one when the form flips: 48 - 199
  // on folding, 200 - 73 on unfolding. Clamping to 200 or 900 leaves it at 10. A height_after of
  // -1 means one line gives no full height to keep.
  struct Case {
    const char* what;
    bool one_line;
    float wanted, scale;
    bool one_line_after;
    float offset_after, height_after;
  } cases[] = {
      {"a plain drag", false, 400, 1, false, 10, 400},
      {"at the least full height", false, 199.6f, 1, false, 10, 200},
      {"below it folds to one line", false, 199, 1, true, 10 + 48 - 199, -1},
      {"never above 90 % of the screen", false, 980, 1, false, 10, 900},
      {"scaled heights are kept unscaled", false, 400, 2, false, 10, 200},
      {"one line stays until 24 above it", true, 72, 1, true, 10, -1},
      {"past that it unfolds at the least full height", true, 73, 1, false, 10 + 200 - 73, 200},
      {"the threshold scales", true, 90, 2, true, 10, -1},
  };
  for (const Case& c : cases) {
    OverlayEdgeIn in;
    in.one_line = c.one_line;
    in.wanted = c.wanted;
    in.full_min = 200;
    in.one_line_panel = 48;
    in.scale = c.scale;
    in.work_h = 1000;
    in.offset = 10;
    const OverlayEdgeOut out = OverlayEdgeDragStep(in);
    EXPECT_EQ(out.one_line, c.one_line_after) << c.what;
    EXPECT_FLOAT_EQ(out.offset, c.offset_after) << c.what;
    EXPECT_FLOAT_EQ(out.bottom_panel_height, c.height_after) << c.what;
  }
}
