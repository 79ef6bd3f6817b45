// Text strokes laid out on screen, measured by a fixed-pitch face: every byte
// is half the pixel size wide and a line is one pixel size high.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "review/text_stroke_layout.h"

namespace {

TextExtent Pitch(std::string_view text, float px) { return {0.5f * px * static_cast<float>(text.size()), px}; }

const TextMeasure kMeasure = Pitch;

}  // namespace

TEST(TextStrokeSize, ViewportAndCanvasRules) {
  // A 1600-wide picture doubles the size; the viewport triples it.
  EXPECT_FLOAT_EQ(TextStrokeViewportPx(5, 1600, 900), 30);
  EXPECT_FLOAT_EQ(TextStrokeCanvasPx(5, 1600, 900), 10);
  // Tall pictures take their height; tiny ones the 0.05 floor.
  EXPECT_FLOAT_EQ(TextStrokeViewportPx(10, 400, 1200), 45);
  EXPECT_FLOAT_EQ(TextStrokeCanvasPx(10, 8, 8), 0.5f);
  // The viewport never goes below 3 pixels; the canvas has no floor of 1.
  EXPECT_FLOAT_EQ(TextStrokeViewportPx(0.1f, 800, 600), 3);
  EXPECT_FLOAT_EQ(TextStrokeCanvasPx(0.1f, 800, 600), 0.1f);
  // Large text on a canvas the picture's size is a third of its viewport size.
  EXPECT_FLOAT_EQ(TextStrokeViewportPx(20, 1920, 1080) / TextStrokeCanvasPx(20, 1920, 1080), 3);
}

TEST(TextStrokeFaces, FaceClampedAndStyleAdded) {
  EXPECT_EQ(TextFontEntry(0, false, false), 0);
  EXPECT_EQ(TextFontEntry(1, true, false), 5);
  EXPECT_EQ(TextFontEntry(2, false, true), 10);
  EXPECT_EQ(TextFontEntry(3, true, true), 15);
  EXPECT_EQ(TextFontEntry(7, false, false), 16);  // face 4
  EXPECT_EQ(TextFontEntry(-2, true, true), 3);
}

TEST(TextStrokeLayout, LinesAndAlignment) {
  const std::string text = "abcd\nab";  // widths 40 and 20 at px 20
  const struct {
    std::int32_t align;
    float first_x, second_x, box_left;
  } cases[] = {
      {kTextAlignLeft, 100, 100, 100},
      {kTextAlignCentre, 80, 90, 80},
      {kTextAlignRight, 60, 80, 60},
      {7, 100, 100, 100},  // an unknown alignment reads as left
  };
  for (const auto& c : cases) {
    const TextStrokeLayout l = LayTextStroke(text, 100, 50, 20, c.align, true, kMeasure);
    ASSERT_EQ(l.lines.size(), 2u) << c.align;
    EXPECT_FLOAT_EQ(l.blockWidth, 40) << c.align;
    EXPECT_FLOAT_EQ(l.totalHeight, 40) << c.align;
    EXPECT_FLOAT_EQ(l.lines[0].x, c.first_x) << c.align;
    EXPECT_FLOAT_EQ(l.lines[1].x, c.second_x) << c.align;
    EXPECT_FLOAT_EQ(l.lines[0].y, 50) << c.align;
    EXPECT_FLOAT_EQ(l.lines[1].y, 70) << c.align;
    ASSERT_EQ(l.lines[1].runs.size(), 1u);
    EXPECT_EQ(l.lines[1].runs[0].text, "ab");
    EXPECT_FLOAT_EQ(l.lines[1].runs[0].x, c.second_x);
    const TextBox box = TextStrokeBox(l);
    EXPECT_FLOAT_EQ(box.x0, c.box_left) << c.align;
    EXPECT_FLOAT_EQ(box.x1, c.box_left + 40) << c.align;
    EXPECT_FLOAT_EQ(box.y0, 50);
    EXPECT_FLOAT_EQ(box.y1, 90);
  }
}

