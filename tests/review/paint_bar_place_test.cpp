// The skinned bar's full plan for the room there is, its default place and
// how it keeps clear of the view control and of a selection.
#include <gtest/gtest.h>

#include <string>

#include "review/paint_bar_place.h"

namespace {

PaintBarMeasures Measures(float s) {
  PaintBarMeasures m;
  m.scale = s;
  m.toolNameWidth = 38 * s;
  m.labelWidth[0] = 26 * s;
  m.labelWidth[1] = 50 * s;
  m.labelWidth[2] = 55 * s;
  m.valueWidth[0] = 35 * s;
  m.valueWidth[1] = 38 * s;
  m.valueWidth[2] = 28 * s;
  return m;
}

}  // namespace

TEST(PaintBarPlan, DropsLabelsThenToolNameAndKeepsTheTrailingButtons) {
  // The trailing presets and close buttons take 89 px at scale 1 and 178 at
  // scale 2; the room is measured from each variant's own width.
  struct Case {
    float scale;
    int variant;  // 0 full, 1 without labels, 2 without either
    float extra;  // room beyond variant width + trailing part
    bool toolName, labels, fits;
  };
  const Case cases[] = {
      {1, 0, 0, true, true, true},     {1, 0, -1, true, false, true},  {1, 1, 0, true, false, true},
      {1, 1, -1, false, false, true},  {1, 2, 0, false, false, true},  {1, 2, -1, false, false, false},
      {2, 0, 0, true, true, true},     {2, 0, -1, true, false, true},  {2, 1, -1, false, false, true},
      {2, 2, -1, false, false, false}, {1.5f, 0, 0, true, true, true}, {1.5f, 1, -1, false, false, true},
  };
  for (const Case& c : cases) {
    const PaintBarMeasures m = Measures(c.scale);
    const float s = c.scale;
    const float trailing = std::round(51 * s) + std::round(34 * s) + std::round(4 * s);
    const PaintBarPlan variant = LayPaintBar(m, c.variant < 2, c.variant < 1);
    const float room = variant.width + trailing + c.extra;
    const PaintBarPlan plan = PlanSkinPaintBar(m, room);
    const std::string what = "scale " + std::to_string(s) + " variant " + std::to_string(c.variant) + " extra " +
                             std::to_string(c.extra);
    EXPECT_EQ(plan.toolNameShown, c.toolName) << what;
    EXPECT_EQ(plan.labelsShown, c.labels) << what;
    EXPECT_EQ(plan.fits, c.fits) << what;
    EXPECT_EQ(plan.height, std::round(46 * s)) << what;

    // The trailing part follows the last item: separator, presets, close.
    ASSERT_FALSE(plan.slots.empty());
    const float last_end = plan.slots.back().x + plan.slots.back().width;
    ASSERT_FALSE(plan.separators.empty());
    const float sep = plan.separators.back();
    EXPECT_NEAR(sep - last_end, 8 * s, 1.01f) << what;
    EXPECT_GT(plan.presetsX, sep) << what;
    EXPECT_EQ(plan.presetsWidth, std::round(34 * s)) << what;
    EXPECT_EQ(plan.closeX, plan.presetsX + std::round(34 * s) + std::round(4 * s)) << what;
    EXPECT_EQ(plan.closeWidth, std::round(34 * s)) << what;
    EXPECT_NEAR(plan.width - (plan.closeX + plan.closeWidth), 6 * s, 0.51f) << what;
    // At whole scales a bar that fits is within the room it was given.
    if (plan.fits && s == std::round(s)) {
      EXPECT_LE(plan.width, room) << what;
    }
  }
}

TEST(PaintBarPlan, ToolNames) {
  const struct {
    int tool, shape;
    const char* name;
  } cases[] = {{0, 0, "Brush"},  {1, 0, "Text"},   {2, 0, "Arrow"},        {3, 0, "Square"}, {3, 1, "Circle"},
               {4, 0, "Laser"},  {5, 0, "Eraser"}, {6, 0, "Color Picker"}, {-1, 0, "Select"}, {9, 0, "Select"}};
  for (const auto& c : cases) EXPECT_EQ(PaintBarToolName(c.tool, c.shape), c.name) << c.tool << "/" << c.shape;
}

