// The status bar's model for the shot on screen or the picked shots, and the
// application of its click to the playlist. UI thread.
#pragma once

#include <cstdint>

#include "ui/panels/status_buttons.h"

struct StatusButtonsFacts {
  float scale = 1.0f;
  int32_t current_row = -1;     // row on screen, -1 none
  int32_t current_status = 0;   // its status
  int32_t picked = 0;           // number of picked rows
  int32_t picked_status = -1;   // the status every picked row shares, -1 when they differ
  int32_t pending = 0, approved = 0, not_approved = 0;
};

// Pure: the labels, tooltips, enabled state and current status from the facts.
StatusButtonsModel StatusButtonsModelFor(const StatusButtonsFacts& facts, bool show_summary);
// From the playlist as it is now.
StatusButtonsModel StatusButtonsModelNow(bool show_summary);
// Sets the clicked status on the picked rows when more than one is picked,
// else on the row on screen. Returns the number of rows changed.
int32_t ApplyStatusButtons(const StatusButtonsOut& out);
