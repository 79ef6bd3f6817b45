/*
 * Once per frame the shared media notice is copied under its mutex, turned into a list of notices
 * and kept in a file-level record, and then drawn as a small window if it is recent enough. The
 * status block reads only that record, so it describes the latest draw call and not the notice as
 * it stands now. The record has no lock of its own, so drawing and status calls must not overlap.
 */
#include "app/viewer_notices.h"

#include <imgui.h>

#include <mutex>

#include "app/core/thread_names.h"
#include "ui/shell/notifications.h"

using nlohmann::json;

namespace {

// Written by DrawViewerNoticeWindows and read by ViewerNoticesStatusBlock. Until the first draw it
// reports frame 0 and no notices.
struct ViewerNoticesFrame {
  std::uint32_t frame = 0;
  bool skinned = false;
  std::vector<ViewerNotice> notices;
};
ViewerNoticesFrame g_viewer_notices_frame;

// A media notice is shown while it is younger than this.
constexpr double kMediaNoticeSeconds = 30.0;

}  // namespace

std::vector<ViewerNotice> BuildViewerNotices(bool setting_on, const std::string& media_notice, double media_age) {
  std::vector<ViewerNotice> out;
  if (!setting_on) return out;
  // The age range is half open: 29.9 s passes and 30.0 s does not. A negative age means that no
  // time was recorded.
  if (!media_notice.empty() && media_age >= 0.0 && media_age < kMediaNoticeSeconds) out.push_back({3, media_notice, false});
  return out;
}

std::string ViewerNoticeKindName(int kind) {
  switch (kind) {
    case 0: return "precision";
    case 1: return "alpha";
    case 2: return "layers";
    case 3: return "media";
    default: return std::string();
  }
}

std::string ViewerNoticesCountText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " notice" : " notices");
}

void DrawViewerNoticeWindows(float origin_x, float origin_y, std::uint32_t frame) {
  std::string text;
  double age = -1.0;
  {
    // Text and time are read under one lock so that they belong together. The lock ends with this
    // block and is not held while drawing.
    std::lock_guard<std::mutex> lock(g_media_notice_mut);
    text = g_media_notice;
    if (g_media_notice_time >= 0.0) age = SecondsSinceStart() - g_media_notice_time;
  }
  g_viewer_notices_frame.frame = frame;
  g_viewer_notices_frame.skinned = false;
  // Recorded before the early return below, so a frame that draws nothing still replaces the
  // previous frame's list.
  g_viewer_notices_frame.notices = BuildViewerNotices(g_enable_chat_notifications.load(), text, age);

  // The plain window shows a recent media notice whatever the setting.
  if (text.empty() || age < 0.0 || age >= kMediaNoticeSeconds) return;
  ImGui::SetNextWindowPos(ImVec2(origin_x + 20.0f, origin_y + 40.0f), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.85f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.16f, 0.12f, 0.05f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.75f, 0.55f, 0.2f, 0.8f));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings;
  bool dismiss = false;
  // ImGui needs End() even when Begin() returns false, so only the contents are conditional.
  if (ImGui::Begin("##MemoryOptimizationWarning", nullptr, flags)) {
    ImGui::TextColored(ImVec4(0.98f, 0.75f, 0.31f, 1.0f), "%s", text.c_str());
    ImGui::SameLine();
    dismiss = ImGui::Button("Dismiss##Notice");
  }
  ImGui::End();
  // The counts must match the two colours and two style variables pushed above, or the style leaks
  // into later windows.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  if (dismiss) {
    // Emptying the text is enough: the next frame fails the empty test, whatever the stored time
    // says.
    std::lock_guard<std::mutex> lock(g_media_notice_mut);
    g_media_notice.clear();
  }
}

json ViewerNoticesStatusBlock() {
  const ViewerNoticesFrame& f = g_viewer_notices_frame;
  json kinds = json::array();
  // An unknown kind still adds an entry, an empty string, so the array length agrees with the
  // count text.
  for (const ViewerNotice& n : f.notices) kinds.push_back(ViewerNoticeKindName(n.kind));
  // The plain form draws no card stack: its flags are off and its
  // rectangles empty.
  json r = {{"skinned", f.skinned},
            {"frame", f.frame},
            {"notices", kinds},
            {"count_text", ViewerNoticesCountText(f.notices.size())},
            {"collapsed", false},
            {"opened", false},
            {"unseen", false},
            {"shown", false},
            {"pill", false},
            {"folded_for_room", false},
            {"over_obstacles", false},
            {"clipped", false},
            {"unfolded_by_new", false},
            {"width", 0.0},
            {"viewport", nullptr},
            {"stack", nullptr},
            {"header", nullptr},
            {"collapse", nullptr},
            {"pill_box", nullptr},
            {"cards", json::array()}};
  r["obstacles"] = {{"headline", nullptr},  {"before_badge", nullptr},      {"label_a", nullptr},
                    {"label_b", nullptr},   {"essential_toolbar", nullptr}, {"notifications", nullptr}};
  return r;
}
