/*
 * Carries short messages from posting threads to the screen. A notification is appended to a list
 * under its mutex and the render loop is woken; the overlay takes a purged copy under that mutex,
 * draws it unlocked, and plans the next wake-up from the ages of what it shows. The media notice
 * is a single text with its time under a separate mutex, fetched by age. Expired notifications
 * leave the list only when the overlay runs with the switch on.
 */
#include "ui/shell/notifications.h"

#include <imgui.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>

#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "media/redraw.h"

std::mutex g_notifications_mut;
std::vector<LocalNotification> g_local_notifications;
std::atomic<bool> g_enable_chat_notifications{true};
NotifyEvents g_notify_events;
std::mutex g_media_notice_mut;
std::string g_media_notice;
double g_media_notice_time = -1.0;

namespace {
// Has no lock, so it must be written and read on the UI thread.
NotificationsArea g_overlay_area;
}  // namespace

NotificationsArea NotificationsOverlayArea() { return g_overlay_area; }

NoticeColour NotificationRoleColour(const std::string& role) {
  if (role == "notify_success") return {0.45f, 0.85f, 0.50f, 1.0f};
  if (role == "notify_error") return {0.95f, 0.40f, 0.38f, 1.0f};
  if (role == "notify_warning") return {0.98f, 0.75f, 0.30f, 1.0f};
  if (role == "notify_hand") return {0.98f, 0.85f, 0.40f, 1.0f};
  if (role == "notify_chat") return {0.60f, 0.78f, 1.00f, 1.0f};
  if (role == "notify_reaction") return {0.95f, 0.65f, 0.90f, 1.0f};
  return {0.85f, 0.88f, 0.92f, 1.0f};  // notify_info
}

namespace NotificationsDetail {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The caller must hold g_notifications_mut when it passes the shared list. The list itself
// shrinks, and the returned copy lets the caller draw after unlocking.
std::vector<LocalNotification> Purge(std::vector<LocalNotification>& list, double now) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [now](const LocalNotification& n) { return now - n.created > n.lifetime; }),
             list.end());
  return list;
}

// With a lifetime of 4 the alpha stays 1 up to an age of 3 and is 0.75 at 3.25. A lifetime of half
// a second starts at 0.5.
float AlphaOf(const LocalNotification& n, double now) {
  const double left = double(n.lifetime) - (now - n.created);
  return static_cast<float>(std::clamp(left, 0.0, 1.0));
}

// A marker counts only at the very end and with its leading space, and at most one is cut. hand
// may be null.
std::string WithoutMarker(const std::string& text, bool* hand) {
  static const std::string kHand = " \xE2\x9C\x8B";            // " ✋"
  static const std::string kClapper = " \xF0\x9F\x8E\xAC";     // " 🎬"
  auto ends = [&](const std::string& m) {
    return text.size() >= m.size() && text.compare(text.size() - m.size(), m.size(), m) == 0;
  };
  if (hand) *hand = false;
  if (ends(kHand)) {
    if (hand) *hand = true;
    return text.substr(0, text.size() - kHand.size());
  }
  if (ends(kClapper)) return text.substr(0, text.size() - kClapper.size());
  return text;
}

double NextWakeIn(const std::vector<LocalNotification>& list, double now) {
  double best = -1.0;
  for (const LocalNotification& n : list) {
    // Time until the last second begins: a lifetime of 4 at age 1 gives 2; at age 3.5 it gives
    // -0.5, which becomes 0.
    const double fade_in = double(n.lifetime) - 1.0 - (now - n.created);
    const double w = fade_in <= 0.0 ? 0.0 : fade_in;
    if (best < 0.0 || w < best) best = w;
  }
  return best;
}

}  // namespace NotificationsDetail

