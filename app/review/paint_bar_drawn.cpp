/*
 * Holds the shared records of what was last drawn and tests a frame stamp's age, subtracting in 64
 * bits to avoid overflow.
 */
#include "app/review/paint_bar_drawn.h"

PaintBarDrawn g_paint_bar_drawn;
PaintToolBoxDrawn g_paint_tool_box_drawn;
PenQuickMenuDrawn g_pen_quick_menu_drawn;
EssentialPaintRowDrawn g_essential_paint_row_drawn;
std::map<std::string, PaintDrawnRect> g_paint_bar_items;
bool g_show_annotations_toolbar = true;

bool PaintDrawnWithin(int now, int frame, int within) {
  if (frame == kPaintNeverDrawn) return false;
  return static_cast<std::int64_t>(now) - frame < within;
}
