/*
 * Picks readable colours and sizes for a note and finds the note under a point. The ink is chosen
 * by contrast, contrast is built on relative luminance, and nothing is kept between calls.
 */
#include "app/essential/contact_sheet_note_look.h"

#include <algorithm>
#include <cmath>

namespace {

float Linear(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

float CsNoteRelativeLuminance(const CsNoteRgba& c) {
  return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b);
}

float CsNoteContrast(const CsNoteRgba& a, const CsNoteRgba& b) {
  const float la = CsNoteRelativeLuminance(a), lb = CsNoteRelativeLuminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

CsNoteRgba CsNoteInk(const CsNoteRgba& note, const CsNoteRgba& background) {
  // Alpha plays no part in the contrast, so a faint note is judged as if opaque; the replacement
  // grey keeps the note's alpha.
  if (CsNoteContrast(note, background) >= 3) return note;
  const CsNoteRgba dark{0.08f, 0.08f, 0.08f, note.a}, light{0.96f, 0.96f, 0.96f, note.a};
  return CsNoteContrast(dark, background) >= CsNoteContrast(light, background) ? dark : light;
}

CsNoteRgba CsNoteOutline(const CsNoteRgba& ink) {
  const float y = 0.2126f * ink.r + 0.7152f * ink.g + 0.0722f * ink.b;
  const float a = ink.a <= 0 ? 0.0f : 0.8f * ink.a;
  return y > 0.45f ? CsNoteRgba{0, 0, 0, a} : CsNoteRgba{1, 1, 1, a};
}

float CsNoteOutlineWidth(float font_size) { return std::max(1.0f, std::round(font_size / 16)); }

// The floor takes over below a zoom of 0.3: at 0.2 the product is 4, so 6 is used.
float CsNoteFontSize(float zoom) { return std::max(6.0f, 20 * zoom); }

CsNoteBox CsNoteLinesBox(float x, float y, const std::vector<float>& line_widths, float line_height) {
  float w = 0;
  for (float lw : line_widths) w = std::max(w, lw);
  // An empty list still gives one line of height but no width, and CsNoteAt cannot hit such a box
  // because right edges are exclusive.
  const std::size_t lines = std::max<std::size_t>(1, line_widths.size());
  return {x, y, x + w, y + line_height * static_cast<float>(lines)};
}

int CsNoteAt(const std::vector<CsNoteBox>& boxes, float x, float y) {
  for (int i = static_cast<int>(boxes.size()) - 1; i >= 0; --i) {
    const CsNoteBox& b = boxes[static_cast<std::size_t>(i)];
    if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) return i;
  }
  return -1;
}
