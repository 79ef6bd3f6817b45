// The text tool without a window: the hit test of text boxes, placing,
// picking, typing and ending an edit on a frame map, with the one undo
// snapshot per editing session and the sends it makes.
#include <gtest/gtest.h>

#include "app/review/paint_state.h"
#include "app/review/paint_text.h"
#include "fake_session_seat.h"

namespace {

// An 800 x 600 picture at the origin: text px = 3 x size.
PaintPicture Pic() {
  PaintPicture p;
  p.width = 800;
  p.height = 600;
  return p;
}

// Every character half the pixel size wide, a line px tall.
TextExtent Measure(std::int32_t, std::string_view text, float px) {
  return {0.5f * px * static_cast<float>(text.size()), px};
}

AnnotationStroke Text(const std::string& text, float x, float y, int alignment) {
  AnnotationStroke s;
  s.type = 1;
  s.size = 10;  // 30 px
  s.text = text;
  s.alignment = alignment;
  s.points = {{x, y, 1.0f}};
  return s;
}

struct Sends {
  int partial = 0, final = 0;
  std::function<void(bool)> fn() {
    return [this](bool f) { ++(f ? final : partial); };
  }
};

struct PaintText : ::testing::Test {
  FakeSessionSeat seat;
  FrameAnnotationMap frames;
  Sends sends;
  void SetUp() override { EndPaintTextEdit(false); }
  void TearDown() override { PaintTextEnd(frames, [](bool) {}); }
  std::vector<AnnotationStroke>& Strokes() { return frames[4].strokes; }
  bool Press(float x, float y) { return PaintTextPress(frames, 0, 4, Pic(), {x, y}, Measure, sends.fn()); }
};

}  // namespace

