// Choosing and applying the theme mode: the wanted mode, its application at
// the start of a frame (style, colour slots, fonts), following the desktop's
// light or dark preference while System is chosen, and the theme button.
#pragma once

#include <functional>
#include <string>

#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"

struct ImFontAtlas;
struct ImGuiIO;

// UI thread only.
extern ThemeMode g_theme_mode_wanted;
extern int g_system_theme;  // 0 no answer, 1 dark, 2 light
extern bool g_system_theme_read;
extern double g_system_theme_read_at;
extern float g_theme_font_scale;
extern int g_theme_rebuilds;
extern int g_theme_font_builds;

struct ThemeFontSet {
  ImFontAtlas* atlas = nullptr;
  bool owned = false;
  ImFont* text_fonts[kTextFontFamilies * 4] = {};
  ImFont* menu_font = nullptr;
  ImFont* section_label_font = nullptr;
  BrandLockupFonts brand;
};
extern ThemeFontSet g_theme_font_sets;

// The exchange record between the menu bar (lays out, handles input) and
// DrawThemeModeButton (paints).
struct ThemeButtonRecord {
  bool draw_requested = false;
  bool rect_valid = false;
  bool skip_once = true;
  bool highlighted = false;
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  float measured_width = 0;
  float title_buttons_left = 0, title_buttons_right = 0;
};
extern ThemeButtonRecord g_theme_button;

// Stores an offered mode as wanted; anything else is ignored.
void RequestThemeMode(ThemeMode mode);
// System resolves to Light when the desktop prefers light, else Dark.
ThemeMode ResolveWantedThemeMode();

// The desktop query, replaceable by tests; by default ReadSystemTheme on a
// worker (system_theme.h), so the UI thread never waits on the desktop while
// it plays. `ask(wait)` starts or polls one query and returns -1 while the
// answer is not in yet, else 0, 1 or 2; with `wait` it blocks for it.
using SystemThemeAsk = std::function<int(bool wait)>;
void SetSystemThemeAsk(SystemThemeAsk ask);
// Once per frame; at start-up once with `wait` (before the first frame).
void FollowSystemTheme(double now, bool wait = false);

// Once per frame before the back ends' new frame: applies the wanted mode
// when it differs from the current one. Returns true when it changed.
bool ApplyPendingThemeMode(ImGuiIO& io);

// The skin's style sizes and colour slots for an interface scale.
void SetupImGuiStyle(float scale);

// The start-up fonts at `scale` in an atlas of their own, built with its
// RGBA texture data; `brand_log` gets LoadBrandFonts' line. It uses no
// interface context, so a worker can make it while none exists (the
// toolkit's allocator counts into the current context without a lock).
ImFontAtlas* MakeThemeFontAtlas(float scale, std::string* brand_log);

// Start-up: fonts into the context's own atlas at `scale`, the wanted mode
// from the session configuration text, the first desktop answer, the style.
// With `brand_log_ahead` the atlas already holds the fonts of
// MakeThemeFontAtlas at `scale`, and that line is logged in their place.
void StartTheme(ImGuiIO& io, float scale, const std::string& session_config_text,
                const std::string* brand_log_ahead = nullptr);
// The log line of the last applied change (empty before the first).
const std::string& LastThemeChangeLog();

// Called after the fonts were put into a new atlas, so the renderer makes
// its font texture again (installed by the main loop).
void SetThemeFontTextureReload(std::function<void()> reload);

// Paints the theme button into the main menu bar; after every window has
// been submitted, before rendering.
void DrawThemeModeButton();

// Default paint colours that follow the theme unless the user picked them.
struct ThemePaintColours {
  bool annotation_picked = false;
  bool sheet_picked = false;
  ImU32 annotation = 0;
  ImU32 sheet = 0;
};
extern ThemePaintColours g_theme_paint_colours;
