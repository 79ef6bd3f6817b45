// A notification posted while the loop sleeps wakes it.
#include "ui/shell/notifications.h"

#include <gtest/gtest.h>

#include "media/redraw.h"

namespace {

TEST(Notifications, PostingAsksForARedrawUnlessSwitchedOff) {
  const std::uint32_t other = RedrawLogic::WakeBit(RedrawLogic::WakeReason::Other);
  g_enable_chat_notifications.store(true);
  RedrawLogic::PendingWakes().store(0);
  AddLocalNotification("Saved", NotificationRoleColour("notify_success"));
  EXPECT_NE(RedrawLogic::PendingWakes().load() & other, 0u);

  // Switched off: nothing is kept, so nothing needs drawing.
  g_enable_chat_notifications.store(false);
  RedrawLogic::PendingWakes().store(0);
  AddLocalNotification("Hidden", NotificationRoleColour("notify_info"));
  EXPECT_EQ(RedrawLogic::PendingWakes().load() & other, 0u);
  g_enable_chat_notifications.store(true);
  std::lock_guard<std::mutex> lock(g_notifications_mut);
  ASSERT_EQ(g_local_notifications.size(), 1u);
  EXPECT_EQ(g_local_notifications[0].text, "Saved");
  g_local_notifications.clear();
}

}  // namespace
