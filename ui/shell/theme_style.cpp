/*
 * Turns the wanted theme mode into the applied one: palette, paint colours, ImGui style and, where
 * needed, fonts. StartTheme comes first, because it sets the font scale and records the atlas that
 * later changes compare with. After that a request only stores the wanted mode, FollowSystemTheme
 * refreshes the desktop's answer while that mode is System, and ApplyPendingThemeMode resolves the
 * two and rebuilds the style when the result differs from the current mode. The menu-bar button is
 * drawn on request from a shared record of its rectangle and flags.
 */
#include "ui/shell/theme_style.h"

#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "ui/shell/system_theme.h"
#include "ui/shell/ui_scale.h"

// What the user chose, which may be System; the applied mode is kept apart and read through
// CurrentThemeMode.
ThemeMode g_theme_mode_wanted = ThemeMode::Dark;
// Last answer about the desktop: 0 unknown, 1 dark, 2 light. A pending query leaves it unchanged.
int g_system_theme = 0;
// Cleared whenever the wanted mode is not System, so choosing System again asks at once instead of
// waiting out the interval.
bool g_system_theme_read = false;
double g_system_theme_read_at = 0.0;
float g_theme_font_scale = 1.0f;
int g_theme_rebuilds = 0;
int g_theme_font_builds = 0;
ThemeFontSet g_theme_font_sets;
ThemeButtonRecord g_theme_button;
ThemePaintColours g_theme_paint_colours;

namespace {

// Built on first use, so no query object exists if the ask is replaced before the default one ever
// runs.
SystemThemeQuery& DefaultQuery() {
  static SystemThemeQuery q;
  return q;
}

SystemThemeAsk& Ask() {
  static SystemThemeAsk ask = [](bool wait) { return wait ? DefaultQuery().Wait() : DefaultQuery().Poll(); };
  return ask;
}

std::function<void()>& FontTextureReload() {
  static std::function<void()> reload;
  return reload;
}

std::string& LastChangeLog() {
  static std::string line;
  return line;
}

// A query was started and its answer is not in yet.
bool g_system_theme_asking = false;

bool Offered(ThemeMode mode) {
  for (ThemeMode m : ThemeModesOffered()) {
    if (m == mode) return true;
  }
  return false;
}

// Copies the font globals as they stand at the call, so it has to run after the atlas's fonts are
// loaded.
void RecordFonts(ImFontAtlas* atlas) {
  g_theme_font_sets.atlas = atlas;
  for (int i = 0; i < kTextFontFamilies * 4; ++i) g_theme_font_sets.text_fonts[i] = g_text_fonts[i];
  g_theme_font_sets.menu_font = g_menu_font;
  g_theme_font_sets.section_label_font = g_section_label_font;
  g_theme_font_sets.brand = DefaultBrandLockupFonts();
}

// Moves the default paint colours to the current palette and leaves a colour the user picked
// alone. It reads through ThemeU32, so the mode must be set beforehand.
void FollowPaintColours() {
  if (!g_theme_paint_colours.annotation_picked) g_theme_paint_colours.annotation = ThemeU32(ThemeRole::annotation);
  if (!g_theme_paint_colours.sheet_picked) g_theme_paint_colours.sheet = ThemeU32(ThemeRole::annotation_sheet);
}

}  // namespace

void RequestThemeMode(ThemeMode mode) {
  // Classic is chosen in the Preferences only; the menus never offer it.
  if (Offered(mode) || mode == ThemeMode::Classic) g_theme_mode_wanted = mode;
}

// Never returns System: an unknown desktop setting (0) resolves to Dark, as does 1.
ThemeMode ResolveWantedThemeMode() {
  if (g_theme_mode_wanted == ThemeMode::System) return g_system_theme == 2 ? ThemeMode::Light : ThemeMode::Dark;
  return g_theme_mode_wanted;
}

void SetSystemThemeAsk(SystemThemeAsk ask) {
  // An empty function is accepted and counts as the answer 0 (unknown).
  Ask() = std::move(ask);
  g_system_theme_asking = false;
}

