// The full-size picture of an earlier review's note, shown over the whole
// window until it is closed: its state and what its view drew last.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "ui/shell/session_ui_rect.h"

struct EarlierFullPicture {
  int state = 0;  // 0 none open, 1 loading, 2 ready, 3 failed
  int width = 0, height = 0;
  std::string key, caption;
};

struct EarlierFullPictureLast {
  bool close_requested = false;
  bool shown = false;
  SessionUiRect picture, close;
};

extern EarlierFullPicture g_earlier_full;
extern EarlierFullPictureLast g_earlier_full_last;

// Null while no picture is open; else its state, size and the rectangles of
// the view's latest drawing.
nlohmann::json EarlierFullPictureStatus(const EarlierFullPicture& picture, const EarlierFullPictureLast& last);
nlohmann::json EarlierFullPictureStatusJson();
