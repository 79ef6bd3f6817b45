// Drawing on the viewport without a window: press, drag and release of the
// brush, arrow and eraser on a frame map, the half-pixel sample rule, Undo
// and Redo, and the tool keys' gates on a following seat.
#include <gtest/gtest.h>

#include "app/review/frame_drawings.h"
#include "app/review/paint_input.h"
#include "fake_session_seat.h"
#include "review/paint_tools.h"

namespace {

// A 400 x 200 picture at (100, 50).
PaintPicture Pic() {
  PaintPicture p;
  p.x = 100;
  p.y = 50;
  p.width = 400;
  p.height = 200;
  return p;
}

struct Sends {
  int partial = 0, final = 0;
  std::function<void(bool)> fn() {
    return [this](bool f) { ++(f ? final : partial); };
  }
};

PaintPointerFrame At(float x, float y, bool pressed, bool down, bool released = false, bool shift = false) {
  PaintPointerFrame f;
  f.at = {x, y};
  f.pressed = pressed;
  f.down = down;
  f.released = released;
  f.shift = shift;
  return f;
}

struct PaintInput : ::testing::Test {
  void SetUp() override { g_paint_press = PaintPress{}; }
  void TearDown() override { g_paint_press = PaintPress{}; }
  FrameAnnotationMap frames;
  Sends sends;
};

}  // namespace

TEST_F(PaintInput, BrushSamplesOnlyWhenThePointerMovedHalfAPixel) {
  ASSERT_TRUE(PaintPointerStep(frames, 0, 7, kToolBrush, Pic(), At(200, 100, true, true), sends.fn()));
  ASSERT_EQ(frames[7].strokes.size(), 1u);
  EXPECT_EQ(frames[7].undo_stack.size(), 1u);
  EXPECT_EQ(frames[7].strokes[0].type, 0);
  EXPECT_EQ(sends.partial, 1);
  // Distances from the last point, in screen pixels.
  const struct {
    float dx;
    std::size_t points;
  } moves[] = {{0.4f, 1u}, {0.6f, 2u}};
  for (const auto& m : moves) {
    PaintPointerStep(frames, 0, 7, kToolBrush, Pic(), At(200.0f + m.dx, 100, false, true), sends.fn());
    EXPECT_EQ(frames[7].strokes[0].points.size(), m.points) << m.dx;
  }
  PaintPointerStep(frames, 0, 7, kToolBrush, Pic(), At(300, 150, false, true), sends.fn());
  PaintPointerStep(frames, 0, 7, kToolBrush, Pic(), At(300, 150, false, false, true), sends.fn());
  EXPECT_FALSE(g_paint_press.painting);
  EXPECT_EQ(sends.final, 1);
  EXPECT_FLOAT_EQ(frames[7].strokes[0].points.back().x, 0.5f);
  EXPECT_FLOAT_EQ(frames[7].strokes[0].points.back().y, 0.5f);
}

TEST_F(PaintInput, ArrowSnapsUnderShiftAndTheEraserTakesWhatItCrosses) {
  PaintPointerStep(frames, 0, 1, kToolArrow, Pic(), At(200, 100, true, true), sends.fn());
  PaintPointerStep(frames, 0, 1, kToolArrow, Pic(), At(230, 90, false, true, false, true), sends.fn());
  PaintPointerStep(frames, 0, 1, kToolArrow, Pic(), At(230, 90, false, false, true, true), sends.fn());
  ASSERT_EQ(frames[1].strokes.size(), 1u);
  const auto& pts = frames[1].strokes[0].points;
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_NEAR((pts[1].x - pts[0].x) * 400.0f, std::sqrt(1000.0f), 1e-3);
  EXPECT_NEAR(pts[1].y, pts[0].y, 1e-6);

  // Nothing under the eraser: one undo snapshot from the press, nothing sent.
  const int sent = sends.partial + sends.final;
  PaintPointerStep(frames, 0, 1, kToolEraser, Pic(), At(450, 220, true, true), sends.fn());
  PaintPointerStep(frames, 0, 1, kToolEraser, Pic(), At(450, 220, false, false, true), sends.fn());
  EXPECT_EQ(frames[1].undo_stack.size(), 2u);
  EXPECT_EQ(frames[1].strokes.size(), 1u);
  EXPECT_EQ(sends.partial + sends.final, sent);
  // Across the arrow it goes, in one undo step.
  PaintPointerStep(frames, 0, 1, kToolEraser, Pic(), At(215, 80, true, true), sends.fn());
  PaintPointerStep(frames, 0, 1, kToolEraser, Pic(), At(215, 100, false, true), sends.fn());
  PaintPointerStep(frames, 0, 1, kToolEraser, Pic(), At(215, 120, false, true), sends.fn());
  PaintPointerStep(frames, 0, 1, kToolEraser, Pic(), At(215, 120, false, false, true), sends.fn());
  EXPECT_TRUE(frames[1].strokes.empty());
  ASSERT_TRUE(UndoStrokes(frames[1]));
  EXPECT_EQ(frames[1].strokes.size(), 1u);
  ASSERT_TRUE(RedoStrokes(frames[1]));
  EXPECT_TRUE(frames[1].strokes.empty());
  EXPECT_FALSE(RedoStrokes(frames[1])) << "an empty stack does nothing";
}

