// The first-start question: which interface level to use, with optional
// name and e-mail fields. Drawn as a modal over the main viewport while the
// caller says it is pending; the caller applies the answer. UI thread only.
#pragma once

#include <cstddef>
#include <string>

#include <imgui.h>

#include "ui/shell/session_ui_rect.h"

struct UiLevelQuestionModel {
  float scale = 1.0f;
  ImFont* title_font = nullptr;  // null: the current font
  char* name = nullptr;          // both buffers, or no fields at all
  char* email = nullptr;
  std::size_t buffer_size = 0;
  std::string name_hint;  // the account's name
};

struct UiLevelQuestionOutput {
  bool shown = false;
  int answer = -1;  // -1 none, 0 Essential ("I mostly review"), 1 Complete
  bool skipped = false;
  SessionUiRect review_card, all_card, name_field, email_field, skip_button;
};

UiLevelQuestionOutput DrawUiLevelQuestion(const UiLevelQuestionModel& model);

// Outline width of a card: max(1, scale), not rounded.
float UiLevelCardOutline(float scale);
