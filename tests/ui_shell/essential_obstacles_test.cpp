// What keeps clear of the Essential viewer toolbar: the obstacles it offers
// and the slide of a box below them.
#include <gtest/gtest.h>

#include <vector>

#include "ui/shell/essential_last.h"

namespace {

TEST(EssentialObstacles, ToolbarThenContextLineOnlyWhenFreshAtEssential) {
  EssentialLastFrame last;
  last.toolbar = {10, true, {100, 40, 600, 80}};
  last.context_line = {10, true, {250, 84, 450, 100}};
  struct Case {
    const char* name;
    int level, frame;
    bool toolbar_shown, line_shown;
    std::size_t want;
  };
  const Case cases[] = {
      {"essential, this frame", 0, 10, true, true, 2},
      {"essential, the frame after", 0, 11, true, true, 2},
      {"two frames old", 0, 12, true, true, 0},
      {"complete", 1, 10, true, true, 0},
      {"no toolbar: the line is not looked at", 0, 10, false, true, 0},
      {"toolbar without its line", 0, 10, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EssentialLastFrame l = last;
    l.toolbar.shown = c.toolbar_shown;
    l.context_line.shown = c.line_shown;
    std::vector<ScreenRect> out;
    AddEssentialToolbarObstacleFor(l, c.level, c.frame, out);
    ASSERT_EQ(out.size(), c.want);
    if (!out.empty()) {
      EXPECT_EQ(out[0].y1, 80.0f);
    }
    if (out.size() > 1) {
      EXPECT_EQ(out[1].y1, 100.0f);
    }
  }
}

TEST(EssentialObstacles, StackBelowObstacles) {
  const std::vector<ScreenRect> bar_and_line = {{100, 40, 600, 80}, {250, 84, 450, 100}};
  // Below the bar, then below the line it now meets.
  EXPECT_EQ(StackBelowObstacles(200, 500, 50, 30, bar_and_line, 4), 104.0f);
  // Beside the bar: nothing moves; touching edges do not overlap.
  EXPECT_EQ(StackBelowObstacles(600, 700, 50, 30, bar_and_line, 4), 50.0f);
  EXPECT_EQ(StackBelowObstacles(0, 100, 50, 30, bar_and_line, 4), 50.0f);
  EXPECT_EQ(StackBelowObstacles(200, 500, 100, 30, bar_and_line, 4), 100.0f);
  // An empty box or an empty obstacle moves nothing.
  EXPECT_EQ(StackBelowObstacles(500, 200, 50, 30, bar_and_line, 4), 50.0f);
  EXPECT_EQ(StackBelowObstacles(200, 500, 50, 0, bar_and_line, 4), 50.0f);
  EXPECT_EQ(StackBelowObstacles(200, 500, 50, 30, {{300, 0, 300, 900}}, 4), 50.0f);
  // A list later in order than the box's move is met on the next pass.
  const std::vector<ScreenRect> reversed = {bar_and_line[1], bar_and_line[0]};
  EXPECT_EQ(StackBelowObstacles(200, 500, 50, 30, reversed, 4), 104.0f);
  // A ladder of n obstacles each under the last stops after n + 1 passes.
  std::vector<ScreenRect> ladder;
  for (int i = 4; i >= 0; --i) ladder.push_back({0, float(10 * i), 10, float(10 * i + 10)});
  const float y = StackBelowObstacles(0, 10, 0, 10, ladder, 0);
  EXPECT_EQ(y, 50.0f);
}

}  // namespace
