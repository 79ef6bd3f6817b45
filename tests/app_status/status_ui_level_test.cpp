/*
 * Checks the JSON that two status functions build from plain records, with no window and no
 * drawing. A test fills a level state, a record of what was last drawn and the window flags,
 * passes a frame number and compares members of the answer. Two things decide whether a part is
 * described or null: the level, and how old the frame stamp in the last-drawn record is. The last
 * test does the same from a table for the earlier full picture, where the state number picks the
 * answer.
 */
#include "app/status/status_ui_level.h"
#include "app/essential/earlier_full_picture.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// The fifth value, true, marks the rectangle as one to report. A rectangle left at its default
// comes out as null, as the switch's "essential" does below.
EssentialRect R(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y1, true}; }

TEST(UiLevelUiStatus, CompleteLevelShowsFlaggedWindowsAndNoEssentialViews) {
  UiLevelState level;
  level.before_after = true;
  level.changes = 3;
  EssentialLastFrame last;
  // Stamped with frame 10, the frame the status is asked for, so it is not stale. The null for
  // "essential" below therefore comes from the level alone.
  last.views[0] = {10, json{{"cards", json::array()}}};
  const json b = UiLevelUiStatus(level, last, {true, false, true, false, false}, 10);
  EXPECT_TRUE(b["essential"].is_null());
  EXPECT_FALSE(b["auto_decoding"]);
  EXPECT_FALSE(b["before_after_applies"]);
  EXPECT_TRUE(b["before_after"]);
  EXPECT_EQ(b["changes"], 3);
  EXPECT_EQ(b["windows"].size(), 5u);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(b["windows"]["console"], (json{{"flag", true}, {"shown", true}}));
  EXPECT_EQ(b["windows"]["chat"], (json{{"flag", false}, {"shown", false}}));
  EXPECT_TRUE(b["question"].is_null());
  EXPECT_TRUE(b["switch"].is_null());
}

TEST(UiLevelUiStatus, EssentialLevelNeedsTheWindowOpenedThereAndFreshViews) {
  UiLevelState level;
  level.level = 0;
  level.before_after = true;
  // Index 2 is the console in both the flags and this array. The review session, index 0, has its
  // flag on too but was not opened at this level, so it reports flag true and shown false.
  level.opened_at_essential[2] = true;
  EssentialLastFrame last;
  last.views[1] = {9, json{{"rect", {1, 2, 3, 4}}}};   // the frame before: described
  last.views[2] = {8, json{{"rect", {1, 2, 3, 4}}}};   // two frames before: null
  last.level_switch.frame = 10;
  last.level_switch.whole = R(0.1f, 0, 10, 5);
  last.question.frame = 10;
  last.question.shown = false;
  const json b = UiLevelUiStatus(level, last, {true, false, true, false, false}, 10);
  EXPECT_TRUE(b["auto_decoding"]);
  EXPECT_TRUE(b["before_after_applies"]);
  EXPECT_EQ(b["windows"]["review-session"], (json{{"flag", true}, {"shown", false}}));
  EXPECT_EQ(b["windows"]["console"], (json{{"flag", true}, {"shown", true}}));
  ASSERT_TRUE(b["essential"].is_object());
  EXPECT_EQ(b["essential"].size(), 6u);
  EXPECT_EQ(b["essential"]["toolbar"], (json{{"rect", {1, 2, 3, 4}}}));
  EXPECT_TRUE(b["essential"]["context_line"].is_null());
  EXPECT_TRUE(b["essential"]["shots"].is_null());
  EXPECT_TRUE(b["question"].is_null());  // drawn but not open
  EXPECT_TRUE(b["switch"]["essential"].is_null());
  // 0.1f widened to double is not the double 0.1, so the expected value takes the same path
  // through float.
  EXPECT_DOUBLE_EQ(b["switch"]["whole"][0].get<double>(), static_cast<double>(0.1f));
  // Before any frame: frame 0 passes a part drawn at 0, nothing drawn gives null.
  const json start = UiLevelUiStatus(level, EssentialLastFrame(), {false, false, false, false, false}, 0);
  EXPECT_TRUE(start["switch"].is_null());
  EXPECT_EQ(start["windows"].size(), 5u);
}

}  // namespace

// Walks the state number through the answers: 0 is null, 1 loading, 2 ready, 3 failed, and an
// unlisted 7 reads as loading. Rectangles stay as corners, so {10, 20, 410, 236} is not turned
// into a width and height.
TEST(EarlierFullPictureStatus, StatesSizesAndTheLastDrawnRectangles) {
  EarlierFullPictureLast drawn;
  drawn.shown = true;
  drawn.picture = {10, 20, 410, 236, true};
  drawn.close = {400, 4, 420, 24, true};
  EarlierFullPictureLast close_only;
  close_only.close = {400, 4, 420, 24, true};
  struct Case {
    EarlierFullPicture picture;
    EarlierFullPictureLast last;
    json want;
  } cases[] = {
      {{0, 0, 0, "", "", 0}, drawn, nullptr},  // none open: null whatever was drawn before
      {{1, 0, 0, "k", "c", 0}, close_only,
       {{"state", "loading"}, {"width", 0}, {"height", 0}, {"picture", nullptr}, {"close", {400.0, 4.0, 420.0, 24.0}}}},
      {{3, 0, 0, "k", "c", 0}, EarlierFullPictureLast{},
       {{"state", "failed"}, {"width", 0}, {"height", 0}, {"picture", nullptr}, {"close", nullptr}}},
      // The picture's own size, whatever size it was drawn at.
      {{2, 4096, 2160, "k", "c", 5}, drawn,
       {{"state", "ready"},
        {"width", 4096},
        {"height", 2160},
        {"picture", {10.0, 20.0, 410.0, 236.0}},
        {"close", {400.0, 4.0, 420.0, 24.0}}}},
      {{7, 0, 0, "k", "c", 0}, EarlierFullPictureLast{},
       {{"state", "loading"}, {"width", 0}, {"height", 0}, {"picture", nullptr}, {"close", nullptr}}},
  };
  for (const Case& c : cases) EXPECT_EQ(EarlierFullPictureStatus(c.picture, c.last), c.want) << c.want.dump();
}