TEST_F(PaintInput, SelectAndLaserNeverTakeThePress) {
  for (int tool : {kToolSelect, kToolLaser, kToolPicker})
    EXPECT_FALSE(PaintPointerStep(frames, 0, 1, tool, Pic(), At(200, 100, true, true), sends.fn())) << tool;
  EXPECT_TRUE(frames.empty());
}

TEST(PaintToolKeys, GatesOfTheSeat) {
  FakeSessionSeat seat;
  const struct {
    const char* seat;
    std::function<void()> put;
  } seats[] = {{"alone", [&] { seat.Alone(); }},
               {"guest following", [&] { seat.Guest(); }},
               {"guest driving", [&] { seat.GuestDriving(); }}};
  for (const auto& s : seats) {
    s.put();
    const PaintToolKeyGate gate = PaintToolKeyGateNow();
    const bool may_paint = PaintAllowedHere();
    const bool follower = std::string(s.seat) == "guest following";
    EXPECT_EQ(PaintToolAfterKey(kToolSelect, kToolText, gate), follower ? kToolSelect : kToolText) << s.seat;
    EXPECT_EQ(PaintToolAfterKey(kToolSelect, kToolBrush, gate), may_paint ? kToolBrush : kToolSelect) << s.seat;
    EXPECT_EQ(PaintToolAfterKey(kToolSelect, kToolLaser, gate), kToolLaser) << s.seat << ": the laser always";
    EXPECT_EQ(PaintToolAfterKey(kToolArrow, kToolSelect, gate), kToolSelect) << s.seat;
  }
  seat.Alone();
  const PaintToolKeyGate alone = PaintToolKeyGateNow();
  EXPECT_EQ(PaintToolAfterKey(kToolBrush, kToolBrush, alone), kToolSelect) << "the active tool's key turns it off";
  EXPECT_EQ(PaintToolAfterKey(kToolBrush, kToolShape, alone), kToolShape);
}

TEST(PenEraserEnd, SwitchesWhileTouchingAndComesBackAFrameAfterTheRelease) {
  struct Frame {
    bool eraser, down, released;
    int tool;  // after the frame
  };
  const struct {
    const char* name;
    int start;
    std::vector<Frame> frames;
  } cases[] = {
      {"brush and back", kToolBrush,
       {{true, true, false, kToolEraser}, {true, true, false, kToolEraser}, {false, false, true, kToolEraser},
        {false, false, false, kToolBrush}}},
      {"eraser chosen already", kToolEraser,
       {{true, true, false, kToolEraser}, {false, false, true, kToolEraser}, {false, false, false, kToolEraser}}},
      {"held button keeps the switch", kToolArrow,
       {{true, true, false, kToolEraser}, {false, true, false, kToolEraser}, {false, false, false, kToolArrow}}},
  };
  for (const auto& c : cases) {
    PenEraserSwitch sw;
    int tool = c.start;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      const Frame& f = c.frames[i];
      tool = PenEraserEndStep(sw, tool, f.eraser, f.down, f.released, true);
      EXPECT_EQ(tool, f.tool) << c.name << " frame " << i;
    }
  }
  PenEraserSwitch sw;
  EXPECT_EQ(PenEraserEndStep(sw, kToolBrush, true, true, false, false), kToolBrush) << "a following seat keeps its tool";
}
