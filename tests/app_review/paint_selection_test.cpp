// Selecting drawings with the pointer (press kinds, moving, turning under
// Shift, a frame changed during a drag), the marquee's hits and the rotate
// cue's place, and the paint keys' nudges, copy, paste and clear.
#include <gtest/gtest.h>

#include <cmath>

#include "app/playback_globals.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_selection_overlay.h"
#include "app/review/paint_shortcuts.h"
#include "fake_session_seat.h"
#include "playlist/playlist_manager.h"

namespace {

AnnotationStroke Line(float x0, float y0, float x1, float y1, int type = 0, int shape = 0) {
  AnnotationStroke s;
  s.type = type;
  s.shape_type = shape;
  s.color[0] = s.color[3] = 1.0f;
  s.points = {{x0, y0, 1.0f}, {x1, y1, 1.0f}};
  return s;
}

// 800 x 600 at the window's corner: one pixel is 1/800 across, 1/600 down.
PaintPicture Pic() {
  PaintPicture p;
  p.width = 800;
  p.height = 600;
  return p;
}

struct Selecting : ::testing::Test {
  FakeSessionSeat seat;
  bool kept = false;
  int tool = -1;

  void SetUp() override {
    g_playlist.clear();
    PlaylistItem row;
    row.path = "/m/shot_v004.mov";
    row.is_video = true;
    row.version_tag = "v004";
    g_playlist.push_back(row);
    g_current_playlist_idx = 0;
    g_track_b_annotation_home = TrackBAnnotationHome();
    g_shown_frame_b = -1;
    // Three strokes on frame 10: two lines at y 150 and 300, a rectangle 480..640 x 360..480.
    Frame().strokes = {Line(0.1f, 0.25f, 0.3f, 0.25f), Line(0.1f, 0.5f, 0.3f, 0.5f),
                       Line(0.6f, 0.6f, 0.8f, 0.8f, 3, 0)};
    InstallActivePaintTool([this] { return tool; });
    InstallPaintToolHooks({[this] { return kept; }, [this](int t, bool k) { tool = t, kept = k; }});
    LetPaintSelectionGo("test");
    g_paint_void_press = false;
    g_paint_select_mode = 0;
    g_paint_clipboard.clear();
    g_paint_nudge = PaintNudgeMemory();
    seat.name = "Mia";
  }
  void TearDown() override {
    LetPaintSelectionGo("test");
    InstallActivePaintTool(nullptr);
    InstallPaintToolHooks({});
    g_playlist.clear();
    g_current_playlist_idx = -1;
  }
  FrameAnnotation& Frame(int frame = 10) { return g_playlist[0].annotations[frame]; }

