// What the paint bar, its tool box, the pen's quick menu and the Essential
// toolbar's paint row last drew, with the interface frame that drew them.
// The views fill these while the interface is drawn; the "status" reply
// reads them to say what is on screen and where. UI thread only.
#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "review/paint_bar_layout.h"
#include "review/paint_shape.h"

// The frame of a record never drawn: no "now" comes within three of it.
inline constexpr int kPaintNeverDrawn = INT_MIN;

// Whether a record drawn at `frame` counts as drawn at `now`: it was drawn
// in one of the last `within` interface frames.
bool PaintDrawnWithin(int now, int frame, int within);

struct PaintDrawnRect {
  PaintBox rect;
  int frame = kPaintNeverDrawn;
};

struct PaintToolBoxDrawn {
  PaintBox rect;
  int frame = kPaintNeverDrawn;
  bool list_open = false;
  int list_frame = kPaintNeverDrawn;  // the list of tools was drawn
  std::string tooltip;
  int tooltip_frame = kPaintNeverDrawn;
};

struct PenQuickMenuDrawn {
  PaintBox rect;
  int frame = kPaintNeverDrawn;
  int opened = 0;         // since start
  std::string closed_by;  // "stroke", "elsewhere"; empty while open or before the first close
};

struct PaintBarSwatchDrawn {
  std::string label;
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  PaintBox rect;
};

// History control looks: 0 unavailable, 1 available, 2 hovered.
struct PaintBarHistoryDrawn {
  int undo = 0, redo = 0, clear = 0;
  int undo_steps = 0, redo_steps = 0, strokes = 0;
};

struct PaintBarDrawn {
  int frame = kPaintNeverDrawn;  // each time the bar is placed
  PaintBox rect;                 // the bar window's rectangle
  PaintBarXY origin;
  PaintBarXY default_at;
  bool moved = false;  // the user moved it away from its default place
  PaintBarPlan plan;
  int plan_frame = kPaintNeverDrawn;
  PaintBox grip;
  bool grip_hovered = false, grip_dragging = false;
  std::vector<std::string> popovers;  // open while the bar was last drawn, in draw order
  PaintDrawnRect presets_popover;
  std::vector<PaintBarSwatchDrawn> list_swatches;
  PaintBarHistoryDrawn history;
};

struct EssentialPaintRowDrawn {
  PaintBarXY origin;
  int frame = kPaintNeverDrawn;
  std::vector<PaintBarSlot> controls;
  float presets_x = 0.0f, presets_width = 0.0f;
};

extern PaintBarDrawn g_paint_bar_drawn;
extern PaintToolBoxDrawn g_paint_tool_box_drawn;
extern PenQuickMenuDrawn g_pen_quick_menu_drawn;
extern EssentialPaintRowDrawn g_essential_paint_row_drawn;
// Every control of the paint bar by its name ("##Undo", "list:Brush"...).
extern std::map<std::string, PaintDrawnRect> g_paint_bar_items;
// The paint bar is switched on (true at start).
extern bool g_show_annotations_toolbar;