TEST(TextStrokeLayout, AnEmptyLineTakesTheHeightOfASpace) {
  const TextStrokeLayout l = LayTextStroke("ab\n\ncd\n", 0, 0, 10, kTextAlignLeft, true, kMeasure);
  ASSERT_EQ(l.lines.size(), 4u);
  EXPECT_EQ(l.lines[1].runs[0].text, " ");
  EXPECT_FLOAT_EQ(l.lines[1].width, 5);
  EXPECT_FLOAT_EQ(l.lines[2].y, 20);
  EXPECT_EQ(l.lines[3].runs[0].text, " ");  // after the final line feed
  EXPECT_FLOAT_EQ(l.totalHeight, 40);
  EXPECT_EQ(l.lines[2].begin, 4u);
  EXPECT_EQ(l.lines[2].end, 6u);
}

TEST(TextStrokeLayout, JustifiedLinesAreFlushOnBothEdgesButTheLast) {
  // Widths at px 20: 110, 120 (no space), 50, 30 (the last).
  const std::string text = "aaaa bb ccc\nnospacenospa\nab cd\nx y";
  const TextStrokeLayout l = LayTextStroke(text, 200, 0, 20, kTextAlignJustified, true, kMeasure);
  ASSERT_EQ(l.lines.size(), 4u);
  EXPECT_FLOAT_EQ(l.blockWidth, 120);
  EXPECT_FLOAT_EQ(l.blockLeft, 140);  // centred on the anchor
  // The first line lacks 10 px: its two spaces share them.
  const TextLine& first = l.lines[0];
  ASSERT_TRUE(first.spread);
  ASSERT_EQ(first.runs.size(), 3u);
  EXPECT_EQ(first.runs[0].text, "aaaa ");
  EXPECT_FLOAT_EQ(first.runs[0].x, 140);
  EXPECT_FLOAT_EQ(first.runs[1].x, 140 + 50 + 5);
  EXPECT_EQ(first.runs[2].text, "ccc");
  EXPECT_FLOAT_EQ(first.runs[2].x, 140 + 50 + 5 + 30 + 5);
  EXPECT_FLOAT_EQ(first.runs[2].x + 30, 260);  // flush with the block's right edge
  // Without a space the line is not stretched.
  EXPECT_FALSE(l.lines[1].spread);
  EXPECT_FLOAT_EQ(l.lines[1].runs[0].x, 140);
  // One space takes the whole lack: 120 - 50.
  const TextLine& third = l.lines[2];
  ASSERT_TRUE(third.spread);
  EXPECT_FLOAT_EQ(third.runs[1].x, 140 + 30 + 70);
  EXPECT_FLOAT_EQ(third.runs[1].x + 20, 260);
  // The last line starts at the block's left edge unchanged.
  EXPECT_FALSE(l.lines[3].spread);
  EXPECT_FLOAT_EQ(l.lines[3].runs[0].x, 140);

  // A canvas draws justified text as left-aligned.
  const TextStrokeLayout canvas = LayTextStroke(text, 200, 0, 20, kTextAlignJustified, false, kMeasure);
  for (const TextLine& line : canvas.lines) {
    EXPECT_FALSE(line.spread);
    EXPECT_FLOAT_EQ(line.x, 200);
  }
}

TEST(TextStrokeBoxes, EditBoxesAreGrownByFourPixels) {
  // Short text: the viewport's edit box is 10 px wide at least.
  const TextStrokeLayout shortText = LayTextStroke("ab", 100, 40, 20, kTextAlignLeft, true, kMeasure);
  TextBox b = TextStrokeEditBox(shortText, kTextAlignLeft);
  EXPECT_FLOAT_EQ(b.x0, 96);
  EXPECT_FLOAT_EQ(b.y0, 36);
  EXPECT_FLOAT_EQ(b.x1, 100 + 200 + 4);
  EXPECT_FLOAT_EQ(b.y1, 40 + 20 + 4);
  b = TextStrokeEditBox(shortText, kTextAlignCentre);
  EXPECT_FLOAT_EQ(b.x0, 100 - 100 - 4);
  EXPECT_FLOAT_EQ(b.x1, 100 + 100 + 4);
  b = TextStrokeEditBox(shortText, kTextAlignRight);
  EXPECT_FLOAT_EQ(b.x0, 100 - 200 - 4);
  EXPECT_FLOAT_EQ(b.x1, 104);

  // Long text: the block decides.
  const TextStrokeLayout wide = LayTextStroke(std::string(30, 'w') + "\nx", 0, 0, 10, kTextAlignLeft, true, kMeasure);
  b = TextStrokeEditBox(wide, kTextAlignLeft);
  EXPECT_FLOAT_EQ(b.x1, 150 + 4);
  EXPECT_FLOAT_EQ(b.y1, 20 + 4);
  const TextBox canvas = TextStrokeCanvasEditBox(wide);
  EXPECT_FLOAT_EQ(canvas.x0, -4);
  EXPECT_FLOAT_EQ(canvas.x1, 154);
  EXPECT_FLOAT_EQ(canvas.y1, 20 + 2 + 4);

  EXPECT_FLOAT_EQ(TextEditInputSize({30, 10}, 10).width, 200);
  EXPECT_FLOAT_EQ(TextEditInputSize({30, 10}, 10).height, 50);
  EXPECT_FLOAT_EQ(TextEditInputSize({300, 60}, 10).width, 400);
  EXPECT_FLOAT_EQ(TextEditInputSize({300, 60}, 10).height, 80);
}

