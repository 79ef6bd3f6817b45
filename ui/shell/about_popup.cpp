/*
 * Draws the About dialog as an ImGui modal and holds the state that must outlive a frame. Setting
 * g_show_about_popup makes the next DrawAboutPopup call open it and collect the system info, which
 * the later frames and the copy button then reuse. The data comes from callbacks installed through
 * SetAboutPopupSources; an unset callback is replaced by an empty default or, for copying, by
 * ImGui's clipboard. DrawAboutPopup has to be called every frame for the dialog to stay on screen.
 */
#include "ui/shell/about_popup.h"

#include <cmath>

#include <imgui.h>

#include "ui/shell/host_popups.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/third_party_notices.h"
#include "ui/shell/ui_scale.h"

bool g_show_about_popup = false;
SystemInfo g_about_system_info;
// Asks the next frame to centre the popup again after its size has changed.
bool g_about_recentre = false;
// Time of the last copy on the clock passed as now; negative means nothing has been copied yet.
double g_about_copied_at = -1.0;

namespace {

// A local static is built on first use, so sources can be installed at any point, even during
// static initialisation.
AboutPopupSources& Sources() {
  static AboutPopupSources s;
  return s;
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

namespace VestrelVersion {

std::string AboutVersionText(const std::string& short_version, const std::string& full_version) {
  std::string out = "Version " + short_version;
  const std::size_t a = full_version.find('.');
  const std::size_t b = a == std::string::npos ? a : full_version.find('.', a + 1);
  if (b == std::string::npos || full_version.find('.', b + 1) != std::string::npos) return out;
  const std::string p1 = full_version.substr(0, a), p2 = full_version.substr(a + 1, b - a - 1),
                    p3 = full_version.substr(b + 1);
  if (!AllDigits(p1) || !AllDigits(p2) || !AllDigits(p3)) return out;
  // Drops leading zeros; a last group made only of zeros finds no other digit and becomes "0".
  const std::size_t nz = p3.find_first_not_of('0');
  return out + " (build " + (nz == std::string::npos ? std::string("0") : p3.substr(nz)) + ")";
}

}  // namespace VestrelVersion

void SetAboutPopupSources(AboutPopupSources sources) { Sources() = std::move(sources); }

// ImGui takes the button's identity from the part after ###, so it remains the same button while
// its visible text changes. After a copy at 10.0 it reads "Copied" until just before 12.0.
const char* AboutCopyLabel(double now, double copied_at) {
  return (copied_at >= 0 && now - copied_at < 2.0) ? "Copied###about_copy_system_info"
                                                   : "Copy System Info###about_copy_system_info";
}

void DrawAboutPopup(std::uint32_t icon_texture, double now) {
  const AboutPopupSources& src = Sources();
  const float S = g_dpi_scale.load() > 0 ? g_dpi_scale.load() : 1.0f;
  const char* kName = "About Vestrel Review";
  bool opened_now = false;
  // The request is cleared at once, so each one opens the popup and collects the info a single
  // time.
  if (g_show_about_popup) {
    ImGui::OpenPopup(kName);
    g_show_about_popup = false;
    g_about_system_info = src.collect ? src.collect() : SystemInfo();
    opened_now = true;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Position is forced only on opening or after a size change; in other frames it is left as it
  // is.
  if (opened_now || g_about_recentre) {
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    g_about_recentre = false;
  }
  // EndPopup may be called only when the popup has begun, so a closed one leaves here.
  if (!BeginModalPopup(kName, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoResize)) return;
  const SystemInfo& info = g_about_system_info;
  if (icon_texture != 0) {
    ImGui::BeginGroup();
    const float side = std::round(80 * S);
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(icon_texture)), ImVec2(side, side));
    ImGui::EndGroup();
    ImGui::SameLine(0, std::round(20 * S));
  }
  ImGui::BeginGroup();
  if (g_menu_font) ImGui::PushFont(g_menu_font);
  ImGui::TextColored(ThemeVec4(ThemeRole::accent), "Vestrel Review");
  ImGui::SameLine();
  ImGui::TextUnformatted(VestrelVersion::AboutVersionText(src.short_version, src.full_version).c_str());
  if (g_menu_font) ImGui::PopFont();
  // Refers to the last item submitted, the version text. A widget inserted between them would take
  // over the tooltip.
  if (ImGui::IsItemHovered()) {
    static std::string notes;
    static bool built = false;
    // The notes are fetched on the first hover and kept for the life of the process, even when
    // they come back empty.
    if (!built) {
      built = true;
      notes = src.release_notes ? src.release_notes() : std::string();
    }
    SetTooltipInHost("%s", notes.empty() ? "No release notes available." : notes.c_str());
  }
  const std::vector<std::string>& scrub = info.scrub_terms;
  std::string commit = info.commit.empty() ? std::string("unknown") : info.commit;
  if (!info.commit.empty() && info.tree_modified) commit += " (modified)";
  const std::string date = info.build_date.empty() ? std::string("unknown") : info.build_date;
  ImGui::TextDisabled("Commit %s, %s", SystemInfoScrub(commit, scrub).c_str(), SystemInfoScrub(date, scrub).c_str());
  ImGui::Separator();
  ImGui::TextDisabled("FFmpeg %s", SystemInfoOrUnknown(info.ffmpeg).c_str());
  ImGui::SameLine();
  ImGui::TextDisabled("(%s)", SystemInfoOrUnknown(info.ffmpeg_license).c_str());
  ImGui::PushStyleColor(ImGuiCol_Button, ThemeVec4(ThemeRole::transparent));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ThemeVec4(ThemeRole::about_link_btn_hover));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ThemeVec4(ThemeRole::about_link_btn_active));
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(ThemeRole::about_link_btn_text));
  const bool notices = ImGui::Button("Third-Party Notices");
  // Must match the four colours pushed above.
  ImGui::PopStyleColor(4);
  ImGui::EndGroup();
  // The click is acted on only after the colours and the group are closed, which keeps ImGui's
  // stacks balanced.
  if (notices) {
    OpenThirdPartyNotices();
    ImGui::CloseCurrentPopup();
  }

  ImGui::Separator();
  static bool was_open = false;
  // Each opening starts with the section folded. That forced change is not counted as a toggle
  // below, since the popup is being centred in this frame anyway.
  if (opened_now) ImGui::SetNextItemOpen(false);
  const bool open = ImGui::CollapsingHeader("Color and versions");
  // The automatic resize follows the new content afterwards, so centring waits for the next frame.
  if (open != was_open && !opened_now) g_about_recentre = true;
  was_open = open;
  if (open) {
    ImGui::BeginGroup();
    // Read on every frame while the section is open, unlike the info collected at opening.
    const AboutColorState colour = src.colour ? src.colour() : AboutColorState();
    for (const std::string& line : AboutColorLines(info, colour)) ImGui::TextUnformatted(line.c_str());
    ImGui::EndGroup();
    ImGui::SameLine(0, std::round(20 * S));
    ImGui::BeginGroup();
    for (const std::string& line : SystemInfoVersionLines(info)) ImGui::TextDisabled("%s", line.c_str());
    ImGui::EndGroup();
  }
  ImGui::Separator();
  // Measured from the longer label, so the button keeps its width while it reads "Copied".
  const float copy_w = ImGui::CalcTextSize("Copy System Info").x + 2 * ImGui::GetStyle().FramePadding.x;
  if (ImGui::Button(AboutCopyLabel(now, g_about_copied_at), ImVec2(copy_w, 0))) {
    if (src.copy_to_clipboard) {
      src.copy_to_clipboard(SystemInfoText(info));
    } else {
      ImGui::SetClipboardText(SystemInfoText(info).c_str());
    }
    g_about_copied_at = now;
  }
  ImGui::SameLine();
  const float close_w = 80 * S;
  const float right = ImGui::GetWindowContentRegionMax().x - close_w;
  // Pushes Close to the right edge, but never leftwards over the copy button when the window is
  // narrow.
  if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
  if (ImGui::Button("Close", ImVec2(close_w, 0))) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
