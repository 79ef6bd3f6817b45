/*
 * Decides what a present shows during a media switch and paints the background used while the
 * viewport is covered. PlanSwitchPresent turns the facts into a plan, draws nothing itself, and
 * keeps its counts in the hold and the last held time in the screen record. A known frame of the
 * new clip ends the hold, and the first uncovered present after that carries the pending log line.
 */
#include "app/viewer/switch_hold.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "playlist/row_switch.h"

namespace {
// A held picture shown this recently keeps the background away, so the
// viewer does not flash between the two.
constexpr double kHeldKeepsBackgroundAway = 1.0;
}  // namespace

SwitchHoldPlan PlanSwitchPresent(SwitchHold& hold, SwitchHoldScreen& screen, const SwitchHoldFacts& f) {
  SwitchHoldPlan plan;
  if (hold.active && f.frame_known) hold.active = false;
  const bool holding = hold.active && !f.frame_known;
  const bool covered = f.glitch_hidden || f.transitioning || holding;
  // Tested before the covered case, so a held picture wins over the background even during a
  // transition. A hold without a texture falls through to the covered branch.
  if (holding && f.has_texture) {
    plan.present = SwitchPresent::Held;
    plan.redraw = "switch hold";
    ++hold.held_presents;
    screen.last_held_at = f.now;
    return plan;
  }
  if (covered) {
    // Held at 10.0 s, a covered present at 10.6 s still counts as lately held, while one at 11.0 s
    // gets the background.
    const bool held_lately = screen.last_held_at >= 0.0 && f.now - screen.last_held_at < kHeldKeepsBackgroundAway;
    if (!held_lately) {
      plan.present = SwitchPresent::Background;
      plan.redraw = "spinner";
      ++hold.background_presents;
      return plan;
    }
    // Just after a held present the picture stays as it is.
    plan.redraw = "switch hold";
    return plan;
  }
  if (hold.log_pending) {
    // A hold from 2.0 s to 2.35 s logs 350 ms; a negative span is logged as 0.
    const long long ms = std::llround((f.now - hold.started_at) * 1000.0);
    plan.log_line = "[Switch] picture held " + std::to_string(ms < 0 ? 0 : ms) + " ms over " +
                    std::to_string(hold.held_presents) + " presents, background on " +
                    std::to_string(hold.background_presents) + " presents";
    hold.log_pending = false;
  }
  return plan;
}

void DrawSwitchBackground(float x, float y, float w, float h, double seconds) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), IM_COL32(20, 20, 23, 255));
  // Eight dots on a ring, the brightest one turning once a second.
  const float cx = x + 0.5f * w, cy = y + 0.5f * h;
  const float radius = 14.0f, dot = 3.0f;
  // At 2.25 s the head is 2.0: dot 2 gets alpha 246, and dot 3, wrapped to 7 steps behind, gets
  // 57.
  const float head = static_cast<float>(std::fmod(std::max(0.0, seconds), 1.0) * 8.0);
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * 6.2831853f / 8.0f - 1.5707963f;
    float behind = head - static_cast<float>(i);
    if (behind < 0.0f) behind += 8.0f;
    const int alpha = static_cast<int>(255.0f * (1.0f - behind / 8.0f) * 0.85f + 30.0f);
    dl->AddCircleFilled(ImVec2(cx + radius * std::cos(a), cy + radius * std::sin(a)), dot,
                        IM_COL32(220, 220, 228, alpha > 255 ? 255 : alpha));
  }
}
