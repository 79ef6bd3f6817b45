/*
 * Checks the decisions behind comparing steps of one playlist line: which media track B gets,
 * which frame each pane shows, how panes are labelled and placed, and which frame is held or comes
 * next. The first two tests build their input with ThreeSteps and change the copy they get; the
 * others pass plain values. Tables keep inputs beside expected results, and a failure prints the
 * case's name or main inputs.
 */
#include "compare/steps/steps_view_layout.h"

#include <gtest/gtest.h>

#include <limits>

using namespace StepsView;
using StepsStack::Row;
using StepsStack::Stack;
using StepsStack::Step;

namespace {

Stack ThreeSteps(int clock, int current) {
  Stack s;
  s.steps = {Step{"Layout", "api", {Row{"/l0", "l0", 10, 1}, Row{"", "", 0, 1}}},
             Step{"Anim", "api", {Row{"/a0", "a0", 10, 1}, Row{"/a1", "a1", 10, 1}}},
             Step{"Comp", "api", {Row{"/c0", "c0", 10, 1001}}}};
  s.clock = clock;
  s.current = current;
  return s;
}

}  // namespace

TEST(StepsViewLayout, WantForTrackB) {
  // With the clock step on screen, B gets a neighbour: step 1 for clock 0 and also for clock 2.
  // With another step on screen, B carries that step itself, along with the audio and paint 1.
  struct Case {
    const char* what;
    int clock, current, line, look;
    bool valid;
    int b_step;
    const char* path;
    int paint;
    // A gap counts as missing only when the shown step is not the clock step; with the clock step
    // shown and line -1, B is merely empty.
    bool audio_b, missing;
  } cases[] = {
      {"no clock step", -1, 0, 0, 0, false, -1, "", 0, false, false},
      {"current out of range", 0, 3, 0, 0, false, -1, "", 0, false, false},
      {"playlist is step 0 and shown", 0, 0, 0, 0, true, 1, "/a0", 0, false, false},
      {"playlist is step 0, wipe", 0, 0, 0, 1, true, 1, "/a0", 2, false, false},
      {"playlist is step 0, difference", 0, 0, 0, 2, true, 1, "/a0", 3, false, false},
      {"playlist is step 2 and shown", 2, 2, 0, 0, true, 1, "/a0", 0, false, false},
      {"another step shown", 2, 0, 0, 0, true, 0, "/l0", 1, true, false},
      {"shown step has no media here", 1, 0, 1, 0, true, -1, "", 0, false, true},
      {"shown step has no row here", 0, 2, 1, 0, true, -1, "", 0, false, true},
      {"no line", 0, 2, -1, 0, true, -1, "", 0, false, true},
      {"no line, playlist shown", 0, 0, -1, 0, true, -1, "", 0, false, false},
  };
  for (const Case& c : cases) {
    const Want w = WantFor(ThreeSteps(c.clock, c.current), c.line, c.look);
    EXPECT_EQ(w.valid, c.valid) << c.what;
    EXPECT_EQ(w.b_step, c.b_step) << c.what;
    EXPECT_EQ(w.b_path, c.path) << c.what;
    EXPECT_EQ(w.has_b, c.b_step >= 0) << c.what;
    EXPECT_EQ(w.paint, c.paint) << c.what;
    EXPECT_EQ(w.audio_b, c.audio_b) << c.what;
    EXPECT_EQ(w.audio_a, !c.audio_b) << c.what;
    EXPECT_EQ(w.missing, c.missing) << c.what;
  }
  // A single step has no neighbour to put on B, so paint stays 0 even though look 1 asks for a
  // wipe.
  Stack one;
  one.steps = {Step{"Only", "current", {Row{"/o", "o", 1, 1}}}};
  one.clock = 0;
  const Want w = WantFor(one, 0, 1);
  EXPECT_TRUE(w.valid);
  EXPECT_FALSE(w.has_b);
  EXPECT_EQ(w.paint, 0);

  // GridWant chooses differently from WantFor: with clock and current both 2, B takes step 0's
  // /l0, not the neighbour's /a0. B stays empty when step 0 is the clock or has no media on the
  // line.
  EXPECT_FALSE(GridWant(ThreeSteps(-1, 0), 0).valid);
  EXPECT_FALSE(GridWant(ThreeSteps(0, 0), 0).has_b);
  const Want g = GridWant(ThreeSteps(2, 2), 0);
  EXPECT_EQ(g.b_path, "/l0");
  EXPECT_TRUE(g.audio_b);
  EXPECT_EQ(g.paint, 0);
  EXPECT_FALSE(GridWant(ThreeSteps(2, 2), 1).has_b);
}

