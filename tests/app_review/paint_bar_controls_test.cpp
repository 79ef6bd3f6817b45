// What the paint bar's shared controls do to the tools and the frame: the
// picker and eraser toggles come back to the tool they were chosen from,
// and undo and redo offer the changed frame to the session as final.
#include <gtest/gtest.h>

#include "app/playback_globals.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_bar_controls.h"
#include "app/review/paint_bar_drawn.h"
#include "app/review/paint_input.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_tools_kept.h"
#include "fake_session_seat.h"
#include "playlist/playlist_manager.h"
#include "review/paint_tools.h"

namespace {

struct BarTools : ::testing::Test {
  int tool = kToolBrush;
  bool kept = false;
  void SetUp() override {
    g_paint_tool_settings = PaintTools();
    InstallActivePaintTool([this] { return tool; });
    InstallPaintToolHooks({[this] { return kept; }, [this](int t, bool k) {
                             tool = t;
                             kept = k;
                           }});
  }
  void TearDown() override {
    InstallActivePaintTool(nullptr);
    InstallPaintToolHooks({});
    g_paint_tool_settings = PaintTools();
  }
};

}  // namespace

TEST_F(BarTools, PickerAndEraserTogglesComeBackToTheToolBefore) {
  const struct {
    int start;
    int previous;  // the tool to come back to before the first press
    int toggled;
    int back;  // after the second press
  } cases[] = {
      {kToolBrush, kToolSelect, kToolPicker, kToolBrush},  {kToolArrow, kToolBrush, kToolEraser, kToolArrow},
      {kToolShape, kToolBrush, kToolPicker, kToolShape},   {kToolText, kToolBrush, kToolEraser, kToolText},
      // Not a drawing tool: the one remembered before stays.
      {kToolSelect, kToolArrow, kToolPicker, kToolArrow},  {kToolPicker, kToolText, kToolEraser, kToolText},
  };
  for (const auto& c : cases) {
    tool = c.start;
    g_paint_tool_settings.previousActiveTool = c.previous;
    TogglePaintBarTool(c.toggled);
    EXPECT_EQ(tool, c.toggled) << c.start;
    TogglePaintBarTool(c.toggled);
    EXPECT_EQ(tool, c.back) << c.start << " via " << c.toggled;
    EXPECT_EQ(kept, c.back == kToolSelect);
  }
}

TEST_F(BarTools, UndoAndRedoOfferTheFrameAsFinal) {
  FakeSessionSeat seat;
  g_playlist.clear();
  PlaylistItem row;
  row.path = "/m/a.mov";
  row.is_video = true;
  g_playlist.push_back(row);
  g_current_playlist_idx = 0;
  g_paint_edit_target = 0;
  const int key = AnnotationFrameOf(0, 6);
  FrameAnnotation& fa = g_playlist[0].annotations[key];
  fa.strokes = {AnnotationStroke(), AnnotationStroke()};
  fa.undo_stack.push_back({AnnotationStroke()});

  // Alone: the frame changes and nothing goes out.
  PaintBarFrameRef at = PaintBarFrameNow(6);
  ASSERT_EQ(at.drawings, &fa);
  EXPECT_EQ(g_paint_bar_drawn.history.undo_steps, 1);
  EXPECT_EQ(g_paint_bar_drawn.history.strokes, 2);
  PaintBarStepHistory(at, true);
  EXPECT_EQ(fa.strokes.size(), 1u);
  EXPECT_TRUE(seat.sent.empty());

  seat.Host();
  PaintBarStepHistory(PaintBarFrameNow(6), false);
  ASSERT_EQ(fa.strokes.size(), 2u) << "redo";
  ASSERT_EQ(seat.sent.size(), 1u);
  EXPECT_EQ(seat.sent[0].frame, key);
  EXPECT_EQ(seat.sent[0].strokes.size(), 2u);
  EXPECT_TRUE(seat.sent[0].final);
  PaintBarStepHistory(PaintBarFrameNow(6), true);
  ASSERT_EQ(seat.sent.size(), 2u);
  EXPECT_EQ(seat.sent[1].strokes.size(), 1u);
  EXPECT_TRUE(seat.sent[1].final);
  // Nothing left to undo: nothing changes, nothing is sent.
  PaintBarStepHistory(PaintBarFrameNow(6), true);
  EXPECT_EQ(fa.strokes.size(), 1u);
  EXPECT_EQ(seat.sent.size(), 2u);
  // A frame without drawings.
  const PaintBarFrameRef none = PaintBarFrameNow(40);
  EXPECT_EQ(none.drawings, nullptr);
  EXPECT_EQ(g_paint_bar_drawn.history.strokes, 0);
  PaintBarStepHistory(none, false);
  EXPECT_EQ(seat.sent.size(), 2u);
  g_playlist.clear();
  g_current_playlist_idx = -1;
}
