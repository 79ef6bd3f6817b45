/*
 * Plans the default dock arrangement by cutting the work area in a fixed order: top, bottom, left,
 * right. Each ratio is a share of what the earlier cuts left, so the order matters.
 */
#include "ui/dock/factory_layout.h"

#include <algorithm>
#include <cmath>

float FactorySidePanelWidth(float W, float s) {
  if (W <= 0.0f) return 0.0f;
  // At scale 1, W = 1920 gives 0.1834 W = 352, within 300 to 360; W = 1280 is raised to 300, then
  // cut to 0.2 W = 256.
  return std::round(std::min(0.2f * W, std::min(360.0f * s, std::max(300.0f * s, 0.1834f * W))));
}

FactoryDockPlan PlanFactoryDock(const FactoryDockInputs& in) {
  FactoryDockPlan p;
  const float W = in.work_w;
  float H = in.work_h;
  // Top: the session bar.
  const float bar = in.session_bar_px;
  p.top_ratio = (bar > 0.0f && H > 0.0f) ? std::min(bar / H, 0.5f) : 0.05f;
  const float top_h = H * p.top_ratio;
  p.top = {0, 0, W, top_h};
  H -= top_h;
  // Bottom: the timeline.
  if (in.classic_theme || H <= 0.0f) {
    p.bottom_ratio = 0.26f;
  } else {
    const float s = in.scale;
    // With H = 1000, scale 1, frame height 20 and padding 8, this is max(200, 260 - 22) = 238.
    float t = std::max(std::min(std::round(200.0f * s), 0.26f * H),
                       0.26f * H - (in.frame_height + std::max(0.0f, in.window_padding_y - std::round(6.0f * s))));
    if (in.timeline_content_px > 0.0f) t = std::min(t, in.timeline_content_px);
    p.bottom_ratio = std::min(t / H, 0.5f);
  }
  const float bottom_h = H * p.bottom_ratio;
  p.bottom = {0, top_h + H - bottom_h, W, bottom_h};
  const float mid_h = H - bottom_h;
  // Sides.
  p.side_px = FactorySidePanelWidth(W, in.scale);
  float node_w = W;
  p.left_ratio = (node_w > 0.0f && p.side_px > 0.0f) ? std::min(p.side_px / node_w, 0.5f) : 0.2f;
  const float left_w = node_w * p.left_ratio;
  node_w -= left_w;
  // Measured against the width left of the first cut: for W = 1920 and 352 px sides, 352 / 1568
  // keeps both equal.
  p.right_ratio = (node_w > 0.0f && p.side_px > 0.0f) ? std::min(p.side_px / node_w, 0.5f) : 0.2f;
  const float right_w = node_w * p.right_ratio;
  p.left = {0, top_h, left_w, mid_h};
  p.right = {W - right_w, top_h, right_w, mid_h};
  p.centre = {left_w, top_h, W - left_w - right_w, mid_h};
  return p;
}

DockRegion FactoryRegionOf(const std::string& window) {
  if (window == "Review Session") return DockRegion::Top;
  if (window == "Media & Session" || window == "Session Review" || window == "Chat & Comms") return DockRegion::Left;
  if (window == "Inspector & Tools") return DockRegion::Right;
  if (window == "Timeline & Version Board" || window == "Contact Sheet 2D") return DockRegion::Bottom;
  return DockRegion::Centre;
}
