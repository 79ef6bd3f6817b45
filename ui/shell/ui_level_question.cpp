#include "ui/shell/ui_level_question.h"

#include <algorithm>
#include <cmath>

#include "ui/shell/theme_palette.h"
#include "ui/shell/host_popups.h"

namespace {

float R(float v) { return std::round(v); }

const char* kTitle = "Welcome to Vestrel Review";

bool Card(const char* id, const char* title, const char* text, ImFont* title_font, float s, SessionUiRect& rect) {
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const float small = 0.9f * size;
  const float W = ImGui::GetContentRegionAvail().x;
  const float wrap = std::max(1.0f, W - R(28 * s));
  const ImVec2 text_size = font->CalcTextSizeA(small, FLT_MAX, wrap, text);
  ImFont* tf = title_font ? title_font : font;
  const float title_h = size;  // the title is drawn at the current size: one line of it
  const float h = 2 * R(14 * s) + title_h + R(4 * s) + text_size.y;
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(W, h));
  const bool hovered = ImGui::IsItemHovered();
  SessionUiLastItemRect(rect);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a(rect.x0, rect.y0), b(rect.x1, rect.y1);
  dl->AddRectFilled(a, b, ThemeU32(hovered ? ThemeRole::field_bg_hovered : ThemeRole::field_bg), R(10 * s));
  dl->AddRect(a, b, ThemeU32(hovered ? ThemeRole::accent : ThemeRole::field_border), R(10 * s), 0,
              UiLevelCardOutline(s));
  const ImVec2 tp(a.x + R(14 * s), a.y + R(14 * s));
  dl->AddText(tf, size, tp, ThemeU32(ThemeRole::text), title);
  dl->AddText(font, small, ImVec2(tp.x, tp.y + title_h + R(4 * s)), ThemeU32(ThemeRole::text_muted), text, nullptr,
              wrap);
  return clicked;
}

void Muted(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(ThemeU32(ThemeRole::text_muted)));
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
}

}  // namespace

float UiLevelCardOutline(float scale) { return std::max(1.0f, scale); }

UiLevelQuestionOutput DrawUiLevelQuestion(const UiLevelQuestionModel& m) {
  UiLevelQuestionOutput out;
  const float s = m.scale > 0 ? m.scale : 1.0f;
  if (!ImGui::IsPopupOpen(kTitle)) ImGui::OpenPopup(kTitle);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(R(480 * s), 0.0f), ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(R(20 * s), R(18 * s)));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
  const bool open = BeginModalPopup(kTitle, nullptr, flags);
  ImGui::PopStyleVar();
  if (!open) return out;
  out.shown = true;
  ImFont* title_font = m.title_font ? m.title_font : ImGui::GetFont();
  {
    const float size = 1.15f * ImGui::GetFontSize();
    const char* heading = "How will you use Vestrel Review?";
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 ts = title_font->CalcTextSizeA(size, FLT_MAX, 0.0f, heading);
    ImGui::GetWindowDrawList()->AddText(title_font, size, pos, ThemeU32(ThemeRole::text), heading);
    ImGui::Dummy(ts);
  }
  ImGui::Dummy(ImVec2(0, R(6 * s)));
  if (Card("##answer_review", "I mostly review", "The shots, the picture, notes, paint-overs and sessions.", title_font,
           s, out.review_card))
    out.answer = 0;
  ImGui::Dummy(ImVec2(0, R(2 * s)));
  if (Card("##answer_all", "I need all the tools", "Every panel: cache, metadata, Version Board, export, console.",
           title_font, s, out.all_card))
    out.answer = 1;
  ImGui::Dummy(ImVec2(0, R(4 * s)));
  if (m.name && m.email && m.buffer_size > 0) {
    ImGui::Spacing();
    Muted("Your name and e-mail, for the watermark and your session guests (optional):");
    const float avail = ImGui::GetContentRegionAvail().x;
    const float name_w = std::floor((avail - R(8 * s)) / 2);
    ImGui::SetNextItemWidth(name_w);
    ImGui::InputTextWithHint("##question_name", m.name_hint.c_str(), m.name, m.buffer_size);
    SessionUiLastItemRect(out.name_field);
    ImGui::SameLine(0.0f, R(8 * s));
    ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x));
    ImGui::InputTextWithHint("##question_email", "E-mail (optional)", m.email, m.buffer_size);
    SessionUiLastItemRect(out.email_field);
    ImGui::Dummy(ImVec2(0, R(6 * s)));
  }
  Muted("You can switch at any time: Window > Essential / Complete, or Preferences > General > Appearance.");
  ImGui::Spacing();
  {
    const ImGuiStyle& st = ImGui::GetStyle();
    const float bw = ImGui::CalcTextSize("Skip").x + 2 * st.FramePadding.x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - bw));
    if (ImGui::Button("Skip", ImVec2(bw, 0))) out.skipped = true;
    SessionUiLastItemRect(out.skip_button);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Skip keeps Complete and the defaults: your account's name, no e-mail.");
  }
  if (out.answer >= 0 || out.skipped) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return out;
}
