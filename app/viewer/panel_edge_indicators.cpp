#include "app/viewer/panel_edge_indicators.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "render/grade_drag.h"
#include "ui/shell/theme_palette.h"

namespace {

constexpr int kLaserTool = 4;

}  // namespace

EdgeIndicatorPlan PlanEdgeIndicators(const EdgeIndicatorFacts& f) {
  EdgeIndicatorPlan plan;
  const bool tool_ok = f.active_tool == -1 || f.active_tool == kLaserTool;
  if (f.presentation || !(f.fullscreen || f.auto_hide) || !f.show_setting || !tool_ok) return plan;
  const float s = std::max(f.scale, 1.5f);
  const float x1 = f.x0 + f.w, y1 = f.y0 + f.h;
  const float mx = f.x0 + 0.5f * f.w, my = f.y0 + 0.5f * f.h;
  const float a = 0.4f + 0.3f * static_cast<float>(std::sin(3.0 * f.time));
  plan.arrow_alpha = static_cast<int>(a * 255.0f);
  plan.tab_alpha = static_cast<int>(a * 0.5f * 255.0f);
  plan.rounding = 3.0f * s;
  auto add = [&plan](PanelEdge e, float tx0, float ty0, float tx1, float ty1, float ax, float ay, float bx,
                     float by, float cx, float cy) {
    plan.edges.push_back({e, {tx0, ty0, tx1, ty1}, {ax, ay, bx, by, cx, cy}});
  };
  // Only a panel fully out of the window gets one, not one sliding.
  if (f.left == 0.0f)
    add(PanelEdge::Left, f.x0, my - 40 * s, f.x0 + 6 * s, my + 40 * s, f.x0 + s, my - 4 * s, f.x0 + 5 * s, my,
        f.x0 + s, my + 4 * s);
  if (f.right == 0.0f)
    add(PanelEdge::Right, x1 - 6 * s, my - 40 * s, x1, my + 40 * s, x1 - s, my - 4 * s, x1 - 5 * s, my,
        x1 - s, my + 4 * s);
  if (f.timeline == 0.0f)
    add(PanelEdge::Bottom, mx - 40 * s, y1 - 6 * s, mx + 40 * s, y1, mx - 4 * s, y1 - s, mx, y1 - 5 * s,
        mx + 4 * s, y1 - s);
  if (f.top == 0.0f)
    add(PanelEdge::Top, mx - 40 * s, f.y0, mx + 40 * s, f.y0 + 6 * s, mx - 4 * s, f.y0 + s, mx + 4 * s,
        f.y0 + s, mx, f.y0 + 5 * s);
  return plan;
}

void DrawEdgeIndicators(const EdgeIndicatorPlan& plan) {
  if (plan.edges.empty()) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 arrow = ThemeU32A(ThemeRole::edge_pulse, plan.arrow_alpha);
  const ImU32 tab = ThemeU32A(ThemeRole::edge_pulse_bg, plan.tab_alpha);
  for (const EdgeIndicator& e : plan.edges) {
    const ImDrawFlags corners = e.edge == PanelEdge::Left     ? ImDrawFlags_RoundCornersRight
                                : e.edge == PanelEdge::Right  ? ImDrawFlags_RoundCornersLeft
                                : e.edge == PanelEdge::Bottom ? ImDrawFlags_RoundCornersTop
                                                              : ImDrawFlags_RoundCornersBottom;
    dl->AddRectFilled(ImVec2(e.tab[0], e.tab[1]), ImVec2(e.tab[2], e.tab[3]), tab, plan.rounding, corners);
    dl->AddTriangleFilled(ImVec2(e.triangle[0], e.triangle[1]), ImVec2(e.triangle[2], e.triangle[3]),
                          ImVec2(e.triangle[4], e.triangle[5]), arrow);
  }
}

void GradeModePointer() {
  if (ActiveGradeDragMode() != GradeDragMode::None) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
}
