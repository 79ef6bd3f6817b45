// Where the skinned paint bar goes: its full plan with the trailing presets
// and close buttons, its default place near the bottom of the picture, and
// how it keeps clear of the view control and of a selection being worked on.
#pragma once

#include <cstdint>
#include <string>

#include "review/paint_bar_layout.h"

// The current tool's name as the tool box shows it (-1 and anything unknown
// is "Select").
std::string PaintBarToolName(std::int32_t tool, std::int32_t shape_type);

// The bar for `available` pixels: labels go first, then the tool's name;
// the presets and close buttons always follow the last item.
PaintBarPlan PlanSkinPaintBar(const PaintBarMeasures& measures, float available);

struct PaintBarRect {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

struct PaintBarDefaultInput {
  PaintBarXY areaCorner;  // the picture area
  PaintBarXY areaSize;
  float timelineOver = 0.0f;  // the timeline strip's height over the viewer now
  float windowLeft = 0.0f;    // the main window
  float windowRight = 0.0f;
  PaintBarXY barSize;
  float scale = 1.0f;
};

PaintBarXY PaintBarDefaultPlace(const PaintBarDefaultInput& in);

// Where the classic paint tools window first appears: a 450-pixel row
// (times the scale) centred on the picture area, 60 pixels (times the
// scale) above its bottom less the timeline over it, and at least 10
// pixels inside its left and top edges.
PaintBarXY ClassicPaintBarFirstPlace(PaintBarXY area_corner, PaintBarXY area_size, float timeline_over, float scale);

// The avoidance memory, kept between frames.
struct PaintBarAvoidance {
  bool holding = false;
  PaintBarXY held;
};

struct PaintBarObstacles {
  bool viewControlCounts = false;  // published this frame or the last
  PaintBarRect viewControl;
  bool selectionBoxDrawn = false;  // this frame
  PaintBarRect selectionBox;
  bool selectionGesture = false;  // a drag, scale or rotation in progress
};

struct PaintBarClearPlace {
  PaintBarXY position;
  bool viewConflict = false;  // covers the view control and cannot move: hide it
};

PaintBarClearPlace KeepPaintBarOffViewControl(PaintBarAvoidance& memory, PaintBarXY position, PaintBarXY size,
                                        PaintBarXY area_corner, PaintBarXY area_size, bool user_placed,
                                        const PaintBarObstacles& obstacles, float scale);
