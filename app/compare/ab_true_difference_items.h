// The true difference's two items inside an open menu (the divider's menu):
// "True Difference (|A-B| x Gain)" and the "Difference Gain" submenu; and the
// rectangles of the divider menu's items as last drawn, for the status reply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct DrawnMenuItem {
  std::string label;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool checked = false;
  bool enabled = true;
};
struct DrawnMenu {
  int64_t frame = -100;  // interface frame it was drawn in
  std::vector<DrawnMenuItem> items;
};
// The divider's menu ("ABSwipeContextMenu").
extern DrawnMenu g_wipe_menu_drawn;

// Records the last ImGui item into `menu`.
void RecordMenuItem(DrawnMenu& menu, const std::string& label, bool checked, bool enabled);

// Inside an open menu; records its items into `menu`.
void DrawAbTrueDifferenceItems(DrawnMenu& menu);

// {"open", "items": [{"label", "rect", "checked", "enabled"}]}: open when it
// was drawn in this interface frame or the one before.
nlohmann::json DrawnMenuJson(const DrawnMenu& menu);
