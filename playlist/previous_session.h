// The last session set aside as "previous_session.vpl" when other media
// arrive, the closing-time text of the resume card, the layers armed for
// reopened rows, and whether the session holds review work.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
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
