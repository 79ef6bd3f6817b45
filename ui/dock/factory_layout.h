// The factory arrangement of the dock space, planned as splits of the work
// area (session bar on top, timeline at the bottom, the two side panels,
// the Viewport in the centre). The dock host starts from this plan and
// keeps the user's changes on top of it.
#pragma once

#include <string>
#include <vector>

#include "ui/dock/dock_host.h"

struct DockRect {
  float x = 0, y = 0, w = 0, h = 0;
};

struct FactoryDockInputs {
  float work_w = 0;
  float work_h = 0;
  float scale = 1.0f;
  bool classic_theme = false;
  float session_bar_px = 0;     // the session bar's node height
  float frame_height = 0;       // the interface's frame height
  float window_padding_y = 0;
  float timeline_content_px = 0;  // the timeline panel's content height, <= 0 unknown
};

struct FactoryDockPlan {
  float top_ratio = 0.05f;
  float bottom_ratio = 0.26f;
  float side_px = 0;
  float left_ratio = 0.2f;
  float right_ratio = 0.2f;
  DockRect top, bottom, left, right, centre;
};

// The side panels' width: round(min(0.2 W, min(360 s, max(300 s, 0.1834 W)))).
float FactorySidePanelWidth(float work_w, float scale);

// The splits of the factory arrangement, and the rectangles they give
// (relative to the work area's top-left corner).
FactoryDockPlan PlanFactoryDock(const FactoryDockInputs& in);

// The region each panel window lives in, by its window name; anything
// else is the centre's (the Viewport).
DockRegion FactoryRegionOf(const std::string& window);