TEST(PaintTextHitTest, BoxesGrowByFourPixelsAndTheTopmostWins) {
  // Anchor (400, 300); "abcd" is 60 x 30.
  const std::vector<AnnotationStroke> right = {Text("abcd", 0.5f, 0.5f, 2)};
  const struct {
    float x, y;
    int hit;
  } cases[] = {
      {403, 301, 0},   // 3 pixels right of a right-aligned anchor
      {405, 301, -1},  // 5 pixels right
      {337, 301, 0},   // 4 + 59 to its left
      {335, 301, -1},
      {380, 333, 0},   // below the line, within the 4 pixels
      {380, 335, -1},
      {380, 297, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PaintTextHit(right, Pic(), {c.x, c.y}, Measure), c.hit) << c.x << "," << c.y;

  // An empty text is hit by its placeholder's box; the later stroke is on top;
  // other kinds are never hit.
  AnnotationStroke brush;
  brush.points = {{0.5f, 0.5f, 1.0f}, {0.6f, 0.5f, 1.0f}};
  const std::vector<AnnotationStroke> many = {Text("", 0.5f, 0.5f, 0), Text("x", 0.5f, 0.5f, 0), brush};
  EXPECT_EQ(PaintTextHit(many, Pic(), {402, 310}, Measure), 1);
  EXPECT_EQ(PaintTextHit(many, Pic(), {450, 310}, Measure), 0) << "\"Text...\" reaches 105 pixels";
  EXPECT_EQ(PaintTextHit({brush}, Pic(), {400, 300}, Measure), -1);
}

TEST_F(PaintText, APlacedTextTypedIntoIsOneUndoStepAndEndsWithAFinalSend) {
  ASSERT_TRUE(Press(200, 150));
  ASSERT_EQ(Strokes().size(), 1u);
  EXPECT_EQ(Strokes()[0].type, 1);
  EXPECT_FLOAT_EQ(Strokes()[0].points[0].x, 0.25f);
  EXPECT_EQ(g_selected_stroke_idx, 0);
  EXPECT_EQ(frames[4].undo_stack.size(), 1u);
  PaintTextTyped(frames, "H", sends.fn());
  PaintTextTyped(frames, "Hi", sends.fn());
  PaintTextTyped(frames, "Hi", sends.fn());  // no change, no send
  EXPECT_EQ(Strokes()[0].text, "Hi");
  EXPECT_EQ(frames[4].undo_stack.size(), 1u) << "the press's snapshot covers the typing";
  EXPECT_EQ(sends.partial, 3);
  EXPECT_EQ(sends.final, 0);
  PaintTextEnd(frames, sends.fn());
  EXPECT_EQ(sends.final, 1);
  EXPECT_EQ(g_selected_stroke_idx, -1);
  ASSERT_TRUE(UndoStrokes(frames[4]));
  EXPECT_TRUE(Strokes().empty()) << "one undo takes the whole text";
}

TEST_F(PaintText, PickingEditsInPlaceWithOneSnapshotAtTheFirstChange) {
  Strokes() = {Text("abcd", 0.5f, 0.5f, 0)};
  g_paint_font_idx = 0;
  Strokes()[0].font_idx = 3;
  ASSERT_TRUE(Press(410, 310));
  EXPECT_EQ(g_selected_stroke_idx, 0);
  EXPECT_STREQ(g_paint_text_buf, "abcd");
  EXPECT_EQ(g_paint_font_idx, 3) << "the settings take the picked text's";
  EXPECT_TRUE(frames[4].undo_stack.empty()) << "picking alone changes nothing";
  PaintTextTyped(frames, "abcde", sends.fn());
  PaintTextDrag(frames, Pic(), 80, -60, sends.fn());
  EXPECT_EQ(frames[4].undo_stack.size(), 1u);
  EXPECT_FLOAT_EQ(Strokes()[0].points[0].x, 0.6f);
  EXPECT_FLOAT_EQ(Strokes()[0].points[0].y, 0.4f);
  ASSERT_EQ(frames[4].undo_stack[0].size(), 1u);
  EXPECT_EQ(frames[4].undo_stack[0][0].text, "abcd");

  // A press on empty picture ends the edit and places nothing.
  EXPECT_FALSE(Press(100, 500));
  EXPECT_EQ(Strokes().size(), 1u);
  EXPECT_EQ(sends.final, 1);
  // The next press there places a new text.
  EXPECT_TRUE(Press(100, 500));
  EXPECT_EQ(Strokes().size(), 2u);
}

TEST_F(PaintText, AnEmptiedOrUntouchedTextIsRemovedWhenTheEditEnds) {
  // Placed and left: gone, with no undo step.
  ASSERT_TRUE(Press(200, 150));
  PaintTextEnd(frames, sends.fn());
  EXPECT_TRUE(Strokes().empty());
  EXPECT_TRUE(frames[4].undo_stack.empty());
  // An existing text emptied by typing: gone, and one undo brings it back.
  Strokes() = {Text("abcd", 0.5f, 0.5f, 0)};
  ASSERT_TRUE(Press(410, 310));
  PaintTextTyped(frames, "", sends.fn());
  PaintTextEnd(frames, sends.fn());
  EXPECT_TRUE(Strokes().empty());
  ASSERT_TRUE(UndoStrokes(frames[4]));
  ASSERT_EQ(Strokes().size(), 1u);
  EXPECT_EQ(Strokes()[0].text, "abcd");
}

TEST_F(PaintText, RestylingFromTheBarIsOneUndoStepEndingWithAFinalSend) {
  Strokes() = {Text("abcd", 0.5f, 0.5f, 0)};
  ASSERT_TRUE(Press(410, 310));
  const auto bigger = [](AnnotationStroke& s) { s.size = 20; };
  ASSERT_TRUE(PaintTextRestyle(frames, bigger, sends.fn()));
  ASSERT_TRUE(PaintTextRestyle(frames, [](AnnotationStroke& s) { s.is_bold = true; }, sends.fn()));
  ASSERT_TRUE(PaintTextRestyle(frames, bigger, sends.fn()));  // no change, no send
  EXPECT_EQ(frames[4].undo_stack.size(), 1u) << "one snapshot for the editing session";
  EXPECT_FLOAT_EQ(frames[4].undo_stack[0][0].size, 10.0f);
  EXPECT_FLOAT_EQ(Strokes()[0].size, 20.0f);
  EXPECT_TRUE(Strokes()[0].is_bold);
  EXPECT_EQ(sends.partial, 2);
  EXPECT_EQ(sends.final, 0);
  PaintTextEnd(frames, sends.fn());
  EXPECT_EQ(sends.final, 1) << "the session's end offers the frame as final";
  EXPECT_FALSE(PaintTextRestyle(frames, bigger, sends.fn())) << "no text is being edited";
}
