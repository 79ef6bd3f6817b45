#include "app/essential/contact_sheet_paint.h"

#include <gtest/gtest.h>

namespace {

AnnotationStroke At(float x, float y) {
  AnnotationStroke s;
  s.points.push_back({x, y, 1});
  return s;
}

std::vector<float> Xs(const std::vector<AnnotationStroke>& list) {
  std::vector<float> xs;
  for (const AnnotationStroke& s : list) xs.push_back(s.points[0].x);
  return xs;
}

TEST(ContactSheetPaintBar, ItemsGroupsAndSeparatorsAtEveryScale) {
  struct Case {
    float scale, size_text, opacity_text;
    float size_w, opacity_w, window_w, window_h;
  };
  // Widths by hand: 6 tools (34 each, 4 apart), colour 50, Size max(34, round(text + 22)),
  // Opacity likewise, undo/redo/clear, close; 8 + line + 8 between groups, margins 6.
  const Case cases[] = {
      {1, 60, 80, 82, 102, 6 + (6 * 34 + 5 * 4) + 17 + 50 + 17 + (82 + 4 + 102) + 17 + (3 * 34 + 2 * 4) + 17 + 34 + 6, 46},
      // A scale of 0 is taken as 1.
      {0, 60, 80, 82, 102, 6 + (6 * 34 + 5 * 4) + 17 + 50 + 17 + (82 + 4 + 102) + 17 + (3 * 34 + 2 * 4) + 17 + 34 + 6, 46},
      // Narrow texts: the settings are never narrower than a button.
      {1, 4, 5, 34, 34, 6 + (6 * 34 + 5 * 4) + 17 + 50 + 17 + (34 + 4 + 34) + 17 + (3 * 34 + 2 * 4) + 17 + 34 + 6, 46},
      {2, 60, 80, 104, 124,
       12 + (6 * 68 + 5 * 8) + 34 + 100 + 34 + (104 + 8 + 124) + 34 + (3 * 68 + 2 * 8) + 34 + 68 + 12, 92},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const CsPaintBarPlan p = PlanCsPaintBar(c.scale, c.size_text, c.opacity_text);
    ASSERT_EQ(p.items.size(), 13u);
    for (int k = 0; k < 13; ++k) EXPECT_EQ(p.items[k].kind, k);
    EXPECT_FLOAT_EQ(p.items[7].width, c.size_w);
    EXPECT_FLOAT_EQ(p.items[8].width, c.opacity_w);
    EXPECT_FLOAT_EQ(p.window_w, c.window_w);
    EXPECT_FLOAT_EQ(p.window_h, c.window_h);
    ASSERT_EQ(p.separators.size(), 4u);
    // Items never overlap, and each separator lies in the gap between two groups.
    for (int k = 1; k < 13; ++k) EXPECT_GT(p.items[k].x, p.items[k - 1].x + p.items[k - 1].width);
    const int first_after[4] = {6, 7, 9, 12};
    const float s = c.scale > 0 ? c.scale : 1;
    for (int g = 0; g < 4; ++g) {
      const CsPaintBarItem& before = p.items[first_after[g] - 1];
      EXPECT_FLOAT_EQ(p.separators[g], before.x + before.width + 8 * s);
      EXPECT_FLOAT_EQ(p.items[first_after[g]].x, p.separators[g] + std::max(1.0f, s) + 8 * s);
    }
    EXPECT_FLOAT_EQ(p.items[0].x, 6 * s);
    EXPECT_FLOAT_EQ(p.items[1].x, 6 * s + 34 * s + 4 * s);
  }
}

TEST(ContactSheetPaintBar, ToolButtonsToggleAndShapeStartsTheLastShape) {
  struct Case {
    int tool, kind, last_shape, expected;
  };
  const Case cases[] = {
      {0, 1, 3, 1}, {1, 1, 3, 0},  // brush on, brush again back to select
      {1, 0, 3, 0}, {0, 0, 3, 0},  // select always selects
      {0, 2, 3, 6}, {6, 2, 3, 0},  // text note
      {0, 3, 3, 2}, {2, 3, 3, 0},  // arrow
      {0, 4, 3, 3}, {0, 4, 4, 4},  // shape: the last chosen
      {4, 4, 4, 0}, {3, 4, 4, 0},  // any active shape goes back to select
      {1, 4, 4, 4},                // from another tool to the shape
      {0, 5, 3, 5}, {5, 5, 3, 0},  // eraser
      {2, 7, 3, 2},                // a setting does not change the tool
  };
  for (const Case& c : cases)
    EXPECT_EQ(CsPaintToolAfterClick(c.tool, c.kind, c.last_shape), c.expected)
        << "tool " << c.tool << " kind " << c.kind << " last shape " << c.last_shape;
}

TEST(ContactSheetCanvasUndo, WholeListsMoveBetweenTheStacks) {
  CsCanvasDrawings d;
  // Empty stacks: nothing happens.
  EXPECT_FALSE(UndoStrokes(d));
  EXPECT_FALSE(RedoStrokes(d));
  EXPECT_FALSE(CsClearCanvasStrokes(d));
  EXPECT_TRUE(d.undo_stack.empty());

  // Two strokes drawn, each keeping a step first (as a release does).
  CsKeepUndoStep(d);
  d.strokes.push_back(At(1, 0));
  CsKeepUndoStep(d);
  d.strokes.push_back(At(2, 0));
  ASSERT_EQ(d.undo_stack.size(), 2u);

  ASSERT_TRUE(UndoStrokes(d));
  EXPECT_EQ(Xs(d.strokes), std::vector<float>({1}));
  ASSERT_TRUE(UndoStrokes(d));
  EXPECT_TRUE(d.strokes.empty());
  EXPECT_FALSE(UndoStrokes(d));
  ASSERT_TRUE(RedoStrokes(d));
  EXPECT_EQ(Xs(d.strokes), std::vector<float>({1}));
  EXPECT_EQ(d.redo_stack.size(), 1u);

  // A new step forgets what could be redone.
  CsKeepUndoStep(d);
  d.strokes.push_back(At(3, 0));
  EXPECT_TRUE(d.redo_stack.empty());
  EXPECT_FALSE(RedoStrokes(d));
  EXPECT_EQ(Xs(d.strokes), std::vector<float>({1, 3}));

  // Clear is one undo step; undo brings every stroke back, redo clears again.
  ASSERT_TRUE(CsClearCanvasStrokes(d));
  EXPECT_TRUE(d.strokes.empty());
  ASSERT_TRUE(UndoStrokes(d));
  EXPECT_EQ(Xs(d.strokes), std::vector<float>({1, 3}));
  ASSERT_TRUE(RedoStrokes(d));
  EXPECT_TRUE(d.strokes.empty());
}

TEST(ContactSheetCanvasUndo, EraserRemovesNearStrokesInOneStep) {
  CsCanvasDrawings d;
  d.strokes = {At(0, 0), At(7, 0), At(9, 0), At(100, 100)};
  AnnotationStroke long_one = At(50, 50);
  long_one.points.push_back({5, 5, 1});  // a later point passes near the pointer
  d.strokes.push_back(long_one);
  // At zoom 2 the eraser reaches 16 / 2 = 8 canvas units.
  EXPECT_EQ(CsEraseCanvasStrokes(d, 0, 0, 8), 3);
  EXPECT_EQ(Xs(d.strokes), std::vector<float>({9, 100}));
  ASSERT_EQ(d.undo_stack.size(), 1u);
  EXPECT_EQ(d.undo_stack[0].size(), 5u);
  // Nothing in reach: no step kept.
  EXPECT_EQ(CsEraseCanvasStrokes(d, -500, -500, 8), 0);
  EXPECT_EQ(d.undo_stack.size(), 1u);
  ASSERT_TRUE(UndoStrokes(d));
  EXPECT_EQ(d.strokes.size(), 5u);
}

}  // namespace
