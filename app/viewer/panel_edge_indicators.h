// While panels are auto-hidden (or the window is in full screen), a pulsing
// tab and arrow at each edge whose panel is fully hidden shows where it can
// be pulled in. Also the pointer shape of the drag grade modes.
#pragma once

#include <vector>

struct EdgeIndicatorFacts {
  bool presentation = false;
  bool fullscreen = false;
  bool auto_hide = false;
  bool show_setting = true;
  int active_tool = -1;                // -1 none, 4 the laser pointer
  float x0 = 0, y0 = 0, w = 0, h = 0;  // the viewport window
  float scale = 1.0f;
  double time = 0.0;
  float left = 1, right = 1, timeline = 1, top = 1;  // slide amounts, 0 hidden
};

enum class PanelEdge { Left, Right, Bottom, Top };

struct EdgeIndicator {
  PanelEdge edge = PanelEdge::Left;
  float tab[4] = {0, 0, 0, 0};  // x0, y0, x1, y1
  float triangle[6] = {0, 0, 0, 0, 0, 0};
};

struct EdgeIndicatorPlan {
  int arrow_alpha = 0, tab_alpha = 0;
  float rounding = 0;
  std::vector<EdgeIndicator> edges;  // in the order left, right, bottom, top
};

EdgeIndicatorPlan PlanEdgeIndicators(const EdgeIndicatorFacts& f);

// Draws the plan into the current window: the tabs rounded on the corners
// away from their edge.
void DrawEdgeIndicators(const EdgeIndicatorPlan& plan);

// While a drag grade mode is on, the pointer is the left-right arrow.
void GradeModePointer();