TEST(PaintBarPlace, DefaultNearTheBottomRisingWithTheTimeline) {
  struct Case {
    float timeline, windowRight, areaHeight, scale;
    float x, y;
  };
  // Area at (100, 50), 1000 wide; bar 500 x 46 (scaled).
  const Case cases[] = {
      {0, 1920, 600, 1, 350, 588},   // centred, 16 above the bottom
      {120, 1920, 600, 1, 350, 468},  // the timeline strip over the viewer lifts it
      {60, 1920, 600, 1, 350, 528},   // half-way through its slide
      {0, 400, 600, 1, 8, 588},       // the window too narrow: the left bound wins
      {0, 1920, 40, 1, 350, 58},      // too low an area: 8 below its top
      {0, 1920, 600, 2, 350, 526},    // 16s and the taller bar at scale 2
  };
  for (const Case& c : cases) {
    PaintBarDefaultInput in;
    in.areaCorner = {100, 50};
    in.areaSize = {1000, c.areaHeight};
    in.timelineOver = c.timeline;
    in.windowLeft = 0;
    in.windowRight = c.windowRight;
    in.barSize = {500, 46 * c.scale};
    in.scale = c.scale;
    const PaintBarXY at = PaintBarDefaultPlace(in);
    EXPECT_EQ(at.x, c.x) << c.timeline << " " << c.windowRight << " " << c.areaHeight;
    EXPECT_EQ(at.y, c.y) << c.timeline << " " << c.windowRight << " " << c.areaHeight;
  }
}

TEST(PaintBarPlace, ClassicWindowFirstAppearsCentredNearTheBottomAndInside) {
  const struct {
    float x0, y0, w, h, timeline, scale;
    float x, y;
  } cases[] = {
      {100, 50, 1250, 700, 0, 1, 100 + 400, 50 + 700 - 60},      // centred on 450 px, 60 above the bottom
      {100, 50, 1250, 700, 120, 1, 500, 50 + 700 - 120 - 60},    // the timeline over the picture lifts it
      {100, 50, 1250, 700, 0, 2, 100 + 175, 50 + 700 - 120},     // 900 and 120 at scale 2
      {100, 50, 300, 700, 0, 1, 110, 690},                       // narrower than 450: 10 inside the left edge
      {100, 50, 800, 40, 0, 1, 275, 60},                         // too low: 10 inside the top edge
      {0, 0, 450, 70, 0, 0, 10, 10},                             // no scale counts as 1
  };
  for (const auto& c : cases) {
    const PaintBarXY at = ClassicPaintBarFirstPlace({c.x0, c.y0}, {c.w, c.h}, c.timeline, c.scale);
    EXPECT_FLOAT_EQ(at.x, c.x) << c.w << "x" << c.h << " at " << c.scale;
    EXPECT_FLOAT_EQ(at.y, c.y) << c.w << "x" << c.h << " at " << c.scale;
  }
}

TEST(PaintBarPlace, DraggedPartlyOutsideIsPulledBackInside) {
  const PaintBarXY size{400, 46};
  const PaintBarXY corner{0, 0}, area{1000, 600};
  const PaintBarXY in = PaintBarKeptInside({-50, 580}, size, corner, area, 10);
  EXPECT_EQ(in.x, 10);
  EXPECT_EQ(in.y, 544);
  // Larger than the area: the lower bound wins.
  const PaintBarXY big = PaintBarKeptInside({300, 0}, {1200, 46}, corner, area, 10);
  EXPECT_EQ(big.x, 10);
}