void FollowSystemTheme(double now, bool wait) {
  if (g_theme_mode_wanted != ThemeMode::System) {
    g_system_theme_read = false;
    return;
  }
  // While a query is pending this block is skipped, so each call polls until the answer arrives.
  // Otherwise answers are at least 2 seconds apart: one read at 10.0 is not renewed before 12.0.
  if (g_system_theme_read && !g_system_theme_asking) {
    // A desktop that gave no answer is not asked again until System is chosen anew.
    if (g_system_theme == 0) return;
    if (now - g_system_theme_read_at < 2.0) return;
  }
  const int answer = Ask() ? Ask()(wait) : 0;
  // Negative means not answered yet; the previous setting stays in force meanwhile.
  if (answer < 0) {
    g_system_theme_asking = true;
    return;
  }
  g_system_theme_asking = false;
  const bool first = !g_system_theme_read;
  const int before = g_system_theme;
  g_system_theme = answer;
  g_system_theme_read_at = now;
  g_system_theme_read = true;
  // The first answer after choosing System is logged even when it equals the old value; later ones
  // only when they change.
  if (!first && answer == before) return;
  LogMsg(std::string("[Theme] system setting: ") + (answer == 2 ? "light" : answer == 1 ? "dark" : "unknown") +
         " -> " + (answer == 2 ? "clair" : "sombre"));
}

void SetThemeFontTextureReload(std::function<void()> reload) { FontTextureReload() = std::move(reload); }

const std::string& LastThemeChangeLog() { return LastChangeLog(); }

// Returns true only when the applied mode changed. Moving from Dark to System on a dark desktop
// resolves to the same mode and does nothing.
bool ApplyPendingThemeMode(ImGuiIO& io) {
  const ThemeMode next = ResolveWantedThemeMode();
  const ThemeMode old = CurrentThemeMode();
  if (next == old) return false;
  SetCurrentThemeMode(next);
  FollowPaintColours();

  std::string outcome = "shared (colors only)";
  // Fonts do not depend on the mode, so the recorded atlas is shared as long as the context still
  // uses it. Only a missing or different atlas leads to a rebuild.
  if (!g_theme_font_sets.atlas || g_theme_font_sets.atlas != io.Fonts) {
    ImFontAtlas* atlas = g_theme_font_sets.atlas;
    // Only an atlas allocated here may be cleared and refilled; one handed over at start belongs
    // to someone else, so a new one is made instead.
    if (atlas && g_theme_font_sets.owned) {
      atlas->Clear();
    } else {
      atlas = IM_NEW(ImFontAtlas)();
      g_theme_font_sets.owned = true;
    }
    io.Fonts = atlas;
    LoadStandardFonts(*atlas, g_theme_font_scale);
    LogMsg(LoadBrandFonts(*atlas, g_theme_font_scale));
    atlas->Build();
    RecordFonts(atlas);
    // Runs after Build, when the new glyph image exists for the renderer to take.
    if (FontTextureReload()) FontTextureReload()();
    ++g_theme_font_builds;
    outcome = "rebuilt";
  }

  // ScaleAllSizes multiplies in place, so without this reset the sizes that SetupImGuiStyle does
  // not assign would grow with each theme change.
  ImGui::GetStyle() = ImGuiStyle();
  ImGui::StyleColorsDark();
  SetupImGuiStyle(g_theme_font_scale);
  // With no default set, ImGui falls back to the atlas's first font, so no pointer into a replaced
  // atlas remains.
  io.FontDefault = nullptr;

  ++g_theme_rebuilds;
  LastChangeLog() = "[Theme] " + std::string(ThemeModeKey(old)) + " -> " + std::string(ThemeModeKey(next)) +
                    ": style rebuilt, font atlas " + outcome + " (" + std::to_string(io.Fonts->Fonts.Size) +
                    " faces, change " + std::to_string(g_theme_rebuilds) + ")";
  LogMsg(LastChangeLog());
  return true;
}

