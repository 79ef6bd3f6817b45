// The full-size picture of an earlier review's note, shown over the whole
// window until it is closed: what its view drew last, the overlay itself,
// and the status value.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "app/review/earlier_notes_app.h"
#include "ui/shell/session_ui_rect.h"

struct EarlierFullPictureLast {
  bool close_requested = false;
  bool shown = false;
  SessionUiRect picture, close;
};

extern EarlierFullPictureLast g_earlier_full_last;

// Each frame: while a picture is open (or was shown last frame) the modal
// "##earlier_full_picture" covers the window; a click or Escape closes it.
void DrawEarlierFullPictureOverlay();

// Null while no picture is open; else its state, size and the rectangles of
// the view's latest drawing.
nlohmann::json EarlierFullPictureStatus(const EarlierFullPicture& picture, const EarlierFullPictureLast& last);
nlohmann::json EarlierFullPictureStatusJson();
