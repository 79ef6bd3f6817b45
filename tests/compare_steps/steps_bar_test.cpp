/*
 * Checks the data behind the steps bar. BarFor takes a stack, its alignment, a line and the
 * playlist's row count, and gives the buttons, the line's mark and three menu entries, each with a
 * reason when disabled. PlaceBar finds a spot for the bar clear of other boxes.
 */
#include "compare/steps/steps_bar.h"

#include <gtest/gtest.h>

using namespace StepsBar;
using StepsStack::Row;
using StepsStack::Stack;
using StepsStack::Step;

TEST(StepsBarModel, ButtonsTipsAndMenuReasons) {
  Stack s;
  s.steps = {Step{"Layout", "api", {Row{"/sh010.mov", "sh010", 1, 1}}},
             Step{"Comp", "current", {Row{"/sh020.mov", "sh020", 1, 1}, Row{"/sh030.mov", "sh030", 1, 1}}},
             Step{"Empty", "api", {}}};
  s.clock = 1;
  // The step shown and the step holding the playlist differ here, so on_screen and clock must land
  // on different buttons.
  s.current = 0;
  const StepsStack::Alignment a = StepsStack::Align(s);
  Model m = BarFor(s, a, 0, 2);
  ASSERT_EQ(m.buttons.size(), 3u);
  EXPECT_EQ(m.buttons[0].tip, "Layout: 1 shot");
  EXPECT_TRUE(m.buttons[0].on_screen);
  EXPECT_EQ(m.buttons[1].tip, "Comp: 2 shots \xC2\xB7 the playlist on screen");
  EXPECT_TRUE(m.buttons[1].clock);
  EXPECT_EQ(m.buttons[2].tip, "Empty: 0 shots");
  EXPECT_FALSE(m.menu_enabled[0]);
  EXPECT_EQ(m.menu_reason[0], "the playlist on screen is a step already");
  EXPECT_TRUE(m.menu_enabled[1]);
  EXPECT_TRUE(m.menu_enabled[2]);
  EXPECT_EQ(m.line_mark, "Line 1: sh010 / sh020 differ; missing in Empty");
  // Line -1 stands for no line and gives no mark.
  EXPECT_EQ(BarFor(s, a, -1, 2).line_mark, "");

  // With no step holding the playlist, the first entry's refusal comes from the row count of 0
  // instead.
  s.clock = -1;
  m = BarFor(s, a, 0, 0, "not here");
  EXPECT_EQ(m.menu_reason[0], "the playlist is empty");
  EXPECT_FALSE(m.menu_enabled[1]);
  EXPECT_EQ(m.menu_reason[1], "not here");
  EXPECT_FALSE(m.menu_enabled[2]);
  EXPECT_EQ(m.menu_reason[2], "the playlist is empty");
  EXPECT_TRUE(BarFor(s, a, 0, 3).menu_enabled[0]);

  while (s.steps.size() < 6) s.steps.push_back(Step{"X", "api", {Row{"/x", "x", 1, 1}}});
  m = BarFor(s, a, 0, 3);
  for (int i : {0, 1}) {
    EXPECT_FALSE(m.menu_enabled[static_cast<std::size_t>(i)]);
    EXPECT_EQ(m.menu_reason[static_cast<std::size_t>(i)], "a stack holds 6 steps at most");
  }
  // The limit of six stops the first two entries but not the third.
  EXPECT_TRUE(m.menu_enabled[2]);
}

TEST(StepsBarModel, PlacementMovesBelowEachObstacle) {
  // Stacked obstacles: the bar comes to overlap each in turn.
  const std::vector<Box> stacked = {{0, 40, 500, 60}, {0, 0, 500, 30}, {0, 70, 500, 90}};
  // Each push goes to an obstacle's lower edge plus the gap of 4: from 10 to 34, then 64, then 94.
  const Box b = PlaceBar(10, 10, 100, 20, 4, stacked);
  EXPECT_FLOAT_EQ(b.y0, 94);
  EXPECT_FLOAT_EQ(b.y1, 114);
  EXPECT_FLOAT_EQ(b.x0, 10);
  EXPECT_FLOAT_EQ(b.x1, 110);
  // Beside an obstacle, or one of no size: the bar stays.
  EXPECT_FLOAT_EQ(PlaceBar(10, 10, 100, 20, 4, {{200, 0, 300, 50}, {0, 0, 0, 50}}).y0, 10);
  // Touching edges do not overlap.
  EXPECT_FLOAT_EQ(PlaceBar(10, 10, 100, 20, 4, {{0, 30, 500, 60}}).y0, 10);
  // Passes are bounded: obstacles one above the other keep pushing, at most n + 1 passes.
  std::vector<Box> chain;
  for (int i = 0; i < 3; ++i) chain.push_back({0, 300.0f - 100.0f * i, 500, 390.0f - 100.0f * i});
  const Box c = PlaceBar(10, 100, 100, 20, 4, chain);
  // The list runs from the lowest box up, so each pass meets one: 100 becomes 194, then 294, then
  // 394.
  EXPECT_FLOAT_EQ(c.y0, 394);
  EXPECT_FLOAT_EQ(PlaceBar(10, 10, 0, 20, 4, stacked).y0, 10);
}
