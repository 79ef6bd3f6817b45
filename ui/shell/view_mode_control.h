// The menu bar's compact button that shows the interface level and the
// theme ("Complete · Dark") and opens a popover to switch either. The
// control only reports what was picked; the caller applies it. Also the
// tooltip texts of the control and of the theme button. UI thread only.
#pragma once

#include <array>
#include <functional>
#include <string>

#include <imgui.h>

#include "ui/shell/session_ui_rect.h"
#include "ui/shell/theme_palette.h"

struct ViewModeModel {
  float scale = 1.0f;  // not above 0 counts as 1
  int level = 1;       // 0 Essential, 1 Complete
  ThemeMode wanted = ThemeMode::Dark;
  ThemeMode current = ThemeMode::Dark;
  std::string level_shortcut;  // chord of "Toggle Essential / Complete", "" when none
  float area_x = 0, area_width = 0;
  float min_x = 0;  // leftmost x the control may use
  float y = 0, height = 0;
  ImFont* font = nullptr;  // null: the current font
  float font_size = 0;     // not above 0: the current size
  ImFont* caption_font = nullptr;
  std::function<void(ImDrawList*, ImVec2, ImVec2, ImU32)> icon;
};

struct ViewModeState {
  int focus = -1;  // -1 none, 0 Essential, 1 Complete, 2 + i the i-th theme row
  int open_frames = 0;
};

struct ViewModeOutput {
  int layout = 0;  // 0 level and theme, 1 theme only, 2 icon and chevron
  float x0 = 0, x1 = 0;
  std::string label;
  bool hovered = false;
  bool popup_open = false;
  int level_picked = -1;
  int theme_picked = -1;
  int focus = -1;
  SessionUiRect button, popup, essential, complete;
  std::array<SessionUiRect, 4> themes;
};

// "Essential" for 0, "Complete" otherwise.
const char* UiLevelLabel(int level);
// "System" while System is wanted, else the current mode's display name.
std::string ViewModeThemeLabel(ThemeMode wanted, ThemeMode current);

// The three candidate labels and the one that fits the room.
struct ViewModePlacement {
  int layout = 2;
  float x0 = 0, x1 = 0;
  std::string label;
};
// `text_width` measures a label at the model's font and size.
ViewModePlacement PlaceViewModeControl(const ViewModeModel& m, const std::function<float(const std::string&)>& text_width);

// The focus after a navigation key (ImGuiKey_Tab, LeftArrow, RightArrow,
// UpArrow, DownArrow) with `theme_count` offered rows; `wanted_row` is the
// wanted mode's row or -1.
int ViewModeFocusAfterKey(int focus, int key, int level, int wanted_row, int theme_count);

ViewModeOutput DrawViewModeControl(const ViewModeModel& model, ViewModeState& state);

std::string ViewModeTooltip(int level, ThemeMode wanted, ThemeMode current, const std::string& level_shortcut);
std::string ThemeModeButtonTooltip(ThemeMode wanted, ThemeMode current);