// Writes sizes at scale 1 and colours from the current palette, so the mode must be set before the
// call.
void SetupImGuiStyle(float scale) {
  ImGuiStyle& s = ImGui::GetStyle();
  s.WindowPadding = ImVec2(12, 12);
  s.WindowRounding = 8;
  // Title bars keep their fold arrow while panels are free windows folded to
  // their title (the fixed arrangement opens them through it); the docked
  // panels have no title-bar fold and take ImGuiDir_None.
  s.WindowMenuButtonPosition = ImGuiDir_Left;
  s.ChildRounding = 6;
  s.PopupRounding = 6;
  s.FramePadding = ImVec2(12, 6);
  s.FrameRounding = 6;
  s.FrameBorderSize = 1;
  s.ItemSpacing = ImVec2(10, 10);
  s.ItemInnerSpacing = ImVec2(8, 6);
  s.ScrollbarRounding = 12;
  s.TabRounding = 6;
  s.ButtonTextAlign = ImVec2(0.5f, 0.5f);

  ImVec4* c = s.Colors;
  auto set = [&](ImGuiCol slot, ThemeRole role) { c[slot] = ThemeVec4(role); };
  set(ImGuiCol_Text, ThemeRole::text);
  set(ImGuiCol_TextDisabled, ThemeRole::text_disabled);
  set(ImGuiCol_WindowBg, ThemeRole::panel_bg);
  set(ImGuiCol_ChildBg, ThemeRole::child_bg);
  set(ImGuiCol_PopupBg, ThemeRole::raised_bg);
  set(ImGuiCol_Border, ThemeRole::border);
  set(ImGuiCol_BorderShadow, ThemeRole::style_border_shadow);
  set(ImGuiCol_FrameBg, ThemeRole::field_bg);
  set(ImGuiCol_FrameBgHovered, ThemeRole::field_bg_hovered);
  set(ImGuiCol_FrameBgActive, ThemeRole::field_bg_active);
  set(ImGuiCol_TitleBg, ThemeRole::title_bg);
  set(ImGuiCol_TitleBgActive, ThemeRole::title_bg_active);
  set(ImGuiCol_TitleBgCollapsed, ThemeRole::title_bg_collapsed);
  set(ImGuiCol_MenuBarBg, ThemeRole::app_bg);
  set(ImGuiCol_ScrollbarBg, ThemeRole::scrollbar_bg);
  set(ImGuiCol_ScrollbarGrab, ThemeRole::scrollbar_grab);
  set(ImGuiCol_ScrollbarGrabHovered, ThemeRole::scrollbar_grab_hovered);
  set(ImGuiCol_ScrollbarGrabActive, ThemeRole::scrollbar_grab_active);
  set(ImGuiCol_CheckMark, ThemeRole::accent);
  set(ImGuiCol_SliderGrab, ThemeRole::slider_grab);
  set(ImGuiCol_SliderGrabActive, ThemeRole::accent);
  set(ImGuiCol_Button, ThemeRole::raised_bg);
  set(ImGuiCol_ButtonHovered, ThemeRole::separator);
  set(ImGuiCol_ButtonActive, ThemeRole::border);
  set(ImGuiCol_Header, ThemeRole::playing_row_bg);
  set(ImGuiCol_HeaderHovered, ThemeRole::playing_row_bg);
  set(ImGuiCol_HeaderActive, ThemeRole::playing_row_bg);
  set(ImGuiCol_Separator, ThemeRole::separator);
  set(ImGuiCol_SeparatorHovered, ThemeRole::border);
  set(ImGuiCol_SeparatorActive, ThemeRole::accent);
  set(ImGuiCol_ResizeGrip, ThemeRole::transparent);
  set(ImGuiCol_ResizeGripHovered, ThemeRole::border);
  set(ImGuiCol_ResizeGripActive, ThemeRole::accent);
  set(ImGuiCol_TabHovered, ThemeRole::field_bg);
  // This toolkit's tab slots: selected is "active", dimmed is "unfocused".
  set(ImGuiCol_Tab, ThemeRole::transparent);
  set(ImGuiCol_TabActive, ThemeRole::transparent);
  set(ImGuiCol_TabUnfocused, ThemeRole::transparent);
  set(ImGuiCol_TabUnfocusedActive, ThemeRole::transparent);
  set(ImGuiCol_TableHeaderBg, ThemeRole::raised_bg);
  set(ImGuiCol_TableBorderStrong, ThemeRole::border);
  set(ImGuiCol_TableBorderLight, ThemeRole::separator);
  c[ImGuiCol_TextSelectedBg] = ThemeVec4(ThemeRole::accent);
  // The alpha is replaced, not multiplied, so selected text stays readable under the accent
  // whatever opacity the palette gives it.
  c[ImGuiCol_TextSelectedBg].w = 0.35f;
  set(ImGuiCol_DragDropTarget, ThemeRole::accent);
  set(ImGuiCol_NavHighlight, ThemeRole::accent);
  c[ImGuiCol_NavWindowingDimBg] = ThemeVec4(ThemeRole::app_bg);
  c[ImGuiCol_NavWindowingDimBg].w = 0.6f;
  c[ImGuiCol_ModalWindowDimBg] = ThemeVec4(ThemeRole::app_bg);
  c[ImGuiCol_ModalWindowDimBg].w = 0.6f;

  // Must follow the assignments above, which would otherwise overwrite scaled values. At 1.5 the
  // window padding goes from 12 to 18; scales below 1 leave the sizes as they are.
  if (scale > 1.0f) s.ScaleAllSizes(scale);
}

