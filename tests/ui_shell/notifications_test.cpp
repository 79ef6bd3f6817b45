// Local notifications and the media notice: lifetimes, fading, markers, the
// master switch and when the overlay must draw again.
#include <gtest/gtest.h>

#include "ui/shell/notifications.h"

namespace {

// Builds an entry with a chosen creation time, so the tests can pass in the present time instead
// of waiting.
LocalNotification At(double created, float lifetime = 4.0f) {
  LocalNotification n;
  n.text = "x";
  n.created = created;
  n.lifetime = lifetime;
  return n;
}

TEST(Notifications, TenPostedTogetherLiveAndGoTogether) {
  std::vector<LocalNotification> list;
  for (int i = 0; i < 10; ++i) {
    list.push_back(At(100.0));
    list.back().text = std::to_string(i);
  }
  EXPECT_EQ(NotificationsDetail::Purge(list, 103.9).size(), 10u);
  EXPECT_EQ(list.front().text, "0");
  EXPECT_EQ(list.back().text, "9");
  EXPECT_FLOAT_EQ(NotificationsDetail::AlphaOf(list[0], 102.0), 1.0f);
  // The last second of the lifetime is the fade: with 0.5 s of the 4 s left, the alpha is 0.5.
  EXPECT_NEAR(NotificationsDetail::AlphaOf(list[0], 103.5), 0.5f, 1e-4);
  EXPECT_TRUE(NotificationsDetail::Purge(list, 104.01).empty());
}

TEST(Notifications, TheOverlaySleepsUntilAFadeBegins) {
  std::vector<LocalNotification> list{At(100.0), At(101.0, 12.0f)};
  // The earliest fade decides: 100 + 4 - 1 = 103, which is 2.5 s after 100.5.
  EXPECT_NEAR(NotificationsDetail::NextWakeIn(list, 100.5), 2.5, 1e-9);  // the first fades at 103
  EXPECT_EQ(NotificationsDetail::NextWakeIn(list, 103.2), 0.0);          // fading: every frame
  // A negative result means that there is nothing to wake for.
  EXPECT_LT(NotificationsDetail::NextWakeIn({}, 1.0), 0.0);
}

TEST(Notifications, MarkersAtTheEnd) {
  bool hand = false;
  EXPECT_EQ(NotificationsDetail::WithoutMarker("Ana raised a hand \xE2\x9C\x8B", &hand), "Ana raised a hand");
  EXPECT_TRUE(hand);
  // The flag is still true from the call above, so this also shows that another marker resets it.
  EXPECT_EQ(NotificationsDetail::WithoutMarker("On screen \xF0\x9F\x8E\xAC", &hand), "On screen");
  EXPECT_FALSE(hand);
  EXPECT_EQ(NotificationsDetail::WithoutMarker("\xE2\x9C\x8B in the middle", &hand), "\xE2\x9C\x8B in the middle");
}

TEST(Notifications, SwitchedOffNothingIsKept) {
  {
    // The scope releases the mutex before the posts below; it is not recursive, so this thread
    // must not hold it when a call locks it.
    std::lock_guard<std::mutex> lock(g_notifications_mut);
    g_local_notifications.clear();
  }
  g_enable_chat_notifications.store(false);
  AddLocalNotification("lost", NotificationRoleColour("notify_warning"));
  // Switching on again does not bring back what was posted meanwhile.
  g_enable_chat_notifications.store(true);
  {
    std::lock_guard<std::mutex> lock(g_notifications_mut);
    EXPECT_TRUE(g_local_notifications.empty());
  }
  AddLocalNotification("kept", NotificationRoleColour("notify_warning"));
  std::lock_guard<std::mutex> lock(g_notifications_mut);
  ASSERT_EQ(g_local_notifications.size(), 1u);
  EXPECT_EQ(g_local_notifications[0].text, "kept");
  EXPECT_FLOAT_EQ(g_local_notifications[0].lifetime, 4.0f);
}

TEST(Notifications, TheMediaNoticeIsReplacedAndAges) {
  ShowMediaNotice("first");
  ShowMediaNotice("second");
  // The argument is an age limit: a fresh notice passes at 30 and is already too old at 0.
  EXPECT_EQ(CurrentMediaNotice(30.0), "second");
  EXPECT_EQ(CurrentMediaNotice(0.0), "");
}

}  // namespace
