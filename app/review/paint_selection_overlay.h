// The selection drawn over the picture once per interface frame: checks
// that it still refers to what is shown, finishes a marquee or lasso on
// release, commits a finished move, scale or turn, deletes the selected
// drawings on Delete, and draws the rubber band, the boxes, the eight
// handles, the pivot and the rotate cue, choosing the pointer's shape.
// UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "review/paint_select.h"

struct ImDrawList;

// What the overlay drew in its last frame; cleared every frame.
struct PaintOverlayDrawn {
  PaintBox box;
  int frame = -1;  // the interface frame it was drawn in
  PaintPt handles[9];  // handles 3..10, then the pivot
  bool handles_drawn = false;
  PaintBox cue;
};
extern PaintOverlayDrawn g_paint_overlay;

// The pointer shape the selection asks for this frame.
enum PaintCursor : int {
  kPaintCursorNone = 0,
  kPaintCursorAll = 1,   // move in all directions
  kPaintCursorNwse = 2,  // north-west to south-east
  kPaintCursorNs = 3,
  kPaintCursorNesw = 4,
  kPaintCursorEw = 5,
  kPaintCursorHand = 6,
};
extern int g_paint_cursor;
const char* PaintCursorName(int cursor);

// Runs the overlay for the picture on screen and track A's frame `frame`.
void DrawPaintSelectionOverlay(ImDrawList* list, const PaintPicture& picture, int frame);

// How far a marquee went from its press (the farthest lasso point in lasso
// mode); below 3 s it was a click.
float PaintMarqueeReach(int mode, PaintPt press, PaintPt current, const std::vector<PaintPt>& lasso);
// The strokes a marquee takes, in list order: any outline point inside the
// rectangle, or inside the lasso by the even-odd rule.
std::vector<std::int32_t> PaintMarqueeHits(const std::vector<AnnotationStroke>& strokes, const PaintPicture& picture,
                                           const std::vector<PaintBox>& text_boxes, int mode, PaintPt press,
                                           PaintPt current, const std::vector<PaintPt>& lasso);
// The rotate cue's square beside the box's corners (top-left, top-right,
// bottom-right, bottom-left), turned by `turn`'s linear part, inside `clip`.
PaintBox PaintRotateCueBox(const PaintPt corners[4], const PaintAffine& turn, float s, const PaintBox& clip);
