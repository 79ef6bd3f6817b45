// The factory arrangement of the dock space, planned as splits of the work
// area (session bar on top, timeline at the bottom, the two side panels,
// the Viewport in the centre). The dock host starts from this plan and
// keeps the user's changes on top of it.
#pragma once

#include <string>
#include <vector>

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

// The node each panel window lives in.
enum class DockNode : int { Top = 0, Left = 1, Right = 2, Bottom = 3, Centre = 4 };
DockNode FactoryNodeOf(const std::string& window);

// The rectangle of a window in the plan, on screen (work area origin added).
DockRect PanelRectFor(const FactoryDockPlan& plan, const std::string& window, float work_x, float work_y);

// Which nodes hold a panel window that exists in this build. The centre
// (the Viewport) takes the place of the nodes that hold none.
struct PresentPanels {
  bool top = false;
  bool left = false;
  bool right = false;
  bool bottom = false;
};

// The fixed arrangement: a window's rectangle on screen, with the empty
// nodes folded into the centre.
DockRect ArrangedPanelRect(const FactoryDockPlan& plan, const std::string& window, float work_x, float work_y,
                           const PresentPanels& present);
