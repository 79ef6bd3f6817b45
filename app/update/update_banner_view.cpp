/*
 * Draws the update bar and the window with the offered version's notes, both with ImGui. For the
 * bar, the label widths are measured first, PlanUpdateBanner turns them into rectangles, and a
 * window without decoration is laid over them and painted by hand. The notes window uses ordinary
 * ImGui layout. Neither acts on a click: it is returned as a kind in the result, together with the
 * rectangles, and the caller carries it out.
 */
#include "app/update/update_banner_view.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/core/update_check.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/wrapped_text_view.h"

namespace update_banner_view_detail {

// An invisible ImGui item takes the click, and the look is painted over the same rectangle through
// the draw list. The size is held to at least one pixel because ImGui does not accept an item of
// zero size. Only the outlined form changes on hover. It moves the cursor of the current window,
// so it must run between that window's Begin and End.
bool BarButton(const char* id, const char* label, const UpdateRect& r, bool filled, float scale, float font_size) {
  ImGui::SetCursorScreenPos(ImVec2(r.x0, r.y0));
  const bool clicked =
      ImGui::InvisibleButton(id, ImVec2(std::max(1.0f, r.x1 - r.x0), std::max(1.0f, r.y1 - r.y0)));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float round = std::round(6 * scale);
  const ImVec2 a(r.x0, r.y0), b(r.x1, r.y1);
  ImU32 ink;
  if (filled) {
    dl->AddRectFilled(a, b, ThemeU32(ThemeRole::primary_bg), round);
    ink = ThemeU32(ThemeRole::primary_fg);
  } else {
    if (hovered) dl->AddRectFilled(a, b, ThemeU32(ThemeRole::tool_bg_hover), round);
    dl->AddRect(a, b, ThemeU32(ThemeRole::border), round, 0, std::max(1.0f, std::round(scale)));
    ink = ThemeU32(ThemeRole::text_secondary);
  }
  ImFont* font = ImGui::GetFont();
  const ImVec2 t = font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, label);
  dl->AddText(font, font_size,
              ImVec2(std::round((r.x0 + r.x1 - t.x) / 2), std::round((r.y0 + r.y1 - t.y) / 2)), ink, label);
  return clicked;
}

}  // namespace update_banner_view_detail

UpdateBannerOut DrawUpdateBanner(const UpdateBannerModel& m) {
  using update_banner_view_detail::BarButton;
  UpdateBannerOut out;
  const float s = m.scale > 0 ? m.scale : 1.0f;
  out.message = m.message.empty() ? std::string("A new version of Vestrel Review is available") : m.message;
  ImFont* font = ImGui::GetFont();
  const float base = ImGui::GetFontSize();
  // Both sizes follow the current font: a base of 16 gives 13 for the message and 12 for the
  // buttons.
  const float msg_size = base * 13 / 16, btn_size = base * 12 / 16;
  const std::string secondary = m.secondary_label.empty() ? std::string("Later") : m.secondary_label;
  // Measures on one line, without wrapping, at the size the text is drawn with later; a different
  // size would make the planned rectangles misfit.
  auto width = [&](const std::string& t, float size) { return font->CalcTextSizeA(size, FLT_MAX, 0.0f, t.c_str()).x; };
  UpdateBannerLayoutIn in;
  in.scale = s;
  in.area_x = m.area_x;
  in.area_y = m.area_y;
  in.area_w = m.area_w;
  in.area_h = m.area_h;
  in.message_w = width(out.message, msg_size);
  // An empty primary label means no primary button: its width is passed as 0 and it is not
  // submitted below.
  in.has_primary = !m.primary_label.empty();
  in.primary_label_w = in.has_primary ? width(m.primary_label, btn_size) : 0.0f;
  in.whats_new_label_w = width("What's New", btn_size);
  in.secondary_label_w = width(secondary, btn_size);
  const UpdateBannerLayout L = PlanUpdateBanner(in);
  out.bar = L.bar;
  out.text = L.text;
  out.primary = L.primary;
  out.whats_new = L.whats_new;
  out.later = L.later;

  // Set without a condition, so the bar follows the work area in every frame it is drawn.
  ImGui::SetNextWindowPos(ImVec2(L.bar.x0, L.bar.y0));
  ImGui::SetNextWindowSize(ImVec2(std::max(1.0f, L.bar.x1 - L.bar.x0), std::max(1.0f, L.height)));
  // Begin reads both values, so they are pushed before it; PopStyleVar(2) after End must match
  // their number.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                 ImGuiWindowFlags_NoScrollWithMouse;
  if (ImGui::Begin("##UpdateBanner", nullptr, flags)) {
    out.appearing = ImGui::IsWindowAppearing();
    // Raises the bar over the other windows in drawing order without giving it the keyboard focus.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec4 bg = ThemeVec4(ThemeRole::raised_bg);
    // Drops the transparency the theme may give this colour, so what lies under the bar does not
    // show through its fill.
    bg.w = 1.0f;
    dl->AddRectFilled(ImVec2(L.bar.x0, L.bar.y0), ImVec2(L.bar.x1, L.bar.y1), ImGui::GetColorU32(bg), L.gap);
    dl->AddRect(ImVec2(L.bar.x0, L.bar.y0), ImVec2(L.bar.x1, L.bar.y1), ThemeU32(ThemeRole::border), L.gap, 0,
                std::max(1.0f, std::round(s)));
    // A message wider than its rectangle is cut at the edge instead of running under the buttons.
    const ImVec4 clip(L.text.x0, L.text.y0, L.text.x1, L.text.y1);
    dl->AddText(font, msg_size, ImVec2(L.text.x0, std::round(L.bar.y0 + (L.height - msg_size) / 2)),
                ThemeU32(ThemeRole::text), out.message.c_str(), nullptr, 0.0f, &clip);
    if (in.has_primary && BarButton("##update_download", m.primary_label.c_str(), L.primary, true, s, btn_size))
      out.clicked = m.primary_kind;
    // This button reports a fixed kind, while the other two report the kinds the model gives them.
    if (BarButton("##update_whats_new", "What's New", L.whats_new, false, s, btn_size)) out.clicked = kUpdateWhatsNew;
    if (BarButton("##update_later", secondary.c_str(), L.later, false, s, btn_size)) out.clicked = m.secondary_kind;
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
  return out;
}

std::string UpdateNotesTitle(const std::string& shown_version) {
  std::string t = "What's new in Vestrel Review";
  if (UpdateCheck::IsPublicVersion(shown_version)) t += " " + shown_version;
  return t;
}

namespace {
UpdateRect LastRect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {a.x, a.y, b.x, b.y, true};
}
}  // namespace

