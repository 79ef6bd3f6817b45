// The status buttons' model for the shot on screen or the picked shots, kept
// while nothing it shows changes, and the application of a click. UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/keymap/key_actions.h"
#include "ui/panels/status_buttons.h"

// The keyboard actions of the buttons, in button order.
inline constexpr ActionID kEssentialReviewActions[3] = {91, 92, 93};

struct StatusButtonsFacts {
  float scale = 1.0f;
  int32_t selected = 0;         // from StatusButtonsSelectedNow: 0, or 2 and more
  int32_t current_row = -1;     // row on screen inside the playlist, -1 none
  int32_t current_status = -1;  // its status
  int32_t pending = 0, approved = 0, not_approved = 0;
  std::array<std::string, 3> chords;  // each button's chord text, empty when none
};

// Everything the model is built from; a new model only when this changes.
struct StatusButtonsKey {
  uint64_t rows_gen = 0, review_changes = 0, layout_gen = 0;
  int64_t rows = 0;
  int32_t selected = 0, current_row = -1, current_status = -1;
  std::array<Shortcut, 6> chords;  // primary and alternate of each action
  float scale = 1.0f;
  bool operator==(const StatusButtonsKey&) const = default;
};

// The chord a button names: the primary when bound, else the alternate.
Shortcut StatusButtonChord(const Shortcut& primary, const Shortcut& alternate);

// Pure: labels ("1 Not Approved"), tooltips, enabled and lit state.
StatusButtonsModel StatusButtonsModelFor(const StatusButtonsFacts& facts, bool notes_panel);

// The number of distinct picked rows inside the playlist when two or more
// are picked, else 0. Recounted only when the rows or the picks change.
int32_t StatusButtonsSelectedNow();
// The cached model of the notes panel's slot (true) or the Media & Session
// panel's (false).
const StatusButtonsModel& StatusButtonsModelNow(bool notes_panel);
// Sets the clicked status on the picked rows when two or more are picked,
// else on the row on screen. Returns the number of rows changed.
int32_t ApplyStatusButtons(const StatusButtonsOut& out);
