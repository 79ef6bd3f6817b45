#include "ui/shell/top_bar.h"

#include <imgui.h>

#include <cmath>
#include <filesystem>

#include "ui/shell/host_popups.h"

namespace {

TopBarRect LastItem() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {a.x, a.y, b.x, b.y};
}

void Entry(TopBarOut& out, const char* label, bool enabled, const char* tip_when_disabled) {
  ImGui::MenuItem(label, nullptr, false, enabled);
  out.entries.push_back({label, enabled, LastItem()});
  if (tip_when_disabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    SetTooltipInHost("%s", tip_when_disabled);
}

}  // namespace

bool g_show_top_bar = true;

bool TopBarShown(bool show, int level, bool opened_at_essential) { return show && (level > 0 || opened_at_essential); }

float TopBarHeight(float scale) { return scale > 0.0f ? std::round(42.0f * scale) : 42.0f; }

std::string TopBarPlaceText(const std::string& clip_name) {
  return clip_name.empty() ? std::string("Local Player") : "Local Player > " + clip_name;
}

std::string TopBarClipName(bool row_valid, const std::string& media_path, const std::string& source_swf) {
  if (!row_valid) return {};
  const std::string& path = source_swf.empty() ? media_path : source_swf;
  return std::filesystem::path(path).filename().string();
}

TopBarOut DrawTopBarContent(const std::string& clip_name, float bar_height) {
  TopBarOut out;
  const ImGuiStyle& style = ImGui::GetStyle();
  // "Sessions ▼"; a font without the triangle gets one drawn in its place.
  const bool has_arrow = ImGui::GetFont()->FindGlyphNoFallback(0x25BC) != nullptr;
  const char* button = has_arrow ? "Sessions \xE2\x96\xBC" : "Sessions   ##Sessions";
  const std::string place = TopBarPlaceText(clip_name);
  const float group_w = ImGui::CalcTextSize(button, nullptr, true).x + 2.0f * style.FramePadding.x + ImGui::CalcTextSize("|").x +
                        2.0f * style.ItemSpacing.x + ImGui::CalcTextSize(place.c_str()).x;
  const float width = ImGui::GetWindowWidth();
  ImGui::SetCursorPos(ImVec2(std::max(0.0f, std::floor((width - group_w) * 0.5f)),
                             std::max(0.0f, (bar_height - ImGui::GetFrameHeight()) * 0.5f)));
  ImGui::BeginGroup();
  if (ImGui::Button(button)) ImGui::OpenPopup("SessionsDropdownPopup");
  out.sessions_button = LastItem();
  if (!has_arrow) {
    const float s = ImGui::GetFontSize() * 0.3f;
    const float cx = out.sessions_button.x1 - style.FramePadding.x - s;
    const float cy = (out.sessions_button.y0 + out.sessions_button.y1) * 0.5f;
    ImGui::GetWindowDrawList()->AddTriangleFilled(ImVec2(cx - s, cy - s * 0.5f), ImVec2(cx + s, cy - s * 0.5f),
                                                  ImVec2(cx, cy + s * 0.7f), ImGui::GetColorU32(ImGuiCol_Text));
  }
  if (ImGui::IsItemHovered()) SetTooltipInHost("Manage review sessions (Create or Join)");
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextDisabled("|");
  ImGui::SameLine();
  ImGui::TextUnformatted(place.c_str());
  ImGui::EndGroup();

  if (BeginPopupInHost("SessionsDropdownPopup")) {
    out.menu_open = true;
    // No session list and no sign-in exist in this build: the entries show
    // the state a user without either would see, and say why they wait.
    const char* later = "Review sessions are not available in this version of the player";
    ImGui::TextDisabled("No active sessions");
    ImGui::Separator();
    Entry(out, "[+] Create New Session...", false, later);
    Entry(out, "[\xE2\x86\x92] Join Session...", false, later);
    Entry(out, "Stream to Remote Guests", false, "Host or pilot a review session first");
    ImGui::Separator();
    Entry(out, "[*] Sign in via SSO...", false, later);
    ImGui::EndPopup();
  }
  out.popup_open = out.menu_open;
  return out;
}
