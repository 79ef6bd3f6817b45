/*
 * Lays out a text stroke and derives its boxes, caret position and outline from the result.
 * LayTextStroke splits the text into lines, measures them through the caller's callback, stacks
 * them and then places them by alignment. LayTextStrokeOnPicture feeds it a stroke's anchor, size
 * and font face mapped onto a picture, and the box functions read the finished layout. Runs hold
 * byte offsets into the text, so TextCaretAt needs the same text and the same measure the layout
 * was made with. No state is kept between calls.
 */
#include "review/text_stroke_layout.h"

#include <algorithm>
#include <cmath>

const std::int32_t kTextOutlineOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                                {1, 0},   {-1, 1}, {0, 1},  {1, 1}};

namespace paintdetail {
namespace {

// The longer side counts, so portrait and landscape pictures scale alike: 1920 by 1080 gives 2.4.
// The lower limit takes over when the longer side is under 40.
float SizeScale(float w, float h) { return std::max(0.05f, std::max(w, h) / 800.0f); }

// Centred and justified blocks stand on the anchor's middle, right-aligned
// ones end at it.
float AlignedLeft(float anchor_x, float width, std::int32_t alignment) {
  if (alignment == kTextAlignCentre || alignment == kTextAlignJustified) return anchor_x - width / 2.0f;
  if (alignment == kTextAlignRight) return anchor_x - width;
  // Other alignment values also land here. With the anchor at 100 and a width of 40, left gives
  // 100, centre 80 and right 60.
  return anchor_x;
}

}  // namespace
}  // namespace paintdetail

// Three times the canvas size, and never below 3. Size 10 on a 1920 by 1080 picture gives 72 here
// and 24 from TextStrokeCanvasPx, which has no lower limit of its own, so the two results are not
// interchangeable.
float TextStrokeViewportPx(float size, float w, float h) {
  return 3.0f * std::max(1.0f, size * paintdetail::SizeScale(w, h));
}

float TextStrokeCanvasPx(float size, float w, float h) { return paintdetail::SizeScale(w, h) * size; }

// Each font takes four entries in a row: regular, bold, italic, bold italic. Font 2 in bold italic
// gives 2 * 4 + 3 = 11. Clamping the index keeps the result within 0 to 19.
std::int32_t TextFontEntry(std::int32_t font_idx, bool bold, bool italic) {
  return std::clamp<std::int32_t>(font_idx, 0, 4) * 4 + (italic ? 2 : 0) + (bold ? 1 : 0);
}

