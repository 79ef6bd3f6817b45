// The actions of the dictation strip and of the "dictation" command, and the
// frame loop's dictation pump that applies the queued ones and turns new
// phrases into drafts. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "review/dictation/dictated_drafts.h"

// Empty on success, otherwise the sentence for the log or the reply.
std::string ApplyDictationAction(const DictationAction& action);

// What the frame loop showed this turn: a frame of a row, or nothing.
struct DictationOnScreen {
  bool shown = false;
  std::int32_t row = -1;
  std::int32_t media_frame = 0;
  std::int32_t first_number = 0;  // the shot's first frame number
};

// Once per frame, after the interface: applies the queued actions, drives
// push-to-talk, notes what is on screen and places new phrases as drafts.
void RunDictationPump(const DictationOnScreen& on_screen);