TEST(TextStrokeBoxes, PlaceholderOnlyWhileAnEmptyStrokeIsEdited) {
  EXPECT_EQ(TextStrokeShownText("", true), "Text...");
  EXPECT_EQ(TextStrokeShownText("", false), "");
  EXPECT_EQ(TextStrokeShownText("Note", true), "Note");
  EXPECT_EQ(TextStrokeShownText("Note", false), "Note");
  const TextStrokeLayout l = LayTextStroke(TextStrokeShownText("", true), 10, 10, 20, kTextAlignLeft, true, kMeasure);
  EXPECT_FLOAT_EQ(TextStrokeBox(l).x1, 10 + 70);
}

TEST(TextStrokeCaret, StandsAtTheTypedPlaceOnEveryKindOfLine) {
  const std::string text = "ab cd\n\nxyz";
  const TextStrokeLayout left = LayTextStroke(text, 0, 0, 20, kTextAlignLeft, true, kMeasure);
  const TextStrokeLayout just = LayTextStroke("ab cd\nlonger line\nq", 0, 0, 20, kTextAlignJustified, true, kMeasure);
  const struct {
    const char* what;
    const TextStrokeLayout* layout;
    std::string text;
    std::int64_t caret;
    bool on;
    float x, y;
  } cases[] = {
      {"start", &left, text, 0, true, 0, 0},
      {"inside", &left, text, 2, true, 20, 0},
      {"end of the first line", &left, text, 5, true, 50, 0},
      {"empty line", &left, text, 6, true, 0, 20},
      {"last line", &left, text, 9, true, 20, 40},
      {"text end", &left, text, 10, true, 30, 40},
      {"past the end", &left, text, 11, false, 0, 0},
      {"negative", &left, text, -1, false, 0, 0},
      // Block 110 wide centred on 0; "ab cd" spread: "cd" at -55 + 30 + 60.
      {"justified, first word", &just, "ab cd\nlonger line\nq", 1, true, -55 + 10, 0},
      {"justified, second word", &just, "ab cd\nlonger line\nq", 4, true, -55 + 90 + 10, 0},
      {"justified, after the space", &just, "ab cd\nlonger line\nq", 3, true, -55 + 90, 0},
      {"justified, last line", &just, "ab cd\nlonger line\nq", 19, true, -55 + 10, 40},
  };
  for (const auto& c : cases) {
    float x = -1, y = -1;
    EXPECT_EQ(TextCaretAt(*c.layout, c.text, c.caret, kMeasure, &x, &y), c.on) << c.what;
    if (!c.on) continue;
    EXPECT_FLOAT_EQ(x, c.x) << c.what;
    EXPECT_FLOAT_EQ(y, c.y) << c.what;
  }
  EXPECT_TRUE(TextCaretVisible(0.2));
  EXPECT_FALSE(TextCaretVisible(0.6));
  EXPECT_TRUE(TextCaretVisible(1.0));
  EXPECT_FALSE(TextCaretVisible(12.75));
}