TEST(PaintBarPlace, KeepsClearOfTheViewControl) {
  struct Case {
    const char* what;
    PaintBarRect view;
    bool counts;
    PaintBarXY at;
    bool userPlaced;
    PaintBarXY expect;
    bool conflict;
  };
  // Area 1000 x 600 at the origin, bar 400 x 46, scale 1: clearance 4, margin 10.
  const Case cases[] = {
      {"far from it", {800, 20, 980, 60}, true, {300, 540}, false, {300, 540}, false},
      {"not published lately", {400, 540, 600, 580}, false, {300, 540}, false, {300, 540}, false},
      {"no room below: above", {400, 540, 600, 580}, true, {300, 540}, false, {300, 490}, false},
      {"below it", {400, 10, 600, 50}, true, {300, 20}, false, {300, 54}, false},
      {"within the clearance only", {400, 540, 600, 580}, true, {300, 491}, false, {300, 490}, false},
      {"to its left", {500, 5, 600, 595}, true, {300, 300}, false, {96, 300}, false},
      {"no room anywhere", {400, 5, 600, 595}, true, {300, 300}, false, {300, 300}, true},
      {"user placed over it stays", {400, 540, 600, 580}, true, {300, 540}, true, {300, 540}, true},
      {"user placed close but not over", {400, 540, 600, 580}, true, {300, 490}, true, {300, 490}, false},
  };
  for (const Case& c : cases) {
    PaintBarAvoidance memory;
    PaintBarObstacles ob;
    ob.viewControlCounts = c.counts;
    ob.viewControl = c.view;
    const PaintBarClearPlace kept =
        KeepPaintBarOffViewControl(memory, c.at, {400, 46}, {0, 0}, {1000, 600}, c.userPlaced, ob, 1);
    EXPECT_EQ(kept.position.x, c.expect.x) << c.what;
    EXPECT_EQ(kept.position.y, c.expect.y) << c.what;
    EXPECT_EQ(kept.viewConflict, c.conflict) << c.what;
  }
}

TEST(PaintBarPlace, MovesOnceForADraggedSelectionThenHolds) {
  PaintBarAvoidance memory;
  PaintBarObstacles ob;
  ob.selectionBoxDrawn = true;
  ob.selectionBox = {350, 500, 450, 560};  // grown by 22: 328..472, 478..582
  const PaintBarXY size{400, 46};
  const PaintBarXY corner{0, 0}, area{1000, 600};

  // Covered: no room below, so above the grown box.
  PaintBarClearPlace k = KeepPaintBarOffViewControl(memory, {300, 540}, size, corner, area, false, ob, 1);
  EXPECT_EQ(k.position.x, 300);
  EXPECT_EQ(k.position.y, 428);
  EXPECT_TRUE(memory.holding);

  // While the drag goes on the bar holds, wherever the box goes.
  ob.selectionGesture = true;
  ob.selectionBox = {100, 100, 200, 460};
  k = KeepPaintBarOffViewControl(memory, {300, 540}, size, corner, area, false, ob, 1);
  EXPECT_EQ(k.position.y, 428);

  // The selection gone: the memory clears and the default place returns.
  ob = PaintBarObstacles{};
  k = KeepPaintBarOffViewControl(memory, {300, 540}, size, corner, area, false, ob, 1);
  EXPECT_EQ(k.position.y, 540);
  EXPECT_FALSE(memory.holding);

  // A box the bar does not touch holds the current place.
  ob.selectionBoxDrawn = true;
  ob.selectionBox = {50, 50, 100, 100};
  k = KeepPaintBarOffViewControl(memory, {300, 540}, size, corner, area, false, ob, 1);
  EXPECT_EQ(k.position.y, 540);
  EXPECT_TRUE(memory.holding);
  EXPECT_EQ(memory.held.y, 540);
}

TEST(PaintBarPlace, SelectionAndViewControlTogether) {
  // Below the box is the view control and above it the area ends, so the
  // bar goes left of the box.
  PaintBarAvoidance memory;
  PaintBarObstacles ob;
  ob.selectionBoxDrawn = true;
  ob.selectionBox = {600, 320, 700, 500};  // grown: 578..722, 298..522
  ob.viewControlCounts = true;
  ob.viewControl = {550, 526, 750, 590};
  const PaintBarClearPlace k =
      KeepPaintBarOffViewControl(memory, {400, 450}, {300, 46}, {0, 250}, {1000, 350}, false, ob, 1);
  EXPECT_EQ(k.position.x, 578 - 4 - 300);
  EXPECT_EQ(k.position.y, 450);
  EXPECT_FALSE(k.viewConflict);
}