TEST(StepsViewLayout, PanesMatchFramesByFirstFrameNumber) {
  Stack s = ThreeSteps(0, 1);
  s.steps[0].rows[0].start = 1001;
  s.steps[0].rows[0].frames = 20;
  s.steps[2].rows[0] = Row{"/c0", "c0", 1015, 1};
  s.steps[1].rows[0].frames = 0;  // not probed yet
  // The last argument 0 matches by frame number: each pane takes 1011 minus its own start, so step
  // 0 lands on 1011 - 1001 = 10.
  const auto panes = PanesAt(s, 0, 10, 1001, 1011, 0);
  ASSERT_EQ(panes.size(), 3u);
  EXPECT_EQ(panes[0].frame, 10);
  EXPECT_TRUE(panes[0].clock);
  EXPECT_EQ(panes[0].label, "Layout \xC2\xB7 frame 1011");
  EXPECT_TRUE(panes[1].loading);
  EXPECT_FALSE(panes[1].has_frame);
  EXPECT_TRUE(panes[1].shown);
  EXPECT_EQ(panes[1].label, "Anim \xC2\xB7 loading");
  EXPECT_TRUE(panes[2].has_frame);  // frame 1011 is index 1010 of a clip starting at 1
  EXPECT_EQ(panes[2].frame, 1010);
  // 1010 frames cover indices 0 to 1009, so index 1010 is one past the end. The pane keeps its row
  // and loses only its frame.
  s.steps[2].rows[0].frames = 1010;
  const auto beyond = PanesAt(s, 0, 10, 1001, 1011, 0);
  EXPECT_FALSE(beyond[2].has_frame);
  EXPECT_EQ(beyond[2].frame, -1);
  EXPECT_EQ(beyond[2].row, 0);
  EXPECT_EQ(beyond[2].label, "Comp \xC2\xB7 no frame 1011");
  // By index every step takes the same frame.
  EXPECT_EQ(PanesAt(s, 0, 3, 1001, 4, 1)[0].frame, 3);
  // A line with no row or no media.
  const auto line1 = PanesAt(s, 1, 0, 1, 1, 0);
  // An empty path and an absent row both give row -1.
  EXPECT_EQ(line1[0].row, -1);
  EXPECT_EQ(line1[1].row, 1);
  EXPECT_EQ(line1[2].row, -1);
  // Four more steps make seven, but the panes stop at six.
  for (int i = 0; i < 4; ++i) s.steps.push_back(Step{"X", "api", {Row{"/x", "x", 5, 1}}});
  EXPECT_EQ(PanesAt(s, 0, 0, 1, 1, 0).size(), 6u);
}

// Empty parts drop out together with their separator, and a negative frame number is printed as it
// is.
TEST(StepsViewLayout, PaneLabels) {
  EXPECT_EQ(StepsLayout::PaneLabel("Anim", "", "", 1001, true), "Anim \xC2\xB7 frame 1001");
  EXPECT_EQ(StepsLayout::PaneLabel("Anim", "", "", 1001, false), "Anim \xC2\xB7 no frame 1001");
  EXPECT_EQ(StepsLayout::PaneLabel("Anim", "v2", "", -7, true), "Anim \xC2\xB7 v2 \xC2\xB7 frame -7");
  EXPECT_EQ(StepsLayout::PaneLabel("", "", "b", 3, true), "b \xC2\xB7 frame 3");
  EXPECT_EQ(StepsLayout::PaneLabel("", "", "", 3, false), "no frame 3");
}

