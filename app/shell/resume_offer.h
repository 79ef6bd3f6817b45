// What a start without files offers: the last session (kept in the session
// configuration, or else the playlist's last autosave, which survives a
// player that was killed) on the resume card, and the card itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/session_restore.h"

// The last session a start may offer: the session configuration's
// "last_session" when it holds rows, else the autosave document as a session
// (its rows, current row and kept notes). Null when neither holds rows.
nlohmann::json LastSessionFrom(const nlohmann::json& session_config, const nlohmann::json& autosave,
                               std::int64_t autosave_saved_at);

// At start-up, before the first frame: decides the start mode. After an
// update restart (its restore marker) the last session is restored at once;
// else the card is offered (no launch files, not a single-shot child, the
// start-up choice not "start empty") with its text. Logs the decision.
// With launch files the last session is set aside as the previous session
// (unless a launch file is that file) before the new playlist replaces it.
StartMode OfferLastSessionAtStart(const std::vector<std::string>& launch_files, bool singleshot_child,
                             int startup_behavior);

struct ResumeCardPass {
  std::int32_t row = -1;        // a reopened row to show, -1 none
  std::int32_t playhead = 0;    // its playhead
  std::string open_path;        // a recent playlist chosen on the card
};
// Each pass inside the frame: draws the card while it may stand (the
// playlist is empty and no drop is being handled), takes it down for good
// otherwise, and carries out the user's choice.
ResumeCardPass DrawResumeCardPass(bool drop_in_progress);

// "up", "title", "detail" and the "Reopen" button's window rectangle.
nlohmann::json ResumeCardStatusJson();
