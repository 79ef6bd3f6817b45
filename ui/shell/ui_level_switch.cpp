#include "ui/shell/ui_level_switch.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "ui/shell/essential_last.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"

UiLevelSwitchRecord g_ui_level_switch;

namespace {

float R(float v) { return std::round(v); }

void Segment(ImDrawList* dl, const SessionUiRect& r, const SessionUiRect& whole, bool selected, bool hovered,
             const char* word, ImFont* font, float size, float text_y) {
  const ImVec2 a(r.x0, r.y0), b(r.x1, r.y1);
  const float radius = (r.y1 - r.y0) / 2;
  if (selected) dl->AddRectFilled(a, b, ThemeU32(ThemeRole::text), radius);
  else if (hovered) dl->AddRectFilled(a, b, ThemeU32(ThemeRole::raised_bg), radius);
  const float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, word).x;
  const float x = R((r.x0 + r.x1 - w) / 2);
  const float y = R(text_y + (whole.y1 - whole.y0 - size) / 2 + whole.y0);
  dl->AddText(font, size, ImVec2(x, y), ThemeU32(selected ? ThemeRole::app_bg : ThemeRole::text_secondary), word);
}

}  // namespace

void DrawUiLevelSwitchInto(ImDrawList* dl, const UiLevelSwitchModel& m, const UiLevelSwitchOutput& o,
                           float* essential_width, float* complete_width) {
  ImFont* font = m.font ? m.font : ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  if (essential_width) *essential_width = font->CalcTextSizeA(size, FLT_MAX, 0.0f, "Essential").x;
  if (complete_width) *complete_width = font->CalcTextSizeA(size, FLT_MAX, 0.0f, "Complete").x;
  if (!dl || !o.whole.drawn) return;
  const float s = m.scale > 0 ? m.scale : 1.0f;
  const ImVec2 a(o.whole.x0, o.whole.y0), b(o.whole.x1, o.whole.y1);
  const float radius = (o.whole.y1 - o.whole.y0) / 2;
  dl->AddRectFilled(a, b, ThemeU32(ThemeRole::app_bg), radius);
  dl->AddRect(a, b, ThemeU32(ThemeRole::border), radius, 0, std::max(1.0f, R(s)));
  Segment(dl, o.essential, o.whole, m.level == 0, o.essential_hovered, "Essential", font, size, m.text_y);
  Segment(dl, o.complete, o.whole, m.level != 0, o.complete_hovered, "Complete", font, size, m.text_y);
}

UiLevelSwitchOutput PlaceUiLevelSwitch(float right, float bar_top, float bar_height, float height, float scale,
                                       const float text_widths[2]) {
  UiLevelSwitchOutput o;
  if (text_widths[0] <= 0 || text_widths[1] <= 0) return o;
  const float s = scale > 0 ? scale : 1.0f;
  const float pad = R(12 * s), inset = R(3 * s);
  const float w0 = R(text_widths[0]) + 2 * pad, w1 = R(text_widths[1]) + 2 * pad;
  const float top = R(bar_top + (bar_height - height) / 2);
  const float x1 = R(right), x0 = x1 - (w0 + w1 + 2 * inset);
  o.whole = {x0, top, x1, top + height, true};
  o.essential = {x0 + inset, top + inset, x0 + inset + w0, top + height - inset, true};
  o.complete = {o.essential.x1, top + inset, o.essential.x1 + w1, top + height - inset, true};
  return o;
}

void DrawUiLevelMenuSwitch(float right, float bar_height, float height, void (*set_level)(int)) {
  UiLevelSwitchRecord& rec = g_ui_level_switch;
  const float scale = g_dpi_scale.load();
  const ImVec2 wpos = ImGui::GetWindowPos();
  UiLevelSwitchOutput o = PlaceUiLevelSwitch(right, wpos.y, bar_height, height, scale, rec.text_widths);
  const int level = g_ui_level.load() <= 0 ? 0 : 1;
  if (o.whole.drawn) {
    const SessionUiRect* segs[2] = {&o.essential, &o.complete};
    const char* ids[2] = {"##UiLevelEssential", "##UiLevelComplete"};
    for (int i = 0; i < 2; ++i) {
      const SessionUiRect& r = *segs[i];
      ImGui::SetCursorScreenPos(ImVec2(r.x0, r.y0));
      const bool clicked = ImGui::InvisibleButton(ids[i], ImVec2(r.x1 - r.x0, r.y1 - r.y0));
      (i == 0 ? o.essential_hovered : o.complete_hovered) = ImGui::IsItemHovered();
      if (clicked && i != level && set_level) set_level(i);
    }
  }
  rec.model.scale = scale;
  rec.model.level = g_ui_level.load() <= 0 ? 0 : 1;
  rec.model.font = ImGui::GetFont();
  rec.output = o;
  rec.draw_requested = true;
  EssentialLastFrame::LevelSwitch& last = g_essential_last.level_switch;
  last.frame = ImGui::GetFrameCount();
  auto E = [](const SessionUiRect& r) { return EssentialRect{r.x0, r.y0, r.x1, r.y1, r.drawn}; };
  last.essential = E(o.essential);
  last.complete = E(o.complete);
  last.whole = E(o.whole);
}

void DrawUiLevelSwitchAtFrameEnd() {
  UiLevelSwitchRecord& rec = g_ui_level_switch;
  if (!rec.draw_requested) return;
  rec.draw_requested = false;
  ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
  ImDrawList* dl = bar && bar->Active ? bar->DrawList : nullptr;
  if (dl) dl->PushClipRect(bar->Rect().Min, bar->Rect().Max, false);
  DrawUiLevelSwitchInto(dl, rec.model, rec.output, &rec.text_widths[0], &rec.text_widths[1]);
  if (dl) dl->PopClipRect();
}