TextStrokeLayout LayTextStroke(const std::string& text, float anchor_x, float anchor_y, float px,
                               std::int32_t alignment, bool justify, const TextMeasure& measure) {
  const std::int32_t align = alignment == kTextAlignJustified && !justify ? kTextAlignLeft : alignment;
  TextStrokeLayout out;
  out.anchorX = anchor_x;
  out.anchorY = anchor_y;
  out.px = px;
  out.top = anchor_y;
  std::size_t begin = 0;
  // The loop ends only after the piece behind the last line feed, so there is always at least one
  // line: empty text gives one empty line and "a\n" gives two.
  while (true) {
    const std::size_t feed = text.find('\n', begin);
    const std::size_t end = feed == std::string::npos ? text.size() : feed;
    TextLine line;
    line.begin = begin;
    line.end = end;
    // An empty line keeps the height of a space.
    std::string shown = end > begin ? text.substr(begin, end - begin) : std::string(1, ' ');
    const TextExtent e = measure(shown, px);
    line.width = e.width;
    line.height = e.height;
    line.runs.push_back({std::move(shown), begin, 0.0f, 0.0f});
    out.lines.push_back(std::move(line));
    if (feed == std::string::npos) break;
    begin = feed + 1;
  }
  // The block's width is known only after all lines are measured, and both justifying and placing
  // the block depend on it, so x positions wait for the pass below.
  float y = anchor_y;
  for (TextLine& line : out.lines) {
    out.blockWidth = std::max(out.blockWidth, line.width);
    line.y = y;
    y += line.height;
  }
  out.totalHeight = y - anchor_y;
  out.blockLeft = paintdetail::AlignedLeft(anchor_x, out.blockWidth, align);

  for (std::size_t i = 0; i < out.lines.size(); ++i) {
    TextLine& line = out.lines[i];
    if (align == kTextAlignJustified) {
      line.x = out.blockLeft;
      // This has to be a copy, because clearing the runs below destroys the string it comes from.
      const std::string whole = line.runs.front().text;
      const auto spaces = std::count(whole.begin(), whole.end(), ' ');
      if (i + 1 < out.lines.size() && spaces > 0 && line.end > line.begin) {
        // Every space takes an equal share of what the line lacks.
        const float extra = (out.blockWidth - line.width) / static_cast<float>(spaces);
        line.spread = true;
        line.runs.clear();
        float x = line.x;
        std::size_t at = 0;
        while (at < whole.size()) {
          const std::size_t space = whole.find(' ', at);
          // A run keeps its trailing space, and the extra share follows it. In a block 200 wide,
          // "a bb c" with width 140 and two spaces becomes "a ", "bb " and "c" with 30 added after
          // each of the first two.
          const std::size_t stop = space == std::string::npos ? whole.size() : space + 1;
          TextRun run{whole.substr(at, stop - at), line.begin + at, x, line.y};
          x += measure(run.text, px).width + (space == std::string::npos ? 0.0f : extra);
          line.runs.push_back(std::move(run));
          at = stop;
        }
        // The new runs already have their positions; the code below places only a line's single
        // run.
        continue;
      }
    } else {
      line.x = paintdetail::AlignedLeft(anchor_x, line.width, align);
    }
    line.runs.front().x = line.x;
    line.runs.front().y = line.y;
  }
  return out;
}

TextBox TextStrokeBox(const TextStrokeLayout& l) {
  return {l.blockLeft, l.top, l.blockLeft + l.blockWidth, l.top + l.totalHeight};
}

TextBox TextStrokeEditBox(const TextStrokeLayout& l, std::int32_t alignment) {
  // Room to type into even while the text is short or empty.
  const float w = std::max(10.0f * l.px, l.blockWidth);
  // The left edge is worked out again from the anchor because the box may be wider than the block.
  // With px 20, a centred anchor at 300 and a block 50 wide, w is 200 and the box spans 196 to
  // 404. The alignment passed in should match the one used for the layout.
  const float left = paintdetail::AlignedLeft(l.anchorX, w, alignment);
  return {left - 4.0f, l.top - 4.0f, left + w + 4.0f, l.top + std::max(l.px, l.totalHeight) + 4.0f};
}

// Unlike TextStrokeEditBox this keeps the block's own width, so it needs no alignment, and it adds
// a fifth of the text size below the block.
TextBox TextStrokeCanvasEditBox(const TextStrokeLayout& l) {
  return {l.blockLeft - 4.0f, l.top - 4.0f, l.blockLeft + l.blockWidth + 4.0f,
          l.top + l.totalHeight + 0.2f * l.px + 4.0f};
}

std::string TextStrokeShownText(const std::string& text, bool editing) {
  if (!text.empty()) return text;
  return editing ? std::string(kTextStrokePlaceholder) : std::string();
}

// The caret is a byte offset into the text. When it is negative or falls in no line, the result is
// false and x and y are left untouched.
bool TextCaretAt(const TextStrokeLayout& l, const std::string& text, std::int64_t caret, const TextMeasure& measure,
                 float* x, float* y) {
  if (caret < 0) return false;
  const std::size_t at = static_cast<std::size_t>(caret);
  for (const TextLine& line : l.lines) {
    // Both ends of a line are valid caret places. In "ab\ncd" offset 2 is the end of the first
    // line and 3 the start of the second, so no offset matches two lines. Lines reaching past the
    // given text are skipped, which keeps the substring below in range.
    if (at < line.begin || at > line.end || line.end > text.size()) continue;
    *y = line.y;
    if (line.end == line.begin) {
      *x = line.x;
      return true;
    }
    // The piece holding the caret: the line, or on a spread line its word.
    const TextRun* run = &line.runs.front();
    // Runs are in text order, so the last one starting at or before the caret wins. A caret at the
    // start of a word thus lands after the widened gap, not before it.
    for (const TextRun& r : line.runs)
      if (r.begin <= at) run = &r;
    *x = run->x + (at > run->begin ? measure(std::string_view(text).substr(run->begin, at - run->begin), l.px).width
                                   : 0.0f);
    return true;
  }
  return false;
}

