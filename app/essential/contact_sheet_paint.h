// Painting over the contact-sheet canvas: the canvas tool and its settings,
// the strokes (in canvas units, so they follow zoom and pan) with undo and
// redo of whole stroke lists, and the floating toolbar that edits them.
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "review/annotation.h"

// Canvas tools: 0 select, 1 brush, 2 arrow, 3 rectangle, 4 circle, 5 eraser,
// 6 text note (sticky note).
extern bool g_show_cs_paint_tools;
extern int g_cs_paint_tool;
extern int g_cs_paint_last_shape;  // 3 rectangle or 4 circle
extern float g_cs_paint_color[4];
extern bool g_cs_paint_color_picked;
extern float g_cs_paint_size;     // 1 to 60
extern float g_cs_paint_opacity;  // 0.1 to 1

struct CsCanvasDrawings {
  std::vector<AnnotationStroke> strokes;
  std::vector<std::vector<AnnotationStroke>> undo_stack;
  std::vector<std::vector<AnnotationStroke>> redo_stack;
};
extern CsCanvasDrawings g_cs_canvas_drawings;

// A copy of the stroke list goes on the undo stack; the redo stack empties.
void CsKeepUndoStep(CsCanvasDrawings& d);
// Undo and Redo are `UndoStrokes` / `RedoStrokes` of review/annotation.h.
// Removes every stroke after keeping an undo step; false when there were none.
bool CsClearCanvasStrokes(CsCanvasDrawings& d);
// Removes the strokes with a point within `radius` of (x, y), keeping one undo
// step first when any goes; returns how many went.
int CsEraseCanvasStrokes(CsCanvasDrawings& d, float x, float y, float radius);

// The tool after a click on a toolbar control of the given kind (0 to 5):
// a tool button chooses its tool, or select when it was already active; the
// shape button starts the last shape chosen.
int CsPaintToolAfterClick(int tool, int kind, int last_shape);

// The skinned toolbar's layout: items of kinds 0 to 12 (select, brush, text,
// arrow, shape, eraser, colour, size, opacity, undo, redo, clear, close) with
// their x offset and width, the separators' x offsets, and the window's size.
struct CsPaintBarItem {
  int kind = 0;
  float x = 0, width = 0;
};
struct CsPaintBarPlan {
  std::vector<CsPaintBarItem> items;
  std::vector<float> separators;
  float button = 34, margin = 6;
  float window_w = 0, window_h = 0;
};
// size_text and opacity_text: the widths of "Size" + "100.0" and of
// "Opacity" + "100 %" in the bar's font.
CsPaintBarPlan PlanCsPaintBar(float scale, float size_text, float opacity_text);

// Where the canvas lies on screen this frame: screen = origin + pan + canvas x zoom.
struct CsPaintPlace {
  float origin_x = 0, origin_y = 0, zoom = 1, pan_x = 0, pan_y = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the canvas's visible rectangle
};
// Takes the pointer for the active tool over the canvas (before the cards,
// so they do not take the clicks) and draws the strokes (after the cards).
void ContactSheetPaintInput(const CsPaintPlace& place);
void DrawContactSheetCanvasStrokes(const CsPaintPlace& place);
// Shows or hides the toolbar (the bar's "Paint" control).
void ToggleContactSheetPaintTools();
// The floating toolbar, drawn every frame while shown, placed when it
// appears over the bottom centre of the given window rectangle.
void DrawContactSheetPaintOverToolbar(float host_x, float host_y, float host_w, float host_h);
// The "paint_bar" member of the contact sheet's status (null when the
// toolbar was not drawn lately) and the tool's name.
nlohmann::json ContactSheetPaintBarStatus();
const char* ContactSheetPaintToolName(int tool);
