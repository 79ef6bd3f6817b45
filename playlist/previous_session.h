// The last session set aside as "previous_session.vpl" when other media
// arrive, the closing-time text of the resume card, the layers armed for
// reopened rows, and whether the session holds review work.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <map>

#include "playlist/playlist_item.h"
#include <string>
#include <utility>
#include <vector>

// The "last_session" object of the session configuration as read at start-up.
extern nlohmann::json g_last_session_json;

namespace ResumeLayer {
struct Rows {
  std::map<std::string, std::string> armed;     // media path -> layer to select when shown
  std::map<std::string, std::string> left_on;   // media path -> layer on screen when left
};
}  // namespace ResumeLayer
extern ResumeLayer::Rows g_resume_layers;

std::string PreviousSessionPath();
// Writes the last session as a playlist document atomically and lists it
// first among the recent playlists. False when it could not be written.
bool SetLastSessionAside(const nlohmann::json& last_session, int32_t files_about_to_open);
std::string ResumeClosedWhen();
void ArmResumedLayers(const std::vector<std::pair<int32_t, int32_t>>& saved_to_row);
bool SessionHasReviewData();

struct ResumeCardText {
  bool show = false;
  std::string title;
  std::string detail;
};
extern ResumeCardText g_resume_card_text;
extern bool g_resume_card_up;
extern bool g_last_session_offered;
// The last session is being restored at once, one row a pass.
extern bool g_is_restoring_session;
ResumeCardText ResumeCardFor(const nlohmann::json& last_session, const std::string& closed_when, bool backslash);

// The session configuration's form of a row: the row object plus the decode
// scale tier ("proxy_idx" with "proxy_rev" 2).
nlohmann::json SessionItemToJson(const PlaylistItem& row);
void ApplySessionItemJson(const nlohmann::json& object, PlaylistItem& row);

struct ResumedRow {
  int32_t row = -1;  // negative: the last session had no rows
  int32_t playhead = 0;
  std::vector<std::string> unread;  // paths of rows whose saved state did not read
};
// Reopens the last session's rows (the Reopen of the resume card): rows to be
// probed, their review state, kept notes, layers and thumbnail cache.
ResumedRow ResumeLastSessionRows(const std::string& session_config_path);
// Media paths of reopened rows whose probe waits for the first picture of the
// opened row; the main loop probes them one at a time while the player idles.
extern std::deque<std::string> g_resume_probe_paths;
// Each pass: when track A's picture is on screen, the player does not play
// and no probe of an unprobed row runs, starts the probe of the next waiting
// row. True when one was started.
bool ProbeNextResumedRow(bool picture_on_screen, bool playing);
// Called each frame while the offer stands: once rows arrived from elsewhere
// the last session is set aside as the previous session.
void SetOfferedSessionAsideOnRows();
