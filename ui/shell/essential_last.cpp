/*
 * Defines the shared interface-level records, collects from them the rectangles to keep clear of,
 * and pushes a box down past rectangles it overlaps.
 */
#include "ui/shell/essential_last.h"

#include <imgui.h>

#include "ui/shell/interface_level.h"

EssentialLastFrame g_essential_last;
UiLevelState g_ui_level_state;

void AddEssentialToolbarObstacleFor(const EssentialLastFrame& last, int level, int frame, std::vector<ScreenRect>& out) {
  if (level != 0) return;
  const auto fresh = [frame](const EssentialLastFrame::Obstacle& o) {
    return o.shown && o.frame >= 0 && frame - o.frame <= 1 && !o.rect.Empty();
  };
  if (!fresh(last.toolbar)) return;
  out.push_back(last.toolbar.rect);
  if (fresh(last.context_line)) out.push_back(last.context_line.rect);
}

void AddEssentialToolbarObstacle(std::vector<ScreenRect>& out) {
  if (ImGui::GetCurrentContext() == nullptr) return;
  AddEssentialToolbarObstacleFor(g_essential_last, g_ui_level.load(), ImGui::GetFrameCount(), out);
}

float StackBelowObstacles(float x0, float x1, float y, float height, const std::vector<ScreenRect>& obstacles,
                          float gap) {
  if (x0 >= x1 || height <= 0.0f) return y;
  // A move can land on an obstacle the pass already went by. With gap 5 and obstacles spanning
  // 40-60 then 10-30, a box at 0 of height 15 goes to 35, then in the second pass to 65.
  for (std::size_t pass = 0; pass < obstacles.size() + 1; ++pass) {
    bool moved = false;
    for (const ScreenRect& o : obstacles) {
      if (o.Empty()) continue;
      if (o.x0 < x1 && o.x1 > x0 && o.y0 < y + height && o.y1 > y) {
        y = o.y1 + gap;
        moved = true;
      }
    }
    if (!moved) break;
  }
  return y;
}