void AddLocalNotificationFor(const std::string& text, const NoticeColour& colour, float lifetime) {
  // While the switch is off the text is dropped, not kept for later.
  if (!g_enable_chat_notifications.load()) return;
  LocalNotification n;
  n.text = text;
  n.created = NotificationsDetail::SteadySeconds();
  n.lifetime = lifetime;
  n.colour = colour;
  {
    std::lock_guard<std::mutex> lock(g_notifications_mut);
    g_local_notifications.push_back(std::move(n));
  }
  // A loop asleep in its event wait would otherwise show it late or never.
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

void AddLocalNotification(const std::string& text, const NoticeColour& colour) {
  AddLocalNotificationFor(text, colour, 4.0f);
}

void ShowMediaNotice(const std::string& text) {
  {
    // Text and time change under one lock, so a reader cannot pair a new text with an old time.
    std::lock_guard<std::mutex> lock(g_media_notice_mut);
    g_media_notice = text;
    g_media_notice_time = SecondsSinceStart();
  }
  LogMsg("[Notice] " + text);
}

std::string CurrentMediaNotice(double max_age) {
  std::lock_guard<std::mutex> lock(g_media_notice_mut);
  // A notice posted at second 10 with a max_age of 3 is returned until just before 13. It is
  // hidden, not erased, so a larger max_age still finds it.
  if (g_media_notice_time < 0.0 || SecondsSinceStart() - g_media_notice_time >= max_age) return std::string();
  return g_media_notice;
}

void DrawNotificationsOverlay() {
  // Reset first, so that the early returns below leave an empty area.
  g_overlay_area = NotificationsArea();
  if (!g_enable_chat_notifications.load()) return;
  const double now = NotificationsDetail::SteadySeconds();
  std::vector<LocalNotification> shown;
  {
    std::lock_guard<std::mutex> lock(g_notifications_mut);
    shown = NotificationsDetail::Purge(g_local_notifications, now);
  }
  if (shown.empty()) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot (1, 0) pins the top right corner, so longer lines widen the window to the left.
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x - 15.0f, vp->WorkPos.y + 70.0f), ImGuiCond_Always,
                          ImVec2(1.0f, 0.0f));
  ImGui::SetNextWindowBgAlpha(0.85f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12.0f, 10.0f));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("##NotificationsOverlay", nullptr, flags)) {
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    g_overlay_area = {at.x, at.y, at.x + size.x, at.y + size.y};
    for (size_t i = 0; i < shown.size(); ++i) {
      const LocalNotification& n = shown[i];
      bool hand = false;
      const std::string text = NotificationsDetail::WithoutMarker(n.text, &hand);
      const ImVec4 c(n.colour.r, n.colour.g, n.colour.b, n.colour.a * NotificationsDetail::AlphaOf(n, now));
      ImGui::TextColored(c, "%s", text.c_str());
      if (hand) {
        // A small raised hand: palm and fingers drawn as rounded bars.
        ImGui::SameLine();
        // At a line height of 12, s is 1: the palm is 8 wide from y 5 to 12, and the fingers start
        // at x 0, 2, 4 and 6 and run from y 1 to 6, overlapping the palm by 1.
        const float h = ImGui::GetTextLineHeight();
        const float s = std::max(1.0f, h / 12.0f);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImU32 col = ImGui::GetColorU32(c);
        dl->AddRectFilled(ImVec2(p.x, p.y + 5 * s), ImVec2(p.x + 8 * s, p.y + 12 * s), col, 2 * s);
        for (int f = 0; f < 4; ++f)
          dl->AddRectFilled(ImVec2(p.x + f * 2 * s, p.y + s), ImVec2(p.x + f * 2 * s + 1.5f * s, p.y + 6 * s), col,
                            s);
        ImGui::Dummy(ImVec2(9 * s, h));
      }
      if (i + 1 < shown.size()) ImGui::Separator();
    }
  }
  // End and the two pops must run even when Begin returns false.
  ImGui::End();
  ImGui::PopStyleVar(2);
  // Ages use the steady clock while WakeAt gets GLFW time, so only the difference is carried over.
  // A lone new notification of 4 seconds asks for a frame in 3.
  const double wake = NotificationsDetail::NextWakeIn(shown, now);
  if (wake == 0.0) {
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  } else if (wake > 0.0) {
    RedrawLogic::WakeAt(glfwGetTime() + wake);
  }
}