TEST(TextStrokeOutline, ContrastAlphaAndWidth) {
  const float yellow[3] = {1, 1, 0};
  const float navy[3] = {0, 0, 0.5f};
  const float grey[3] = {0.45f, 0.45f, 0.45f};  // luminance exactly 0.45: not above
  TextOutline o = TextStrokeOutline(yellow, 1.0f, 32);
  EXPECT_EQ(o.rgb[0], 0.0f);
  EXPECT_FLOAT_EQ(o.alpha, 0.8f);
  EXPECT_FLOAT_EQ(o.width, 2);
  o = TextStrokeOutline(navy, 0.5f, 10);
  EXPECT_EQ(o.rgb[0], 1.0f);
  EXPECT_FLOAT_EQ(o.alpha, 0.4f);
  EXPECT_FLOAT_EQ(o.width, 1);
  o = TextStrokeOutline(grey, 0.0f, 100);
  EXPECT_EQ(o.rgb[2], 1.0f);
  EXPECT_FLOAT_EQ(o.alpha, 0);  // a transparent stroke has a transparent outline
  EXPECT_FLOAT_EQ(o.width, 6);
  EXPECT_FLOAT_EQ(TextStrokeOutline(yellow, 1.7f, 8).alpha, 0.8f);
  EXPECT_FLOAT_EQ(TextStrokeOutline(yellow, -1.0f, 8).alpha, 0.0f);
  // Eight distinct unit offsets, none at the centre.
  for (const auto& d : kTextOutlineOffsets) EXPECT_FALSE(d[0] == 0 && d[1] == 0);
  EXPECT_EQ(kTextOutlineOffsets[0][0], -1);
  EXPECT_EQ(kTextOutlineOffsets[7][1], 1);
}

TEST(TextBoxesOnScreen, OneBoxPerStrokeOverThePicture) {
  std::vector<std::int32_t> faces;
  const TextFaceMeasure measure = [&](std::int32_t face, std::string_view text, float px) {
    faces.push_back(face);
    return Pitch(text, px);
  };
  // A 1600 x 900 picture at (100, 50): size 5 gives 3 x 10 = 30 px.
  PaintPicture pic{100, 50, 1600, 900, 0, 0};
  AnnotationStroke text;
  text.type = 1;
  text.text = "ab";
  text.points = {{0.25f, 0.5f, 1.0f}};
  text.font_idx = 7;
  text.is_bold = true;
  text.is_italic = true;
  AnnotationStroke centred = text;
  centred.alignment = kTextAlignCentre;
  AnnotationStroke brush;
  brush.points = {{0.1f, 0.1f, 1.0f}, {0.2f, 0.2f, 1.0f}};
  AnnotationStroke empty = text;
  empty.text.clear();
  AnnotationStroke pointless = text;
  pointless.points.clear();

  const std::vector<PaintBox> boxes = TextBoxesOnScreen({text, brush, centred, empty, pointless}, pic, measure);
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_TRUE(boxes[0].valid);
  EXPECT_FLOAT_EQ(boxes[0].x0, 500);
  EXPECT_FLOAT_EQ(boxes[0].y0, 500);
  EXPECT_FLOAT_EQ(boxes[0].x1, 530);
  EXPECT_FLOAT_EQ(boxes[0].y1, 530);
  EXPECT_FALSE(boxes[1].valid);
  EXPECT_TRUE(boxes[2].valid);
  EXPECT_FLOAT_EQ(boxes[2].x0, 485);
  EXPECT_FLOAT_EQ(boxes[2].x1, 515);
  EXPECT_FALSE(boxes[3].valid);
  EXPECT_FALSE(boxes[4].valid);
  ASSERT_FALSE(faces.empty());
  for (std::int32_t f : faces) EXPECT_EQ(f, 19);  // face 4, bold italic

  // The anchor follows the picture's flips; the text itself reads as before.
  pic.flipX = 1;
  pic.flipY = 1;
  const PaintBox flipped = TextStrokeBoxOnScreen(text, pic, measure);
  EXPECT_FLOAT_EQ(flipped.x0, 100 + 0.75f * 1600);
  EXPECT_FLOAT_EQ(flipped.y0, 50 + 0.5f * 900);
  EXPECT_FLOAT_EQ(flipped.x1 - flipped.x0, 30);
}
