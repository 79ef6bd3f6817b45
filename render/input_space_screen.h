// The input space of the clip on screen from the picture's own metadata, and
// the "Auto" action that gives a row's input space back to its file.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct InputSpaceScreenEnv {
  // The current row's path; none without a current row.
  std::function<std::optional<std::string>()> current_row_path;
  // Clears the current row's user choice and its name tag.
  std::function<void()> clear_row_choice;
  std::function<void()> save_session_config;
};
extern InputSpaceScreenEnv g_input_space_screen_env;

int DetectedInputSpaceOnScreen();
void ReturnInputSpaceToTheFile();
