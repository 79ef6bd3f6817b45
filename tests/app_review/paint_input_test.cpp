// Drawing on the viewport without a window: press, drag and release of the
// brush, arrow and eraser on a frame map, the half-pixel sample rule, Undo
// and Redo, and the tool keys' gates on a following seat.
#include <gtest/gtest.h>

#include "app/review/frame_drawings.h"
#include "app/review/paint_input.h"
#include "app/review/paint_state.h"
#include "fake_session_seat.h"
#include "review/paint_tools.h"

namespace {

// A 400 x 200 picture at (100, 50).
PaintPicture Pic() {
  // Stroke points are stored as fractions of this rectangle: u = (x - 100) / 400 and v = (y - 50)
  // / 200. The screen point (300, 150) is therefore stored as (0.5, 0.5).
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
    // The returned callback counts into this object through its pointer, so the Sends must outlive
    // each step it is passed to. The flag is true for a final change and false for a partial one.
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
  // The press state is a global that carries a gesture from one step to the next. Without the
  // reset, a test that ends in the middle of a drag would leak it into the next test.
  void SetUp() override { g_paint_press = PaintPress{}; }
  void TearDown() override { g_paint_press = PaintPress{}; }
  FrameAnnotationMap frames;
  Sends sends;
};

}  // namespace

TEST_F(PaintInput, BrushSamplesOnlyWhenThePointerMovedHalfAPixel) {
  ASSERT_TRUE(PaintPointerStep(frames, 0, 7, kToolBrush, Pic(), At(200, 100, true, true), sends.fn()));
  ASSERT_EQ(frames[7].strokes.size(), 1u);
  // The press itself takes the undo snapshot, adds the first point and sends one partial change,
  // before the pointer has moved at all.
  EXPECT_EQ(frames[7].undo_stack.size(), 1u);
  EXPECT_EQ(frames[7].strokes[0].type, 0);
  EXPECT_EQ(sends.partial, 1);
  // Distances from the last point, in screen pixels.
  const struct {
    float dx;
    std::size_t points;
  } moves[] = {{0.4f, 1u}, {0.6f, 2u}};
  // Both moves are measured from the press at x = 200. The 0.4 step adds no point, so the last
  // point stays at 200 and the next step counts as 0.6, not 0.2.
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
  // The drag is 30 pixels right and 10 up. Shift turns it to the horizontal but keeps its length,
  // sqrt(30 * 30 + 10 * 10) = sqrt(1000), about 31.6 pixels. The check multiplies by 400 to get
  // from picture fractions back to pixels.
  PaintPointerStep(frames, 0, 1, kToolArrow, Pic(), At(230, 90, false, true, false, true), sends.fn());
  PaintPointerStep(frames, 0, 1, kToolArrow, Pic(), At(230, 90, false, false, true, true), sends.fn());
  ASSERT_EQ(frames[1].strokes.size(), 1u);
  const auto& pts = frames[1].strokes[0].points;
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_NEAR((pts[1].x - pts[0].x) * 400.0f, std::sqrt(1000.0f), 1e-3);
  EXPECT_NEAR(pts[1].y, pts[0].y, 1e-6);

  // Nothing under the eraser: one undo snapshot from the press, nothing sent.
  const int sent = sends.partial + sends.final;
  // This point is inside the picture but far from the arrow, which runs along y = 100 from x = 200
  // to about 231.6. The undo stack then holds the arrow's snapshot and this press's one.
  PaintPointerStep(frames, 0, 1, kToolEraser, Pic(), At(450, 220, true, true), sends.fn());
  PaintPointerStep(frames, 0, 1, kToolEraser, Pic(), At(450, 220, false, false, true), sends.fn());
  EXPECT_EQ(frames[1].undo_stack.size(), 2u);
  EXPECT_EQ(frames[1].strokes.size(), 1u);
  EXPECT_EQ(sends.partial + sends.final, sent);
  // Across the arrow it goes, in one undo step.
  PaintPointerStep(frames, 0, 1, kToolEraser, Pic(), At(215, 80, true, true), sends.fn());
  // The eraser moves down x = 215 from y = 80 to y = 120 and meets the arrow at y = 100. The
  // snapshot belongs to the press, so a single undo brings the arrow back.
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
  // A false return tells the caller that the press was not taken. The empty map also shows that
  // the step did not even create an entry for frame 1.
  for (int tool : {kToolSelect, kToolLaser})
    EXPECT_FALSE(PaintPointerStep(frames, 0, 1, tool, Pic(), At(200, 100, true, true), sends.fn())) << tool;
  EXPECT_TRUE(frames.empty());
}

