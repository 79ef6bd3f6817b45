/*
 * Draws the true-difference toggle and the gain submenu, and records menu items with their
 * rectangles and states so that they can be reported as JSON. RecordMenuItem reads the rectangle
 * of ImGui's last item, so it has to follow the item's own call before another item is submitted.
 * The frame number kept with the list tells DrawnMenuJson whether the menu is still open.
 */
#include "app/compare/ab_true_difference_items.h"

#include <cmath>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/playback_globals.h"
#include "compare/ab_true_difference.h"
#include "render/grading_shader.h"

DrawnMenu g_wipe_menu_drawn;

// The first item of a new frame clears the old list; later calls in that frame append, so several
// functions can add to one menu.
void RecordMenuItem(DrawnMenu& menu, const std::string& label, bool checked, bool enabled) {
  const int64_t frame = ImGui::GetFrameCount();
  if (menu.frame != frame) {
    menu.frame = frame;
    menu.items.clear();
  }
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  menu.items.push_back({label, a.x, a.y, b.x, b.y, checked, enabled});
}

void DrawAbTrueDifferenceItems(DrawnMenu& menu) {
  ViewerCompareState& vc = g_viewer_compare;
  const bool ab = g_ab_mode_on.load();
  const AbCompareView now{ab, vc.ab_view, vc.ab_difference, vc.ab_true_difference};
  const int gain = int(std::lround(vc.ab_difference_gain));
  const char* item = "True Difference (|A-B| x Gain)";
  const bool checked = TrueDifferenceChecked(now);
  const bool picked = ImGui::MenuItem(item, nullptr, checked, ab);
  RecordMenuItem(menu, item, checked, ab);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", TrueDifferenceTip(gain).c_str());
  if (picked && ab) {
    // The view and both difference flags are taken together from one result, so they cannot
    // disagree after a pick.
    const AbCompareView next = PickTrueDifference(now);
    vc.ab_view = next.view;
    vc.ab_difference = next.difference;
    vc.ab_true_difference = next.true_difference;
    LogMsg(std::string("[A/B] true difference ") + (next.true_difference ? "on" : "off") + " (menu)");
  }
  const bool open = ImGui::BeginMenu("Difference Gain", ab);
  RecordMenuItem(menu, "Difference Gain", false, ab);
  if (open) {
    for (int step : AbDifference::kGainSteps) {
      const std::string label = "x" + std::to_string(step);
      // `gain` was read before the submenu was drawn, so a newly picked step gets its tick on the
      // next frame.
      const bool on = ShownDifferenceGain(gain) == step;
      if (ImGui::MenuItem(label.c_str(), nullptr, on)) vc.ab_difference_gain = float(step);
      RecordMenuItem(menu, label, on, true);
    }
    ImGui::EndMenu();
  }
}

nlohmann::json DrawnMenuJson(const DrawnMenu& menu) {
  using nlohmann::json;
  // The menu counts as open for one extra frame: drawn in 100, it is open in 100 and 101 and
  // closed in 102. Without an ImGui context the frame is 0, and the initial -100 reads as closed.
  const int64_t frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  const bool open = frame >= menu.frame && frame - menu.frame <= 1;
  json items = json::array();
  if (open)
    for (const DrawnMenuItem& i : menu.items)
      items.push_back({{"label", i.label},
                       {"rect", {i.x0, i.y0, i.x1, i.y1}},
                       {"checked", i.checked},
                       {"enabled", i.enabled}});
  return json{{"open", open}, {"items", items}};
}