// A closed state returns an empty result. Later and the title bar's cross both close the window,
// but only Later reports a click; after the cross the caller sees just st.open turned false. The
// primary button reports its kind and leaves the window open.
UpdateNotesOut DrawUpdateNotesWindow(UpdateNotesWindowState& st, float scale, const std::string& download_page) {
  UpdateNotesOut out;
  if (!st.open) return out;
  const float s = scale > 0 ? scale : 1.0f;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(560 * s, 420 * s), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_FirstUseEver,
                          ImVec2(0.5f, 0.5f));
  if (st.focus) {
    ImGui::SetNextWindowFocus();
    st.focus = false;
  }
  out.title = UpdateNotesTitle(st.shown_version);
  // The identity is the part after ###, so size and position are kept when the version in the
  // title changes.
  const std::string id = out.title + "###UpdateNotes";
  bool open = true;
  if (ImGui::Begin(id.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    out.drawn = true;
    const float row = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y;
    ImGui::BeginChild("##update_notes_text", ImVec2(0, -row), true);
    // Any state other than 1 falls to the other branch, so the link also shows before the notes
    // are fetched.
    if (st.notes_state == 1) {
      DrawWrappedSelectableText("##update_notes", st.notes_text);
    } else {
      out.unavailable_shown = true;
      ImGui::TextUnformatted("Release notes unavailable");
      ImGui::TextWrapped("They are on the download page:");
      ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(ThemeRole::link_text));
      ImGui::TextUnformatted(download_page.c_str());
      ImGui::PopStyleColor();
      // The rectangle and the hover and click tests below all refer to the address text, the last
      // item submitted; a widget added in between would take its place.
      out.link = LastRect();
      if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      if (ImGui::IsItemClicked()) out.clicked = kUpdateDownloadPage;
    }
    ImGui::EndChild();
    const ImGuiStyle& style = ImGui::GetStyle();
    auto button_w = [&](const char* label) { return ImGui::CalcTextSize(label).x + 2 * style.FramePadding.x; };
    // Sums the widths of the buttons submitted below, to right-align them as a group. With Later
    // 50, primary 90 and spacing 8 the row is 148 wide, so a content edge at 550 starts it at 402.
    // A button added to the row must be added here too.
    float total = button_w("Later");
    if (!st.primary_label.empty()) total += button_w(st.primary_label.c_str()) + style.ItemSpacing.x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - total));
    if (!st.primary_label.empty()) {
      if (ImGui::Button(st.primary_label.c_str())) out.clicked = st.primary_kind;
      out.primary = LastRect();
      ImGui::SameLine();
    }
    if (ImGui::Button("Later")) {
      out.clicked = kUpdateLater;
      open = false;
    }
    out.later = LastRect();
  }
  ImGui::End();
  // Only ever clears the flag; opening is left to the caller.
  if (!open) st.open = false;
  return out;
}
