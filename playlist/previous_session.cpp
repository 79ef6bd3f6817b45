#include "playlist/previous_session.h"

#include <ctime>

#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/timecode.h"
#include "playlist/playlist_file.h"
#include "playlist/playlist_manager.h"
#include "playlist/recent_files.h"

nlohmann::json g_last_session_json;
ResumeLayer::Rows g_resume_layers;

std::string PreviousSessionPath() {
  static const std::string path = [] {
    try {
      return GetUserDataDir() + "/previous_session.vpl";
    } catch (const std::exception&) {
      return std::string("previous_session.vpl");
    }
  }();
  return path;
}

bool SetLastSessionAside(const nlohmann::json& s, int32_t files) {
  const std::string path = PreviousSessionPath();
  nlohmann::json doc = nlohmann::json::object();
  int32_t current = -1;
  if (s.is_object() && s.contains("current_index") && s["current_index"].is_number_integer())
    current = static_cast<int32_t>(std::clamp<int64_t>(s["current_index"].get<int64_t>(), -1, INT32_MAX));
  doc["current_idx"] = current;
  doc["playlist"] = (s.is_object() && s.contains("playlist") && s["playlist"].is_array()) ? s["playlist"]
                                                                                           : nlohmann::json::array();
  if (s.is_object() && s.contains("clip_annotations")) doc["clip_annotations"] = s["clip_annotations"];
  if (s.is_object() && s.contains("framing_guides")) doc["framing_guides"] = s["framing_guides"];
  if (!WriteFileWhole(path, VplText(doc, true))) {
    LogMsg("[Session] the last session could not be set aside in " + path + ": the launch files open over it");
    return false;
  }
  AddRecentPlaylist(path);
  char when[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
  LogMsg(std::string("[Session] Previous session (") + when + "), " + std::to_string(doc["playlist"].size()) +
         " clip(s), set aside in " + path + " and listed first in the recent playlists, before opening " +
         std::to_string(files) + " launch file(s)");
  return true;
}

std::string ResumeClosedWhen() {
  const nlohmann::json& s = g_last_session_json;
  if (!s.is_object() || !s.contains("saved_at") || !s["saved_at"].is_number_integer()) return std::string();
  const int64_t saved = s["saved_at"].get<int64_t>();
  if (saved <= 0) return std::string();
  const std::time_t now = std::time(nullptr);
  const std::time_t then = static_cast<std::time_t>(saved);
  std::tm now_tm{}, then_tm{};
  if (!localtime_r(&now, &now_tm) || !localtime_r(&then, &then_tm)) return std::string();
  return ClosedWhenText(now_tm, then_tm, static_cast<int64_t>(now) - saved);
}

void ArmResumedLayers(const std::vector<std::pair<int32_t, int32_t>>& pairs) {
  std::vector<std::string> paths;
  for (const auto& [saved, row] : pairs) {
    std::string p;
    if (row >= 0) g_playlist.GetItemPath(static_cast<size_t>(row), p);
    paths.push_back(p);
  }
  g_resume_layers.armed.clear();
  g_resume_layers.left_on.clear();
  const nlohmann::json& s = g_last_session_json;
  if (!s.is_object() || !s.contains("playlist") || !s["playlist"].is_array()) return;
  const auto& rows = s["playlist"];
  for (size_t i = 0; i < pairs.size(); ++i) {
    const int32_t saved = pairs[i].first;
    if (paths[i].empty() || saved < 0 || static_cast<size_t>(saved) >= rows.size()) continue;
    const auto& o = rows[static_cast<size_t>(saved)];
    if (!o.is_object() || !o.contains("layer") || !o["layer"].is_string()) continue;
    const std::string layer = o["layer"].get<std::string>();
    if (!layer.empty() && layer.size() <= 255) g_resume_layers.armed[paths[i]] = layer;
  }
}

bool SessionHasReviewData() {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  for (const auto& r : g_playlist.rows_unlocked()) {
    if (r.status != 0 || !r.notes.empty() || r.notes_edit_buffer[0] != 0 || !r.annotations.empty()) return true;
  }
  for (const auto& [key, e] : g_playlist.KeptNotesCopy()) {
    if (!IsBlankText(e.notes)) return true;
    for (const auto& [frame, fa] : e.annotations)
      if (!fa.strokes.empty()) return true;
  }
  return false;
}
