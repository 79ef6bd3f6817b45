// The two-segment interface-level switch of the main menu bar
// ("Essential" | "Complete"). The bar places and hit-tests it during the
// frame; the painting waits for the end of the frame, when it is drawn
// into the bar's own draw list. UI thread only.
#pragma once

#include <imgui.h>

#include "ui/shell/session_ui_rect.h"

struct UiLevelSwitchModel {
  float scale = 1.0f;  // not above 0 counts as 1
  int level = 1;       // 0 Essential, 1 Complete
  ImFont* font = nullptr;
  float text_y = 0;  // added to the text's vertical position
};

struct UiLevelSwitchOutput {
  bool essential_hovered = false;
  bool complete_hovered = false;
  SessionUiRect essential, complete, whole;
};

struct UiLevelSwitchRecord {
  float text_widths[2] = {0, 0};  // "Essential", "Complete" at the current size
  bool draw_requested = false;
  UiLevelSwitchModel model;
  UiLevelSwitchOutput output;
};
extern UiLevelSwitchRecord g_ui_level_switch;

// Paints the switch when `whole` is drawn; always measures the two words.
void DrawUiLevelSwitchInto(ImDrawList* dl, const UiLevelSwitchModel& model, const UiLevelSwitchOutput& output,
                           float* essential_width, float* complete_width);

// The switch's rectangles with its right edge at `right`, vertically
// centred in a bar of `bar_height` from `bar_top`, `height` high; nothing
// drawn while the words are not measured yet.
UiLevelSwitchOutput PlaceUiLevelSwitch(float right, float bar_top, float bar_height, float height, float scale,
                                       const float text_widths[2]);

// In the menu bar: places the switch ending at `right`, switches the level
// on a click (through `set_level`) and asks for the end-of-frame painting.
void DrawUiLevelMenuSwitch(float right, float bar_height, float height, void (*set_level)(int));

// Just before rendering: paints a requested switch into "##MainMenuBar".
void DrawUiLevelSwitchAtFrameEnd();
