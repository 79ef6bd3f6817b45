/*
 * Answers the tier code's questions through installed functions, with a fixed default wherever a
 * hook is empty. Each reader copies the whole hook set under the mutex and calls its hook after
 * the lock is released. A hook can therefore read or replace the hooks itself without deadlocking,
 * and a replacement takes effect from the next read.
 */
#include "playlist/tier_loop_hooks.h"

#include <mutex>

#include "app/core/log.h"
#include "app/core/thread_names.h"

namespace {

// Allocated once and not deleted, so a thread still running during static destruction can lock it.
std::mutex& HooksMutex() {
  static auto* m = new std::mutex;
  return *m;
}
TierLoopHooks& Hooks() {
  static auto* h = new TierLoopHooks;
  return *h;
}
TierLoopHooks Copy() {
  std::lock_guard<std::mutex> lock(HooksMutex());
  return Hooks();
}

}  // namespace

void SetTierLoopHooks(TierLoopHooks hooks) {
  std::lock_guard<std::mutex> lock(HooksMutex());
  Hooks() = std::move(hooks);
}

namespace TierLoop {

std::int32_t RateChoice() {
  const TierLoopHooks h = Copy();
  return h.rate_choice ? h.rate_choice() : 1;
}
float CustomRate() {
  const TierLoopHooks h = Copy();
  return h.custom_rate ? h.custom_rate() : 24.0f;
}
double UiSeconds() {
  const TierLoopHooks h = Copy();
  return h.ui_seconds ? h.ui_seconds() : SecondsSinceStart();
}
void Notify(const std::string& text, std::int32_t theme_role) {
  const TierLoopHooks h = Copy();
  if (h.notify) {
    h.notify(text, theme_role);
  } else {
    LogMsg("[Notice] " + text);
  }
}
bool RamLimitChosen() {
  const TierLoopHooks h = Copy();
  return h.ram_limit_chosen ? h.ram_limit_chosen() : false;
}
bool NotificationsOn() {
  const TierLoopHooks h = Copy();
  return h.notifications_on ? h.notifications_on() : true;
}
std::int32_t DismissedNotices() {
  const TierLoopHooks h = Copy();
  return h.dismissed_notices ? h.dismissed_notices() : 0;
}

}  // namespace TierLoop