TEST(StepsViewLayout, GridCellsAndPictureFit) {
  struct Case {
    int n;
    int cols, rows;
  } cases[] = {{1, 1, 1}, {2, 2, 1}, {3, 2, 2}, {4, 2, 2}, {5, 3, 2}, {6, 3, 2}};
  // Cells fill row by row with a gap of 4 at scale 1. For n = 5 the grid is 3 by 2: w = (800 - 8)
  // / 3 = 264, h = (400 - 4) / 2 = 198, and the last cell starts at x = 278, y = 222.
  for (const Case& c : cases) {
    const auto cells = GridCells(c.n, 800, 400, 1.0f, 10, 20);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(c.n));
    const float w = (800.0f - (c.cols - 1) * 4.0f) / c.cols, h = (400.0f - (c.rows - 1) * 4.0f) / c.rows;
    EXPECT_FLOAT_EQ(cells[0].w, w) << c.n;
    EXPECT_FLOAT_EQ(cells[0].h, h) << c.n;
    EXPECT_FLOAT_EQ(cells.back().x, 10 + ((c.n - 1) % c.cols) * (w + 4)) << c.n;
    EXPECT_FLOAT_EQ(cells.back().y, 20 + ((c.n - 1) / c.cols) * (h + 4)) << c.n;
  }
  EXPECT_TRUE(GridCells(0, 800, 400, 1, 0, 0).empty());
  EXPECT_FLOAT_EQ(GridCells(2, 10, 10, 2.0f, 0, 0)[0].w, 1.0f);  // gap 8
  // The gap of 8 exceeds the width of 4; the cell width stops at 0 instead of going negative.
  EXPECT_FLOAT_EQ(GridCells(2, 4, 10, 2.0f, 0, 0)[0].w, 0.0f);

  const Cell wide{0, 0, 400, 100};
  // The picture keeps its aspect and is centred: height 100 at aspect 0.5 gives width 50, leaving
  // (400 - 50) / 2 = 175 on each side.
  const Cell portrait = FitInCell(wide, 0.5f);
  EXPECT_FLOAT_EQ(portrait.w, 50);
  EXPECT_FLOAT_EQ(portrait.h, 100);
  EXPECT_FLOAT_EQ(portrait.x, 175);
  const Cell tall{0, 0, 100, 400};
  const Cell letter = FitInCell(tall, 2.0f);
  EXPECT_FLOAT_EQ(letter.h, 50);
  EXPECT_FLOAT_EQ(letter.y, 175);
  // An aspect of zero or infinity cannot be fitted, so the cell's full height is kept.
  EXPECT_FLOAT_EQ(FitInCell(tall, 0.0f).h, 400);
  EXPECT_FLOAT_EQ(FitInCell(tall, std::numeric_limits<float>::infinity()).h, 400);
}

TEST(StepsViewLayout, HeldFrameAndTheGatesNextFrame) {
  struct Held {
    std::vector<int> frames;
    int wanted, count, shown;
  } held[] = {
      {{3, 7, 5}, 5, 10, 5},     // exact
      {{3, 7, 1}, 5, 10, 3},     // nearest before
      {{8, 9}, 0, 10, 9},        // wraps back around the clip's end
      {{-1, 2}, 1, 10, 2},       // negative slots skipped; 2 is 9 behind 1
      {{}, 1, 10, -1},
      {{4, 4}, 6, 10, 4},
  };
  // The smallest distance back from the wanted frame, modulo the count, wins: for {3, 7, 1} and 5
  // of 10 the distances are 2, 8 and 4, so 3 is held.
  for (const Held& h : held) EXPECT_EQ(HeldFrame(h.frames, h.wanted, h.count), h.shown) << h.wanted;
  struct Next {
    int playhead, in, out, frames;
    bool reverse;
    int next;
  } next[] = {
      {3, 0, 9, 10, false, 4},  {9, 0, 9, 10, false, 0},  {9, 2, 9, 10, false, 2},
      {5, 0, -1, 10, false, 6}, {9, 0, -1, 10, false, 0}, {9, 0, 40, 10, false, 0},
      {3, 0, 9, 10, true, 2},   {0, 0, 9, 10, true, 9},   {2, 2, 7, 10, true, 7},
      {3, 8, 5, 10, false, 4},  {3, 8, 5, 10, true, 2},
  };
  // Stepping past one end of in..out wraps to the other. An out of -1 or 40 acts as the last
  // frame, 9, and with in beyond out (8..5) frame 3 still steps to 4 or 2.
  for (const Next& n : next)
    EXPECT_EQ(NextGateFrame(n.playhead, n.in, n.out, n.frames, n.reverse), n.next)
        << n.playhead << " " << n.in << ".." << n.out << " " << n.reverse;
}
