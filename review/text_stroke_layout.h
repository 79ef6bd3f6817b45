// Text strokes laid out on screen: the size rule, lines, alignment (with
// justified lines spread word by word), the outline colour and offsets, the
// caret's place and the boxes used for picking and editing. Pure: the caller
// measures text with the stroke's face through a callback and draws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "review/annotation.h"
#include "review/paint_shape.h"

inline constexpr std::int32_t kTextAlignLeft = 0;
inline constexpr std::int32_t kTextAlignCentre = 1;
inline constexpr std::int32_t kTextAlignRight = 2;
inline constexpr std::int32_t kTextAlignJustified = 3;

// What an empty text stroke shows while it is being typed into.
inline constexpr const char* kTextStrokePlaceholder = "Text...";

struct TextExtent {
  float width = 0.0f;
  float height = 0.0f;
};
// Measures one piece of text (no line feed) at `px` pixels.
using TextMeasure = std::function<TextExtent(std::string_view text, float px)>;

// Pixel size over the picture in the viewport (and for the text boxes):
// 3 x max(1, size x max(0.05, max(w, h) / 800)), w x h the picture on screen.
float TextStrokeViewportPx(float size, float picture_w, float picture_h);
// On an image canvas: max(0.05, max(w, h) / 800) x size.
float TextStrokeCanvasPx(float size, float canvas_w, float canvas_h);

// The entry of the 20 text faces (five faces by four styles) a stroke uses.
std::int32_t TextFontEntry(std::int32_t font_idx, bool bold, bool italic);

// One piece drawn: a whole line, or a word (with its following space) of a
// justified line.
struct TextRun {
  std::string text;
  std::size_t begin = 0;  // byte offset in the stroke's text
  float x = 0.0f;
  float y = 0.0f;
};

struct TextLine {
  std::size_t begin = 0;  // byte range of the line in the stroke's text
  std::size_t end = 0;
  float x = 0.0f;         // left edge and top
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  bool spread = false;    // a justified line drawn word by word
  std::vector<TextRun> runs;
};

struct TextStrokeLayout {
  float anchorX = 0.0f;
  float anchorY = 0.0f;
  float px = 0.0f;
  float blockWidth = 0.0f;   // the widest line
  float totalHeight = 0.0f;  // the lines' heights added
  float blockLeft = 0.0f;    // the box's left edge for this alignment
  float top = 0.0f;
  std::vector<TextLine> lines;
};

// Lines split at each line feed, an empty one measured and drawn as a space,
// following each other down from the anchor. `justify` false draws justified
// text as left-aligned (the canvas does).
TextStrokeLayout LayTextStroke(const std::string& text, float anchor_x, float anchor_y, float px,
                               std::int32_t alignment, bool justify, const TextMeasure& measure);

struct TextBox {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

// The laid-out text's box, for picking and selection.
TextBox TextStrokeBox(const TextStrokeLayout& layout);
// The viewport's edit box: at least 10 px wide, grown by 4 pixels all round.
TextBox TextStrokeEditBox(const TextStrokeLayout& layout, std::int32_t alignment);
// The canvas's edit frame: the block grown by 4 pixels, 0.2 px more below.
TextBox TextStrokeCanvasEditBox(const TextStrokeLayout& layout);

// The text a stroke shows: its own, the placeholder while an empty one is
// being typed into, or nothing (the stroke is skipped).
std::string TextStrokeShownText(const std::string& text, bool editing);

// Where the caret of byte index `caret` stands (its top; it is px tall);
// false when the index lies on no line.
bool TextCaretAt(const TextStrokeLayout& layout, const std::string& text, std::int64_t caret,
                 const TextMeasure& measure, float* x, float* y);
// The caret blinks: shown while the whole part of (seconds x 2) is even.
bool TextCaretVisible(double seconds);

// The outline: black behind light fills (luminance above 0.45), white
// behind dark ones, at 0.8 of the fill's alpha; max(1, round(px / 16)) wide,
// drawn at the eight offsets in order before the fill.
struct TextOutline {
  float rgb[3] = {0.0f, 0.0f, 0.0f};
  float alpha = 0.0f;
  float width = 1.0f;
};
TextOutline TextStrokeOutline(const float fill_rgb[3], float fill_alpha, float px);
extern const std::int32_t kTextOutlineOffsets[8][2];

// The hidden multi-line input's size: the larger of (text + 10 px wide,
// text + 2 px high) and (20 px, 5 px).
TextExtent TextEditInputSize(TextExtent text, float px);

// Measures with one of the 20 text faces (TextFontEntry); a face that is not
// loaded measures with the interface font.
using TextFaceMeasure = std::function<TextExtent(std::int32_t face, std::string_view text, float px)>;

// A text stroke as the viewport lays it out over the picture: the viewport
// size rule, anchored at its first point on screen (flips applied).
TextStrokeLayout LayTextStrokeOnPicture(const AnnotationStroke& stroke, const PaintPicture& picture,
                                        const TextFaceMeasure& measure);
// Its box, for picking and selection; not valid for a stroke that is not
// text, has no points or has empty text.
PaintBox TextStrokeBoxOnScreen(const AnnotationStroke& stroke, const PaintPicture& picture,
                               const TextFaceMeasure& measure);
// One box per stroke, in order: the text box for text strokes, an empty box
// for all others.
std::vector<PaintBox> TextBoxesOnScreen(const std::vector<AnnotationStroke>& strokes, const PaintPicture& picture,
                                        const TextFaceMeasure& measure);
