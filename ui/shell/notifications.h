// Two small channels through which any part of the player tells the user
// something in passing: local notifications (short coloured lines stacked at
// the top right of the window, each living a few seconds) and the media
// notice (one line about the media on screen, replaced by the next one).
// Both may be posted from any thread; the overlay is drawn on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct NoticeColour {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

// The skin's notification colours by role name.
NoticeColour NotificationRoleColour(const std::string& role);

struct LocalNotification {
  std::string text;
  double created = 0.0;  // steady clock, seconds
  float lifetime = 4.0f;
  NoticeColour colour = NotificationRoleColour("notify_info");
};

extern std::mutex g_notifications_mut;
extern std::vector<LocalNotification> g_local_notifications;
// The master switch ("enable_chat_notifications"): while off nothing is
// added and nothing is drawn.
extern std::atomic<bool> g_enable_chat_notifications;

// Which review-session events post a notification, each under the master
// switch.
struct NotifyEvents {
  std::atomic<bool> chat_messages{true};
  std::atomic<bool> hand_raises{true};
  std::atomic<bool> presence{true};
  std::atomic<bool> driver_changes{true};
  std::atomic<bool> reactions{true};
};
extern NotifyEvents g_notify_events;

// Posts a notification living 4 seconds.
void AddLocalNotification(const std::string& text, const NoticeColour& colour);
// Posts with another lifetime.
void AddLocalNotificationFor(const std::string& text, const NoticeColour& colour, float lifetime);

extern std::mutex g_media_notice_mut;
extern std::string g_media_notice;
extern double g_media_notice_time;  // seconds since the program started
// Replaces the media notice and logs it.
void ShowMediaNotice(const std::string& text);
// The media notice when it is younger than `max_age` seconds, else "".
std::string CurrentMediaNotice(double max_age);

namespace NotificationsDetail {
// Drops the expired notifications; returns what is left, in posting order.
std::vector<LocalNotification> Purge(std::vector<LocalNotification>& list, double now);
// A notification's alpha: it fades out over its last second.
float AlphaOf(const LocalNotification& n, double now);
// The text without a trailing marker; `hand` tells that the hand marker was cut.
std::string WithoutMarker(const std::string& text, bool* hand);
// When the overlay must draw again: 0 at once (something fades), else the
// earliest fade start in seconds from now; negative with nothing to show.
double NextWakeIn(const std::vector<LocalNotification>& list, double now);
double SteadySeconds();
}  // namespace NotificationsDetail

// The overlay, once per frame on the UI thread, inside the interface frame.
void DrawNotificationsOverlay();

// Where the overlay window was last drawn; all zero when it was not drawn
// (the viewer's notice cards keep clear of it). UI thread.
struct NotificationsArea {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
NotificationsArea NotificationsOverlayArea();
