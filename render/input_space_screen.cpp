/*
 * Derives an input space code for the current row from the shared video metadata, with a default
 * chosen by path when detection gives -1, and on request writes it into the A grade. Without a
 * current row nothing is written.
 */
#include "render/input_space_screen.h"

#include "color/input_space_detect.h"
#include "media/decode_workers.h"
#include "render/grading_shader.h"

#include <map>
#include <mutex>

InputSpaceScreenEnv g_input_space_screen_env;

int DetectedInputSpaceOnScreen() {
  auto path = g_input_space_screen_env.current_row_path ? g_input_space_screen_env.current_row_path() : std::nullopt;
  if (!path) return -1;
  std::map<std::string, std::string> meta;
  {
    // Copies under the lock, so detection runs without holding it.
    std::lock_guard<std::mutex> lock(g_video_metadata_mut);
    meta = g_video_metadata;
  }
  int code = DetectInputSpaceFromMeta(meta);
  if (code == -1) return DefaultInputSpaceForPath(*path, g_default_space_scene_linear, g_default_space_display);
  return code;
}

void ReturnInputSpaceToTheFile() {
  auto path = g_input_space_screen_env.current_row_path ? g_input_space_screen_env.current_row_path() : std::nullopt;
  if (!path) return;
  if (g_input_space_screen_env.clear_row_choice) g_input_space_screen_env.clear_row_choice();
  int code = DetectedInputSpaceOnScreen();
  // Here -2 resets both spaces, 0 to 7 sets the input space alone, and other codes leave the grade
  // unchanged.
  if (code == -2) {
    gdata.grade_a.input_space = 0;
    gdata.grade_a.display_space = 0;
  } else if (code >= 0 && code <= 7) {
    gdata.grade_a.input_space = code;
  }
  if (g_input_space_screen_env.save_session_config) g_input_space_screen_env.save_session_config();
}
