/*
 * Connects the view-mode control to the application: each draw fills a model from the live level
 * and theme, hands it to DrawViewModeControl and applies what was picked. The output is stored in
 * g_view_mode_last with its frame number. ViewModeReservedWidth and ViewControlStatusJson work
 * from that record and use the frame number to turn down a stale one.
 */
#include "app/shell/view_mode_wiring.h"

#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/prefs/session_config_keys.h"
#include "media/redraw.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/main_menus.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_style.h"

using nlohmann::json;

ViewModeState g_view_mode_state;
ViewModeLast g_view_mode_last;
int g_view_mode_popover_frame = -1;

namespace {

// No keyboard map yet: the level toggle has no chord to show.
std::string LevelShortcut() { return {}; }

json RectJson(const SessionUiRect& r) {
  if (!r.drawn) return nullptr;
  return json::array({static_cast<double>(r.x0), static_cast<double>(r.y0), static_cast<double>(r.x1),
                      static_cast<double>(r.y1)});
}

void DrawThemeIcon(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 colour) {
  // A scale not yet set, 0 or less, counts as 1 so the stroke keeps a sensible width.
  const float s = g_dpi_scale.load() > 0 ? g_dpi_scale.load() : 1.0f;
  const ImVec2 c((a.x + b.x) / 2, (a.y + b.y) / 2);
  // The half pixel leaves room for the outline inside the box: a box 16 wide gives a radius of
  // 7.5.
  const float r = (b.x - a.x) / 2 - 0.5f;
  dl->AddCircle(c, r, colour, 0, std::max(1.0f, 1.2f * s));
  // From -90 to +90 degrees the arc passes through the right-hand side, so the filled half is the
  // right one.
  dl->PathArcTo(c, r, -IM_PI * 0.5f, IM_PI * 0.5f);
  dl->PathFillConvex(colour);
}

}  // namespace

void DrawViewModeControlInBar(float anchor_x, float bar_height, float control_height) {
  const float scale = g_dpi_scale.load();
  const ImVec2 wpos = ImGui::GetWindowPos();
  const float wwidth = ImGui::GetWindowWidth();
  ViewModeModel m;
  m.scale = scale;
  // Levels are reduced to two, 0 for zero or below and 1 for anything above; ViewControlStatusNow
  // does the same, so the drawing and the status agree.
  m.level = g_ui_level.load() <= 0 ? 0 : 1;
  m.wanted = g_theme_mode_wanted;
  m.current = CurrentThemeMode();
  m.level_shortcut = LevelShortcut();
  m.area_x = wpos.x;
  m.area_width = wwidth;
  m.min_x = anchor_x;
  // Centred in the bar and rounded to a whole pixel: a bar of 30 and a control of 22 give an
  // offset of 4 from the window's top.
  m.y = std::round((bar_height - control_height) / 2 + wpos.y);
  m.height = control_height;
  m.font = g_text_fonts[0] ? g_text_fonts[0] : ImGui::GetFont();
  m.font_size = ImGui::GetFontSize();
  m.caption_font = g_section_label_font;
  m.icon = DrawThemeIcon;
  const ViewModeOutput out = DrawViewModeControl(m, g_view_mode_state);
  const int frame = ImGui::GetFrameCount();
  if (out.popup_open) g_view_mode_popover_frame = frame;
  // The control stands in for the theme button, which is not drawn.
  g_theme_button.rect_valid = false;
  g_theme_button.highlighted = false;
  g_view_mode_last.out = out;
  g_view_mode_last.frame = frame;
  g_view_mode_last.bar_x = wpos.x;
  g_view_mode_last.bar_w = wwidth;
  // The popover comes back over the next frames; make sure they are drawn.
  if (g_view_mode_state.open_frames > 0) RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  bool save = false;
  if (out.level_picked >= 0) {
    SetUiLevel(out.level_picked);  // keeps the level itself
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  }
  if (out.theme_picked >= 0) {
    RequestThemeMode(static_cast<ThemeMode>(out.theme_picked));
    save = true;
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  }
  // The key comes from g_theme_mode_wanted and not from the pick, so RequestThemeMode has to run
  // before this line.
  if (save) SaveSessionConfigMembers(json{{"appearance", std::string(ThemeModeKey(g_theme_mode_wanted))}});
}

// The menu bar asks for this before the control is drawn in the same frame, so the answer rests on
// an earlier drawing. At scale 1, with the bar ending at 1920 and the control starting at 1500, it
// is 8 + 420 = 428.
float ViewModeReservedWidth(float bar_right, int frame) {
  const ViewModeLast& last = g_view_mode_last;
  if (last.frame < 0 || frame - last.frame > 2) return 0.0f;
  const float s = g_dpi_scale.load() > 0 ? g_dpi_scale.load() : 1.0f;
  return std::max(0.0f, std::round(8 * s) + (bar_right - last.out.x0));
}

json ViewControlStatusJson(const ViewModeLast& last, int level, ThemeMode wanted, ThemeMode current,
                           const std::string& level_shortcut, int frame) {
  // A null pointer becomes JSON null. The Classic theme reports null however recently the control
  // was drawn.
  if (current == ThemeMode::Classic || last.frame < 0 || frame - last.frame > 1) return nullptr;
  const ViewModeOutput& o = last.out;
  const float right = last.bar_x + last.bar_w;
  json b = json::object();
  b["form"] = o.layout == 0 ? "full" : o.layout == 1 ? "theme" : "icon";
  b["label"] = o.label;
  b["rect"] = RectJson(o.button);
  // 130 is the strip DrawMenuBarRightGroup sets aside for the window buttons, unscaled there too;
  // the two have to change together. With the bar's right end at 1920 the strip starts at 1790,
  // and a control ending at 1780 has a margin of 10. A negative margin means the two overlap.
  b["window_buttons"] = json::array({static_cast<double>(right - 130.0f), static_cast<double>(right)});
  b["margin_to_window_buttons"] = static_cast<double>((right - 130.0f) - o.button.x1);
  b["hovered"] = o.hovered;
  b["tooltip"] = ViewModeTooltip(level, wanted, current, level_shortcut);
  if (!o.popup_open) {
    b["popover"] = nullptr;
    return b;
  }
  json levels = json::array();
  levels.push_back({{"level", "essential"}, {"rect", RectJson(o.essential)}, {"lit", level == 0}});
  levels.push_back({{"level", "complete"}, {"rect", RectJson(o.complete)}, {"lit", level != 0}});
  json themes = json::array();
  const auto& offered = ThemeModesOffered();
  // Entry i of o.themes belongs to the mode offered at i, and at most four are reported however
  // many are offered.
  for (std::size_t i = 0; i < offered.size() && i < 4; ++i)
    themes.push_back({{"theme", std::string(ThemeModeKey(offered[i]))},
                      {"rect", RectJson(o.themes[i])},
                      {"ticked", offered[i] == wanted}});
  b["popover"] = {{"rect", RectJson(o.popup)},
                  {"focus", o.focus},
                  {"levels", levels},
                  {"hint", level == 0 ? "The picture, the session and what a review needs." : "Every panel and tool."},
                  {"themes", themes}};
  return b;
}

// GetFrameCount needs an ImGui context, so 0 stands in without one. A control not drawn yet has
// frame -1 and still reports null.
nlohmann::json ViewControlStatusNow() {
  return ViewControlStatusJson(g_view_mode_last, g_ui_level.load() <= 0 ? 0 : 1, g_theme_mode_wanted,
                               CurrentThemeMode(), LevelShortcut(),
                               ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0);
}
