// A drawn element's rectangle as the automation status reports it: corners
// in screen pixels and whether it was drawn at all.
#pragma once

#include <imgui.h>

struct SessionUiRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool drawn = false;
};

// The last item's rectangle, marked drawn.
inline void SessionUiLastItemRect(SessionUiRect& r) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  r = {a.x, a.y, b.x, b.y, true};
}