  bool Press(float x, float y, bool shift = false) {
    PaintSelectPointer p;
    p.at = {x, y};
    p.pressed = p.down = true;
    p.shift = shift;
    return SelectMoveWith(0, 10, Pic(), p);
  }
  void DragTo(float x, float y, bool shift = false) {
    PaintSelectPointer p;
    p.at = {x, y};
    p.down = true;
    p.shift = shift;
    SelectMoveWith(0, 10, Pic(), p);
  }
  // What the overlay does on release, without a window.
  void Release() {
    g_paint_selection.dragging = false;
    g_paint_selection.changed = false;
    g_paint_gesture = PaintSelectGesture();
  }
};

TEST_F(Selecting, PressKindsFollowTheTable) {
  struct Step {
    const char* what;
    float x, y;
    bool shift, kept;
    bool taken;
    const char* press;
    std::vector<std::int32_t> indices;
  } steps[] = {
      {"a stroke is picked", 160, 150, false, false, true, "pick", {0}},
      {"Shift adds another", 160, 300, true, false, true, "toggle", {0, 1}},
      {"Shift on a selected one removes it", 100, 150, true, false, true, "toggle", {1}},
      {"empty picture without select kept lets go", 700, 100, false, false, false, "let_go", {}},
      {"a picked rectangle outline", 480, 420, false, false, true, "pick", {2}},
      {"empty picture with select kept starts a marquee", 700, 100, false, true, true, "marquee", {}},
      {"Shift on empty picture with select kept adds by marquee", 700, 100, true, true, true, "marquee_add", {}},
  };
  for (const Step& s : steps) {
    kept = s.kept;
    const bool had = !g_paint_selection.indices.empty();
    g_paint_void_press = false;
    EXPECT_EQ(Press(s.x, s.y, s.shift), s.taken) << s.what;
    EXPECT_EQ(g_paint_last_press.value("press", ""), s.press) << s.what;
    EXPECT_EQ(g_paint_selection.indices, s.indices) << s.what;
    if (std::string(s.press) == "let_go") {
      EXPECT_EQ(g_paint_void_press, had) << s.what;
      EXPECT_EQ(g_paint_last_let_go.value("why", ""), "a click in the void") << s.what;
    }
    Release();
  }
  // Another tool takes no press.
  tool = 0;
  EXPECT_FALSE(Press(160, 150));
}

TEST_F(Selecting, AMoveTransformsThePressCopyInOneUndoStep) {
  ASSERT_TRUE(Press(160, 150));
  DragTo(200, 180);
  DragTo(240, 210);
  const AnnotationStroke& moved = Frame().strokes[0];
  EXPECT_NEAR(moved.points[0].x, 0.1f + 80.0f / 800, 1e-5);
  EXPECT_NEAR(moved.points[0].y, 0.25f + 60.0f / 600, 1e-5);
  EXPECT_EQ(Frame().undo_stack.size(), 1u);
  EXPECT_FLOAT_EQ(Frame().strokes[1].points[0].x, 0.1f) << "unselected strokes stay";
  // Back to the press point: the very same points.
  DragTo(160, 150);
  EXPECT_FLOAT_EQ(Frame().strokes[0].points[0].x, 0.1f);
  EXPECT_FLOAT_EQ(Frame().strokes[0].points[0].y, 0.25f);
  EXPECT_EQ(Frame().undo_stack.size(), 1u);
}

TEST_F(Selecting, ARotationUnderShiftStepsBy15Degrees) {
  ASSERT_TRUE(Press(560, 360));  // the rectangle's top edge
  Release();
  PaintPt pivot;
  const PaintBox box = PaintSelectionScreenBox(Frame().strokes, Pic(), {}, &pivot);
  ASSERT_TRUE(box.valid);
  // Just outside the top-right corner grabs the rotate handle.
  ASSERT_TRUE(Press(box.x1 + 10, box.y0 - 10));
  EXPECT_EQ(g_paint_last_press.value("press", ""), "rotate");
  const float r = std::hypot(box.x1 + 10 - pivot.x, box.y0 - 10 - pivot.y);
  const float a0 = std::atan2(box.y0 - 10 - pivot.y, box.x1 + 10 - pivot.x);
  const float a = a0 + 20.0f * static_cast<float>(M_PI) / 180.0f;
  DragTo(pivot.x + r * std::cos(a), pivot.y + r * std::sin(a), true);
  EXPECT_NEAR(g_paint_gesture.angle, 0.2617994f, 1e-5);
  EXPECT_EQ(Frame().strokes[2].type, 0) << "a turned rectangle is a brush stroke";
  DragTo(pivot.x + r * std::cos(a), pivot.y + r * std::sin(a), false);
  EXPECT_NEAR(g_paint_gesture.angle, 20.0f * M_PI / 180.0f, 1e-4);
  // Dragged through the pivot itself: no angle.
  DragTo(pivot.x, pivot.y, true);
  EXPECT_FLOAT_EQ(g_paint_gesture.angle, 0.0f);
}

TEST_F(Selecting, AnUndoDuringADragEndsTheSelection) {
  ASSERT_TRUE(Press(160, 150));
  DragTo(180, 150);
  FrameAnnotation& f = Frame();
  f.redo_stack.push_back(f.strokes);
  f.strokes = f.undo_stack.back();
  f.undo_stack.pop_back();
  DragTo(200, 150);
  EXPECT_TRUE(g_paint_selection.indices.empty());
  EXPECT_EQ(g_paint_last_let_go.value("why", ""), "changed during the drag");
}

TEST(PaintMarquee, RectangleAndLassoHits) {
  const std::vector<AnnotationStroke> strokes = {Line(0.1f, 0.25f, 0.3f, 0.25f), Line(0.1f, 0.5f, 0.3f, 0.5f),
                                                 Line(0.6f, 0.6f, 0.8f, 0.8f, 3, 0)};
  const PaintPicture pic = Pic();
  EXPECT_EQ(PaintMarqueeHits(strokes, pic, {}, 0, {50, 100}, {260, 320}, {}), (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(PaintMarqueeHits(strokes, pic, {}, 0, {600, 10}, {700, 40}, {}), (std::vector<std::int32_t>{}));
  // Two lasso points enclose nothing.
  EXPECT_TRUE(PaintMarqueeHits(strokes, pic, {}, 1, {0, 0}, {0, 0}, {{0, 0}, {800, 600}}).empty());
  // A bow tie crossing itself at (160, 225): its two lobes hold y 150 (top
  // lobe) and y 300 (bottom lobe), the rectangle lies outside.
  const std::vector<PaintPt> bow = {{40, 100}, {280, 100}, {40, 350}, {280, 350}};
  EXPECT_EQ(PaintMarqueeHits(strokes, pic, {}, 1, {40, 100}, {}, bow), (std::vector<std::int32_t>{0, 1}));
  // A lasso wound twice round the first line alone: the inner loop is covered twice and is outside.
  const std::vector<PaintPt> twice = {{60, 130}, {260, 130}, {260, 170}, {60, 170}, {60, 130},
                                      {60, 130}, {260, 130}, {260, 170}, {60, 170}};
  EXPECT_TRUE(PaintMarqueeHits(strokes, pic, {}, 1, {60, 130}, {}, twice).empty());
  // A lasso whose points stay within 2 pixels of the press is a click.
  EXPECT_LT(PaintMarqueeReach(1, {100, 100}, {100, 100}, {{100, 100}, {101, 101}, {102, 100}}), 3.0f);
  EXPECT_FLOAT_EQ(PaintMarqueeReach(0, {100, 100}, {103, 104}, {}), 5.0f);
}

TEST(PaintRotateCue, TakesTheFirstCornerThatFits) {
  const PaintBox clip{0, 0, 400, 300, 1};
  auto corners = [](float x0, float y0, float x1, float y1) {
    return std::vector<PaintPt>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  };
  const PaintAffine none;
  auto c = corners(100, 100, 200, 200);
  PaintBox cue = PaintRotateCueBox(c.data(), none, 1, clip);
  const float d = 16.0f / std::sqrt(2.0f);
  EXPECT_NEAR((cue.x0 + cue.x1) / 2, 200 + d, 1e-3) << "top right";
  EXPECT_NEAR((cue.y0 + cue.y1) / 2, 100 - d, 1e-3);
  c = corners(100, 100, 400, 200);  // touching the right edge
  cue = PaintRotateCueBox(c.data(), none, 1, clip);
  EXPECT_NEAR((cue.x0 + cue.x1) / 2, 100 - d, 1e-3) << "top left";
  const PaintBox tiny{0, 0, 30, 30, 1};
  c = corners(5, 5, 25, 25);
  cue = PaintRotateCueBox(c.data(), none, 1, tiny);
  EXPECT_FLOAT_EQ(cue.x1, 30);
  EXPECT_FLOAT_EQ(cue.y0, 0) << "pushed inside";
}

TEST(PaintNudgeStep, ShiftAddedMakesTenPixels) {
  const Shortcut alt_right{262, false, false, true};
  const Shortcut ctrl_right{262, true, false, false};
  struct Case {
    Shortcut chord;
    HeldModifiers held;
    float step;
  } cases[] = {
      {alt_right, {false, false, true, false}, 1},
      {alt_right, {false, true, true, false}, 10},
      {alt_right, {true, true, true, false}, 0},   // Ctrl not in the chord
      {alt_right, {false, false, true, true}, 0},  // Super held
      {ctrl_right, {true, true, false, false}, 10},
      {ctrl_right, {false, true, false, false}, 0},
      {Shortcut{262, false, true, true}, {false, true, true, false}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(PaintNudgeStep(c.chord, c.held), c.step);
}

TEST_F(Selecting, NudgesWithinASecondShareOneUndoStep) {
  kept = true;
  PaintShortcutFacts facts;
  facts.keys_answered = true;
  facts.picture = Pic();
  PaintShortcutKeys all;
  all.select_all = true;
  ApplyPaintShortcuts(all, 10, facts);
  ASSERT_EQ(g_paint_selection.indices, (std::vector<std::int32_t>{0, 1, 2}));
  seat.Host();  // drives: every nudge goes out, the last one final a second later
  InstallPaintSessionClock([&facts] { return facts.now; });  // sends are paced on the same clock
  PaintShortcutKeys right;
  right.nudge_x = 1;
  for (double t : {0.0, 0.4, 0.8}) {
    facts.now = 100.0 + t;
    ApplyPaintShortcuts(right, 10, facts);
  }
  EXPECT_EQ(Frame().undo_stack.size(), 1u);
  EXPECT_NEAR(Frame().strokes[0].points[0].x, 0.1f + 3.0f / 800, 1e-6);
  EXPECT_TRUE(g_paint_nudge_final_due);
  ASSERT_EQ(seat.sent.size(), 3u);
  EXPECT_FALSE(seat.sent.back().final);
  facts.now = 101.7;
  ApplyPaintShortcuts(PaintShortcutKeys(), 10, facts);
  EXPECT_EQ(seat.sent.size(), 3u) << "not yet a second after the last nudge";
  facts.now = 102.0;
  ApplyPaintShortcuts(PaintShortcutKeys(), 10, facts);
  ASSERT_EQ(seat.sent.size(), 4u);
  EXPECT_TRUE(seat.sent.back().final);
  EXPECT_FALSE(g_paint_nudge_final_due);
  ApplyPaintShortcuts(right, 10, facts);
  EXPECT_EQ(Frame().undo_stack.size(), 2u);
  InstallPaintSessionClock(nullptr);
  // Nothing moves while the keys are not answered (a text field has them).
  facts.keys_answered = false;
  facts.now = 102.2;
  ApplyPaintShortcuts(right, 10, facts);
  EXPECT_NEAR(Frame().strokes[0].points[0].x, 0.1f + 4.0f / 800, 1e-6);
}

TEST_F(Selecting, CopyPasteAndClear) {
  kept = true;
  Frame().strokes[0].author.name = "Ann";
  PaintShortcutFacts facts;
  facts.keys_answered = true;
  facts.picture = Pic();
  PaintShortcutKeys copy;
  copy.copy = true;
  ApplyPaintShortcuts(copy, 10, facts);
  ASSERT_EQ(g_paint_clipboard.size(), 3u);
  // An empty frame keeps the clipboard.
  ApplyPaintShortcuts(copy, 11, facts);
  EXPECT_EQ(g_paint_clipboard.size(), 3u);

  PaintShortcutKeys paste;
  paste.paste = true;
  ApplyPaintShortcuts(paste, 20, facts);
  ASSERT_EQ(Frame(20).strokes.size(), 3u);
  EXPECT_EQ(Frame(20).undo_stack.size(), 1u);
  EXPECT_EQ(Frame(20).strokes[0].author.name, "Ann") << "a signed stroke keeps its author";
  EXPECT_EQ(Frame(20).strokes[1].author.name, "Mia") << "an authorless one takes the local author";
  EXPECT_EQ(Frame(20).strokes[1].version, "v004");
  EXPECT_FLOAT_EQ(Frame(20).strokes[2].points[0].x, 0.6f) << "no offset";
  EXPECT_EQ(g_paint_selection.frame, 20);
  EXPECT_EQ(g_paint_selection.indices, (std::vector<std::int32_t>{0, 1, 2}));

  // Onto track B: B's track and version on every stroke.
  g_track_b_annotation_home = {"/m/shot_v007.mov", "/m/shot_v007.mov", -1, "", 1, "v007"};
  g_shown_frame_b = 10;  // B shows its frame 10
  facts.edit_target = 1;
  ApplyPaintShortcuts(paste, 10, facts);
  g_shown_frame_b = -1;
  const FrameAnnotationMap& b = GetAnnotations(1);
  ASSERT_EQ(b.count(10), 1u);
  for (const AnnotationStroke& s : b.at(10).strokes) {
    EXPECT_EQ(s.track, 1);
    EXPECT_EQ(s.version, "v007");
  }
  facts.edit_target = 0;

  // A guest that does not drive neither pastes nor clears.
  seat.Guest();
  PaintShortcutKeys clear;
  clear.clear = true;
  ApplyPaintShortcuts(clear, 10, facts);
  ApplyPaintShortcuts(paste, 10, facts);
  EXPECT_EQ(Frame().strokes.size(), 3u);
  seat.Alone();
  ApplyPaintShortcuts(clear, 10, facts);
  EXPECT_TRUE(Frame().strokes.empty());
  EXPECT_EQ(Frame().undo_stack.size(), 1u) << "one undo step";
}

}  // namespace

#include "app/review/paint_cursors.h"

namespace {

// Alpha of pixel (x, y) of a 24 x 24 cursor image.
int Alpha(const unsigned char* px, int x, int y) { return px[(y * 24 + x) * 4 + 3]; }

TEST(PaintCursorImages, DiagonalsRunTheirOwnWayAndTheMoveShapeIsACross) {
  const unsigned char* nwse = PaintCursorPixels(kPaintCursorNwse);
  const unsigned char* nesw = PaintCursorPixels(kPaintCursorNesw);
  const unsigned char* all = PaintCursorPixels(kPaintCursorAll);
  ASSERT_TRUE(nwse && nesw && all);
  EXPECT_EQ(PaintCursorPixels(kPaintCursorNs), nullptr) << "the straight shapes are the window system's";
  EXPECT_GT(Alpha(nwse, 6, 6), 0);
  EXPECT_GT(Alpha(nwse, 18, 18), 0);
  EXPECT_EQ(Alpha(nwse, 18, 5), 0);
  EXPECT_GT(Alpha(nesw, 18, 5), 0);
  EXPECT_EQ(Alpha(nesw, 6, 6), 0);
  EXPECT_GT(Alpha(all, 12, 3), 0);
  EXPECT_GT(Alpha(all, 3, 12), 0);
  EXPECT_EQ(Alpha(all, 3, 3), 0);
  // A black core inside a white rim, so the shape reads on any picture.
  EXPECT_EQ(nwse[(12 * 24 + 12) * 4], 0);
  bool rim = false;
  for (int x = 0; x < 24; ++x) rim = rim || (Alpha(nwse, x, 12) > 0 && nwse[(12 * 24 + x) * 4] == 255);
  EXPECT_TRUE(rim);
}

}  // namespace