// On for the first half of each second and off for the second half: 1.2 gives step 2, which is
// even, so the caret shows.
bool TextCaretVisible(double seconds) {
  const double half = std::floor(seconds * 2.0);
  return std::fmod(half, 2.0) == 0.0;
}

TextOutline TextStrokeOutline(const float rgb[3], float fill_alpha, float px) {
  TextOutline o;
  // These are the Rec. 709 luminance weights. Pure green gives 0.7152 and gets a black outline,
  // pure red gives 0.2126 and gets a white one.
  const float luminance = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
  const float c = luminance > 0.45f ? 0.0f : 1.0f;
  o.rgb[0] = o.rgb[1] = o.rgb[2] = c;
  o.alpha = fill_alpha >= 1.0f ? 0.8f : fill_alpha > 0.0f ? 0.8f * fill_alpha : 0.0f;
  // One unit of outline for every 16 of text size, rounded and never below 1: px 72 gives 4.5,
  // which rounds to 5.
  o.width = std::max(1.0f, std::round(px / 16.0f));
  return o;
}

// Adds room around the text but keeps a minimum size: with px 20, text of 50 by 24 gives 400 by
// 100, both from the minimums.
TextExtent TextEditInputSize(TextExtent text, float px) {
  return {std::max(text.width + 10.0f * px, 20.0f * px), std::max(text.height + 2.0f * px, 5.0f * px)};
}

// A stroke without points is anchored at the picture's x and y. The measuring lambda refers to
// local variables, which is fine because LayTextStroke uses it only during the call and does not
// keep it in the layout.
TextStrokeLayout LayTextStrokeOnPicture(const AnnotationStroke& stroke, const PaintPicture& picture,
                                        const TextFaceMeasure& measure) {
  const PaintPt anchor = stroke.points.empty() ? PaintPt{picture.x, picture.y}
                                               : paintdetail::MapPoint(picture, stroke.points.front().x,
                                                                       stroke.points.front().y, true);
  const std::int32_t face = TextFontEntry(stroke.font_idx, stroke.is_bold, stroke.is_italic);
  const float px = TextStrokeViewportPx(stroke.size, picture.width, picture.height);
  return LayTextStroke(stroke.text, anchor.x, anchor.y, px, stroke.alignment, true,
                       [&](std::string_view text, float size) { return measure(face, text, size); });
}

PaintBox TextStrokeBoxOnScreen(const AnnotationStroke& stroke, const PaintPicture& picture,
                               const TextFaceMeasure& measure) {
  if (stroke.type != 1 || stroke.points.empty() || stroke.text.empty()) return PaintBox{};
  const TextBox b = TextStrokeBox(LayTextStrokeOnPicture(stroke, picture, measure));
  return PaintBox{b.x0, b.y0, b.x1, b.y1, 1};
}

// The result runs parallel to the strokes: a stroke without a text box still gets a default
// PaintBox, so an index means the same in both lists.
std::vector<PaintBox> TextBoxesOnScreen(const std::vector<AnnotationStroke>& strokes, const PaintPicture& picture,
                                        const TextFaceMeasure& measure) {
  std::vector<PaintBox> out;
  out.reserve(strokes.size());
  for (const AnnotationStroke& s : strokes) out.push_back(TextStrokeBoxOnScreen(s, picture, measure));
  return out;
}
