// The media panel's status bar: three buttons that set the review status of
// the shot on screen (or of the picked shots), with an optional summary line
// and a proportional bar of the decided shots. A pure view: it draws the model
// and reports the click and what it drew.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/shell/session_ui_rect.h"

struct StatusButtonsModel {
  float scale = 1.0f;                 // 0 or less reads as 1
  std::array<std::string, 3> labels;  // button order: not approved, pending, approved
  std::array<std::string, 3> tooltips;
  bool enabled = true;
  int32_t lit_status = -1;  // the status whose button is lit, -1 none
  int32_t pending = 0, approved = 0, not_approved = 0;
  bool notes_panel = false;  // built for the notes panel: with the summary line and bar
};

struct StatusButtonsOut {
  int32_t clicked = -1;
  SessionUiRect whole;
  SessionUiRect buttons[3];  // button order
  SessionUiRect summary;
  SessionUiRect bar;
};

// The status each button sets, in button order.
inline constexpr int32_t kStatusButtonStatus[3] = {2, 0, 1};

float StatusButtonsHeight(const StatusButtonsModel& model);
// "3 / 10 shots decided (30%)".
std::string StatusSummaryText(int32_t pending, int32_t approved, int32_t not_approved);
// Bar segments in the order pending, approved, not approved (0 wide for a zero
// count); drawn ones share `width` less one gap between neighbours.
std::array<float, 3> StatusBarSegmentWidths(int32_t pending, int32_t approved, int32_t not_approved, float width,
                                            float gap);
StatusButtonsOut DrawStatusButtons(const StatusButtonsModel& model, float width);