// Touches neither the ImGui context nor the style. The caller receives the atlas, and brand_log
// may be null; otherwise it gets the line that StartTheme can log later.
ImFontAtlas* MakeThemeFontAtlas(float scale, std::string* brand_log) {
  ImFontAtlas* atlas = IM_NEW(ImFontAtlas)();
  LoadStandardFonts(*atlas, scale);
  std::string line = LoadBrandFonts(*atlas, scale);
  if (brand_log) *brand_log = std::move(line);
  // The renderer's texture upload asks for this form; made here, it is kept.
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
  return atlas;
}

void StartTheme(ImGuiIO& io, float scale, const std::string& session_config_text,
                const std::string* brand_log_ahead) {
  g_theme_font_scale = scale;
  // Exceptions are off, so malformed text yields a discarded value, which ThemeModeFromConfig
  // turns into Dark.
  const nlohmann::json config = nlohmann::json::parse(session_config_text, nullptr, false);
  g_theme_mode_wanted = ThemeModeFromConfig(config);
  // Waits for the desktop's answer so that the first palette is already the right one; it does
  // nothing unless System is wanted.
  FollowSystemTheme(0.0, true);
  SetCurrentThemeMode(ResolveWantedThemeMode());
  FollowPaintColours();
  // A given line means the fonts are already in io.Fonts; loading them again would add every face
  // twice.
  if (brand_log_ahead) {
    LogMsg(*brand_log_ahead);
  } else {
    LoadStandardFonts(*io.Fonts, scale);
    LogMsg(LoadBrandFonts(*io.Fonts, scale));
  }
  RecordFonts(io.Fonts);
  g_theme_font_sets.owned = false;
  ImGui::StyleColorsDark();
  SetupImGuiStyle(scale);
}

void DrawThemeModeButton() {
  ThemeButtonRecord& b = g_theme_button;
  if (!b.draw_requested) return;
  // One request draws once; the caller must ask again for the next frame.
  b.draw_requested = false;
  const float live = g_dpi_scale.load();
  const float d = live > 0.0f ? live : 1.0f;
  const float s = g_theme_font_scale;
  const std::string label = g_theme_mode_wanted == ThemeMode::System
                                ? std::string("System")
                                : std::string(ThemeModeDisplayName(CurrentThemeMode()));
  ImFont* font = g_text_fonts[0] ? g_text_fonts[0] : ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, 0.0f, label.c_str());
  const float p = std::round(8 * d), r = std::floor(6 * d), g = std::round(6 * d);
  // Padding, dot, gap, text, padding. At d = 1 with a 40-pixel label: 16 + 12 + 6 + 40 = 74. It is
  // stored before the early returns below, so the width is known even when nothing is drawn.
  b.measured_width = std::round(2 * p + 2 * r + g + text.x);
  if (b.skip_once) {
    b.skip_once = false;
    return;
  }
  if (!b.rect_valid) return;
  ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
  // An inactive bar was not submitted this frame, so its draw list is not current.
  if (!bar || !bar->Active) return;
  ImDrawList* dl = bar->DrawList;
  dl->PushClipRect(bar->Rect().Min, bar->Rect().Max, false);
  const ImVec2 mn(b.min_x, b.min_y), mx(b.max_x, b.max_y);
  dl->AddRect(mn, mx, ThemeU32(b.highlighted ? ThemeRole::accent : ThemeRole::border), std::round(4 * d), 0,
              std::max(1.0f, std::round(d)));
  const ImU32 ink = ThemeU32(b.highlighted ? ThemeRole::text : ThemeRole::text_secondary);
  const ImVec2 centre(mn.x + p + r, std::round((mn.y + mx.y) * 0.5f));
  dl->AddCircle(centre, r - 0.5f, ink, 0, std::max(1.0f, 1.2f * d));
  // From -90 to +90 degrees: fills the right half of the ring.
  dl->PathArcTo(centre, r - 0.5f, -IM_PI * 0.5f, IM_PI * 0.5f);
  dl->PathFillConvex(ink);
  // The x offset repeats the sum used for the width, leaving one padding free at the right.
  dl->AddText(font, size, ImVec2(mn.x + p + 2 * r + g, std::round(mn.y + (mx.y - mn.y - size) / 2 + 3.5f * s)), ink,
              label.c_str());
  dl->PopClipRect();
}
