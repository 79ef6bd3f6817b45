/*
 * Places the quality badge, draws it and handles its hover and click. DrawViewerBadge takes the
 * badge already decided in g_viewer_badge, gets its box from PlaceViewerBadge and registers that
 * box as an overlay control before testing the pointer against it. The drawn corners and the frame
 * count go into atomics, which ViewerBadgeRectInto reads for the status.
 */
#include "app/viewer/viewer_badge_overlay.h"

#include <imgui.h>

#include <algorithm>

#include "ui/shell/overlay_controls.h"
#include "media/clip_scale.h"
#include "media/preload_window.h"
#include "render/viewer_badge.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/ui_scale.h"

std::atomic<float> g_badge_rect_min_x{0}, g_badge_rect_min_y{0}, g_badge_rect_max_x{0}, g_badge_rect_max_y{0};
std::atomic<std::uint64_t> g_badge_shown_frames{0};
bool g_viewer_badge_hovered = false;

namespace {

void RecordBadgeRect(float x0, float y0, float x1, float y1) {
  g_badge_rect_min_x.store(x0);
  g_badge_rect_min_y.store(y0);
  g_badge_rect_max_x.store(x1);
  g_badge_rect_max_y.store(y1);
}

}  // namespace

ViewerBadgeBox PlaceViewerBadge(float window_x1, float window_y1, float picture_x1, float picture_y1,
                                float text_w, float text_h, float s0) {
  const float pad = 4.0f * s0;
  const float margin = 8.0f * s0;
  // A picture larger than the window keeps the badge inside the window.
  const float cx = std::min(window_x1, picture_x1);
  const float cy = std::min(window_y1, picture_y1);
  ViewerBadgeBox b;
  b.x1 = cx - margin;
  b.y1 = cy - margin;
  b.x0 = b.x1 - text_w - 2.0f * pad;
  b.y0 = b.y1 - text_h - 2.0f * pad;
  return b;
}

void DrawViewerBadge(const ViewerBadgeDrawFacts& f) {
  const OriginalFrame::Badge& badge = g_viewer_badge;
  if (f.presentation || !f.has_frame || !badge.visible) {
    // Hover and rectangle are cleared here, or the last drawn badge would still be reported after
    // it is gone.
    g_viewer_badge_hovered = false;
    RecordBadgeRect(0, 0, 0, 0);
    return;
  }
  const float s0 = g_dpi_scale.load();
  const ImVec2 text = ImGui::CalcTextSize(badge.text.c_str());
  const ViewerBadgeBox b =
      PlaceViewerBadge(f.window_x1, f.window_y1, f.picture_x1, f.picture_y1, text.x, text.y, s0);
  const OverlayControl control = OverlayAddRect(g_overlay_controls, kOverlayReducedBadge, b.x0, b.y0, b.x1,
                                                b.y1, s0, kOverlayCursorHand);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // Being inside the box is not enough: the picture must be hovered too, and the overlay controls
  // must give this control the point.
  const bool hovered = f.picture_hovered && OverlayControlTakes(control, mouse.x, mouse.y);
  g_viewer_badge_hovered = hovered;

  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec4 bg = ThemeVec4(ThemeRole::viewer_badge_bg);
  if (!hovered) bg.w *= 0.7f;
  dl->AddRectFilled(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), ImGui::ColorConvertFloat4ToU32(bg), 3.0f * s0);
  ImVec4 fg = ThemeVec4(ThemeRole::viewer_overlay_text);
  fg.w = hovered ? 1.0f : 0.75f;
  const float pad = 4.0f * s0;
  dl->AddText(ImVec2(b.x0 + pad, b.y0 + pad), ImGui::ColorConvertFloat4ToU32(fg), badge.text.c_str());
  RecordBadgeRect(b.x0, b.y0, b.x1, b.y1);
  g_badge_shown_frames.fetch_add(1);

  if (hovered) {
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    ImGui::SetTooltip("%s", g_viewer_badge_tooltip.c_str());
    // The second click of a double click must not toggle it back.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
      ToggleFullQualityOnScreen(OnScreenClipPathA());
  }
}

void ViewerBadgeRectInto(nlohmann::json& smart) {
  smart["badge_rect"] = {g_badge_rect_min_x.load(), g_badge_rect_min_y.load(), g_badge_rect_max_x.load(),
                         g_badge_rect_max_y.load()};
  smart["badge_shown_frames"] = g_badge_shown_frames.load();
}