TEST_F(PaintInput, ThePickerTakesTheClampedColourWithTheOpacityAndIsDoneOnRelease) {
  std::vector<PaintPt> read_at;
  // The reader gets picture fractions and fills in the colour. It captures the local read_at by
  // reference, so it has to be uninstalled before the test returns.
  InstallPaintPickerRead([&](float u, float v, float rgb[3]) {
    read_at.push_back({u, v});
    rgb[0] = 0.2f;
    rgb[1] = 1.5f;  // display-referred values may leave 0..1
    rgb[2] = -0.25f;
    return true;
  });
  const float before[4] = {0.9f, 0.9f, 0.9f, 1.0f};
  std::copy(before, before + 4, g_paint_color);
  g_paint_color_user_set = false;
  g_paint_opacity = 0.4f;
  g_paint_picker_done = false;

  // A press outside the picture reads nothing; one inside reads its place.
  EXPECT_TRUE(PaintPointerStep(frames, 0, 1, kToolPicker, Pic(), At(90, 100, true, true), sends.fn()));
  EXPECT_TRUE(read_at.empty());
  EXPECT_FLOAT_EQ(g_paint_color[0], 0.9f) << "nothing under the pointer leaves the colour";
  PaintPointerStep(frames, 0, 1, kToolPicker, Pic(), At(300, 100, false, true), sends.fn());
  ASSERT_EQ(read_at.size(), 1u);
  EXPECT_FLOAT_EQ(read_at[0].x, 0.5f);
  EXPECT_FLOAT_EQ(read_at[0].y, 0.25f);
  // Red passes unchanged, 1.5 is clamped to 1 and -0.25 to 0. The fourth value is g_paint_opacity,
  // 0.4, not the alpha of 1 that was there before.
  const float want[4] = {0.2f, 1.0f, 0.0f, 0.4f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(g_paint_color[i], want[i]) << i;
  EXPECT_TRUE(g_paint_color_user_set);
  EXPECT_FALSE(g_paint_picker_done);
  PaintPointerStep(frames, 0, 1, kToolPicker, Pic(), At(300, 100, false, false, true), sends.fn());
  EXPECT_TRUE(g_paint_picker_done) << "the release gives the tool back";
  EXPECT_TRUE(frames.empty()) << "the picker draws nothing";
  EXPECT_EQ(sends.partial + sends.final, 0);
  // The fixture resets just the press state, so the reader, the done flag and the opacity are put
  // back by hand for the tests that follow.
  InstallPaintPickerRead(nullptr);
  g_paint_picker_done = false;
  g_paint_opacity = 1.0f;
}

TEST_F(PaintInput, AReleaseTellsWhichFrameAStrokeWasFinishedOn) {
  std::vector<std::pair<int, int>> finished;
  InstallPaintStrokeFinished([&](int track, int frame) { finished.push_back({track, frame}); });
  // The three tools run one after another on the same frame, and the eraser follows the path where
  // the brush and the arrow have just drawn. Each gesture reports exactly once, on its release,
  // with track 1 and frame 9.
  for (int tool : {kToolBrush, kToolArrow, kToolEraser}) {
    PaintPointerStep(frames, 1, 9, tool, Pic(), At(200, 100, true, true), sends.fn());
    PaintPointerStep(frames, 1, 9, tool, Pic(), At(250, 120, false, true), sends.fn());
    EXPECT_EQ(finished.size(), 0u) << tool << ": not while the button is held";
    PaintPointerStep(frames, 1, 9, tool, Pic(), At(250, 120, false, false, true), sends.fn());
    ASSERT_EQ(finished.size(), 1u) << tool;
    EXPECT_EQ(finished[0], std::make_pair(1, 9));
    finished.clear();
  }
  PaintPointerStep(frames, 1, 9, kToolPicker, Pic(), At(200, 100, true, true), sends.fn());
  PaintPointerStep(frames, 1, 9, kToolPicker, Pic(), At(200, 100, false, false, true), sends.fn());
  EXPECT_TRUE(finished.empty()) << "the picker finishes no stroke";
  g_paint_picker_done = false;
  InstallPaintStrokeFinished(nullptr);
}

TEST(PaintBrushCursor, RadiusFollowsTheSizeOnAnEightHundredPixelScale) {
  PaintPicture p;
  p.width = 1600;
  p.height = 900;
  const struct {
    // At 1600 pixels wide the scale is 1600 / 800 = 2, and the radius is half the size times the
    // scale: 20 * 2 / 2 = 20. Sizes 1 and 0.1 would give 1 and 0.1, and are raised to the smallest
    // radius, 2.
    float size, r;
  } cases[] = {{20, 20}, {1, 2}, {0.1f, 2}, {3, 3}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(BrushCursorRadius(p, c.size), c.r) << c.size;
  // 8 / 800 is 0.01, which is raised to 0.05, so size 100 gives 100 * 0.05 / 2 = 2.5.
  p.width = 8;
  p.height = 8;
  EXPECT_FLOAT_EQ(BrushCursorRadius(p, 100), 2.5f) << "the scale is at least 0.05";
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
    // Text and brush have separate gates: text is refused to a following guest alone, while the
    // brush depends on PaintAllowedHere. A refused key leaves the current tool as it was.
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
    // The tool stays on the eraser in the release frame, so the stroke ends with the tool that
    // began it, and the first tool returns one frame later. In the last case the eraser flag drops
    // while the button is still down, and the arrow returns once the button is up, even though no
    // release was reported.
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
      // Each result is fed back as the next frame's tool, and sw remembers the tool to return to,
      // so one switch object has to live through the whole gesture.
      tool = PenEraserEndStep(sw, tool, f.eraser, f.down, f.released, true);
      EXPECT_EQ(tool, f.tool) << c.name << " frame " << i;
    }
  }
  PenEraserSwitch sw;
  EXPECT_EQ(PenEraserEndStep(sw, kToolBrush, true, true, false, false), kToolBrush) << "a following seat keeps its tool";
}
