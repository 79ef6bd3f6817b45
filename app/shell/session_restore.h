// What a start shows first (nothing, the launch files, the last session
// restored at once, or the last session offered on the resume card), and the
// immediate restore after an update restart: one row of the last session
// added per pass while the "Restoring Session" card shows the progress.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "playlist/previous_session.h"

enum class StartMode : int { Nothing = 0, LaunchFiles = 1, RestoreAtOnce = 2, OfferCard = 3 };

// `reopened_by_update` counts only when the last session has content;
// `startup_behavior` 2 means start empty (no card).
StartMode DecideStartMode(bool has_launch_files, bool last_session_has_content, bool reopened_by_update,
                          int startup_behavior);

// Media paths of the last session still to add, in row order; the restore's
// flag, g_is_restoring_session, lives with the last session's other state.
extern std::deque<std::string> g_restore_queue;

// The "single_frame" flag of the first row of `last_session`'s "playlist"
// whose "path" is `path`; false for anything else.
bool SessionRowSingleFrame(const nlohmann::json& last_session, const std::string& path);

// Queues every row of g_last_session_json that has a "path" and starts the
// restore. Logs what it queued.
void BeginImmediateRestore();

struct RestorePass {
  bool finished = false;     // the restore ended in this pass
  std::int32_t row = -1;     // the row to show, -1 none
  std::int32_t playhead = 0; // its playhead
};
// One pass of the restore: adds the next queued row, or, with the queue
// empty, puts the kept row values back and names the row to show.
RestorePass RestoreSessionPass(const std::string& session_config_path);

// (rows in the last session - paths still queued) / rows; 0 without rows.
float RestoreProgress();
// "Restoring session" followed by 0 to 3 dots, three steps a second.
std::string RestoreCardText(double seconds);

// The card, centred on the main viewport, while the restore runs.
void DrawRestoringSessionCard(double seconds);

// "restoring", "queued", "rows", "fraction", "text" and the card's window
// rectangle ("rect", null when it was not drawn in the last frame).
nlohmann::json SessionRestoreStatusJson();
