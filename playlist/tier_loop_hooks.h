// What the playlist's tier code (the RAM fit and its banner, the slow-decode
// tier) needs of the main loop and the interface above it. The main program
// fills it once at start-up; tests fill it with their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TierLoopHooks {
  // The playback rate choice and the custom rate (g_target_fps_idx, g_custom_fps).
  std::function<std::int32_t()> rate_choice;
  std::function<float()> custom_rate;
  // The window system's clock in seconds (the clock of the lost-frame times).
  std::function<double()> ui_seconds;
  // A local notification in the colour of a theme role (56 memory, 59 decode).
  std::function<void(const std::string& text, std::int32_t theme_role)> notify;
  // The user chose the RAM limit; notifications are on; the mask of notice
  // kinds dismissed for good (bit 7: RAM-fit offers for fixed rows).
  std::function<bool()> ram_limit_chosen;
  std::function<bool()> notifications_on;
  std::function<std::int32_t()> dismissed_notices;
};

void SetTierLoopHooks(TierLoopHooks hooks);

// Each reads its hook, or the default without one: rate choice 1 (24),
// custom 24, the steady clock, the log, limit not chosen, notifications on,
// nothing dismissed.
namespace TierLoop {
std::int32_t RateChoice();
float CustomRate();
double UiSeconds();
void Notify(const std::string& text, std::int32_t theme_role);
bool RamLimitChosen();
bool NotificationsOn();
std::int32_t DismissedNotices();
}  // namespace TierLoop
