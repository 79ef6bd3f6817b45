// The interface level at start (kept under "ui_level" of the session
// configuration; a profile without that file is a first start, which asks
// the level question) and the question's duty once per frame.
#pragma once

#include <string>

// What the start decided from the configuration file: whether it existed
// and its text.
struct UiLevelStart {
  int level = 1;
  bool ask_question = false;
};
UiLevelStart DecideUiLevelAtStart(bool config_existed, const std::string& config_text);

// Before the first frame: reads the profile's configuration, sets the
// level, the question, the kept identity, and installs the level's saver.
void StartUiLevel();

// Once per frame inside the interface frame, even while the top bar is
// hidden: draws the question while it is pending and applies its answer.
void UiLevelQuestionPass();
