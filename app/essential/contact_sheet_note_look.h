// How a text note of the skinned contact-sheet canvas looks and where it
// lies: its ink against the canvas, its outline, its font size at a zoom and
// which note a click falls in. Pure functions, no window.
#pragma once

#include <vector>

struct CsNoteRgba {
  float r = 0, g = 0, b = 0, a = 1;
};
struct CsNoteBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Relative luminance of an sRGB colour (its channels decoded to linear light).
float CsNoteRelativeLuminance(const CsNoteRgba& c);
// (lighter + 0.05) / (darker + 0.05) of the two colours' relative luminances.
float CsNoteContrast(const CsNoteRgba& a, const CsNoteRgba& b);
// The note's colour, or the grey 0.08 or 0.96 (whichever stands out more)
// when the colour would be hard to read on the background.
CsNoteRgba CsNoteInk(const CsNoteRgba& note, const CsNoteRgba& background);
// Black around light ink, white around dark ink, at 0.8 of the ink's alpha.
CsNoteRgba CsNoteOutline(const CsNoteRgba& ink);
float CsNoteOutlineWidth(float font_size);
float CsNoteFontSize(float zoom);
// The box of a note's lines, each `line_height` high, starting at (x, y).
CsNoteBox CsNoteLinesBox(float x, float y, const std::vector<float>& line_widths, float line_height);
// The last-drawn note whose box holds the point (the one on top), or -1.
int CsNoteAt(const std::vector<CsNoteBox>& boxes, float x, float y);
