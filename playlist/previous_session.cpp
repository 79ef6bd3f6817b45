/*
 * Reopens the session held in g_last_session_json, describes it for the resume card, or writes it
 * out as a playlist of its own when other rows take its place. ResumeLastSessionRows rebuilds the
 * rows, arms their layers and queues their probes; ProbeNextResumedRow then works through that
 * queue on later calls. g_last_session_offered marks a session not yet dealt with, and both
 * resuming and setting aside clear it. JSON values converted here are checked for type first, so a
 * mistyped one is skipped or replaced by a default.
 */
#include "playlist/previous_session.h"

#include <ctime>
#include <deque>

#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/timecode.h"
#include "playlist/playlist_file.h"
#include "playlist/playlist_manager.h"
#include "app/core/launch_args.h"
#include "playlist/add_media.h"
#include "playlist/media_identity.h"
#include "playlist/recent_files.h"
#include "playlist/thumbnail_cache.h"
#include "playlist/vpl_row.h"

nlohmann::json g_last_session_json;
ResumeLayer::Rows g_resume_layers;
ResumeCardText g_resume_card_text;
bool g_resume_card_up = false;
bool g_last_session_offered = false;
bool g_is_restoring_session = false;

std::string PreviousSessionPath() {
  // Worked out once per run. The exception is caught inside the initializer, so the fallback, a
  // name relative to the working directory, is kept for the run as well.
  static const std::string path = [] {
    try {
      return GetUserDataDir() + "/previous_session.vpl";
    } catch (const std::exception&) {
      return std::string("previous_session.vpl");
    }
  }();
  return path;
}

// Builds a fresh document instead of copying the session, so fields such as playhead and saved_at
// stay behind and current_index becomes current_idx. A session without a usable playlist is
// written with an empty one. The files argument only shapes the log line.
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
  // A failed write returns before the recent list is touched, so that list does not gain an entry
  // for a file that was not written.
  if (!WriteFileWhole(path, VplText(doc, true))) {
    LogMsg("[Session] the last session could not be set aside in " + path + ": the launch files open over it");
    return false;
  }
  AddRecentPlaylist(path);
  char when[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // This is the time of setting aside, not the session's saved_at; it stays empty when the local
  // time cannot be had.
  if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
  LogMsg(std::string("[Session] Previous session (") + when + "), " + std::to_string(doc["playlist"].size()) +
         " clip(s), set aside in " + path + " and listed first in the recent playlists, " +
         (files > 0 ? "before opening " + std::to_string(files) + " launch file(s)"
                    : std::string("before it is reopened over the last session")));
  return true;
}

// An empty result means the closing time is unknown: saved_at is missing, not an integer, not
// positive, or cannot be turned into local time.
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

// Each pair holds an index into the saved playlist and the row it became in g_playlist. Layers are
// armed by path, so when two rows share a path the later pair's layer wins.
void ArmResumedLayers(const std::vector<std::pair<int32_t, int32_t>>& pairs) {
  std::vector<std::string> paths;
  for (const auto& [saved, row] : pairs) {
    std::string p;
    if (row >= 0) g_playlist.GetItemPath(static_cast<size_t>(row), p);
    // An entry is added even when the row is negative, to keep paths[i] in step with pairs[i].
    paths.push_back(p);
  }
  g_resume_layers.armed.clear();
  g_resume_layers.left_on.clear();
  const nlohmann::json& s = g_last_session_json;
  if (!s.is_object() || !s.contains("playlist") || !s["playlist"].is_array()) return;
  const auto& rows = s["playlist"];
  for (size_t i = 0; i < pairs.size(); ++i) {
    const int32_t saved = pairs[i].first;
    // The sign test must come before the cast, which would turn a negative index into a huge one.
    if (paths[i].empty() || saved < 0 || static_cast<size_t>(saved) >= rows.size()) continue;
    const auto& o = rows[static_cast<size_t>(saved)];
    if (!o.is_object() || !o.contains("layer") || !o["layer"].is_string()) continue;
    const std::string layer = o["layer"].get<std::string>();
    if (!layer.empty() && layer.size() <= 255) g_resume_layers.armed[paths[i]] = layer;
  }
}

// For rows, a status other than 0, any note text, even blanks, text in the edit buffer or any
// annotation entry counts. Kept notes are judged more strictly: blank text and frames without
// strokes do not count.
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

namespace {

// Entries without a string path are left out, so the card's shot count can be lower than the
// length of the saved array.
std::vector<std::string> SavedPaths(const nlohmann::json& s) {
  std::vector<std::string> out;
  if (!s.is_object() || !s.contains("playlist") || !s["playlist"].is_array()) return out;
  for (const auto& r : s["playlist"])
    if (r.is_object() && r.contains("path") && r["path"].is_string()) out.push_back(r["path"].get<std::string>());
  return out;
}

}  // namespace

ResumeCardText ResumeCardFor(const nlohmann::json& s, const std::string& closed_when, bool backslash) {
  ResumeCardText card;
  const std::vector<std::string> paths = SavedPaths(s);
  if (paths.empty()) return card;
  card.show = true;
  std::string title_from = paths.front();
  // Reading s by key needs no further object test here: a non-empty path list already proves that
  // s is an object.
  if (s.contains("playlist_path") && s["playlist_path"].is_string() && !s["playlist_path"].get<std::string>().empty())
    title_from = s["playlist_path"].get<std::string>();
  card.title = "Resume: " + LaunchPathStem(title_from, backslash);
  card.detail = std::to_string(paths.size()) + (paths.size() == 1 ? " shot (" : " shots (");
  // Five paths give "5 shots (" with the first three names and "...)"; two paths name both and
  // close with ")".
  for (size_t i = 0; i < paths.size() && i < 3; ++i) card.detail += (i ? ", " : "") + LaunchPathStem(paths[i], backslash);
  card.detail += paths.size() > 3 ? "...)" : ")";
  if (!closed_when.empty()) card.detail += ", " + closed_when;
  return card;
}

nlohmann::json SessionItemToJson(const PlaylistItem& row) {
  nlohmann::json o = PlaylistItemToVplJson(row);
  o["proxy_idx"] = row.effective_proxy_idx;
  // Tells ApplySessionItemJson that the stored proxy_idx can be taken as it is; without it, any
  // value but 0 would come back as 4.
  o["proxy_rev"] = 2;
  return o;
}

void ApplySessionItemJson(const nlohmann::json& o, PlaylistItem& row) {
  ApplyVplRow(o, row, [](const std::string& m) { LogMsg("[Session] " + m); });
  // Tier 4 stands in for a missing, mistyped or out-of-range value. A stored 2 stays 2 with
  // proxy_rev 2 but becomes 4 when proxy_rev is missing or at most 1; 0 is kept either way.
  int32_t tier = 4;
  if (o.contains("proxy_idx") && o["proxy_idx"].is_number_integer()) {
    const int64_t v = o["proxy_idx"].get<int64_t>();
    if (v >= 0 && v <= 4) tier = static_cast<int32_t>(v);
  }
  const bool old_rev = !o.contains("proxy_rev") || !o["proxy_rev"].is_number_integer() || o["proxy_rev"].get<int64_t>() <= 1;
  if (old_rev && tier != 0) tier = 4;
  row.effective_proxy_idx = tier;
}

ResumedRow ResumeLastSessionRows(const std::string& session_config_path) {
  g_resume_card_up = false;
  g_last_session_offered = false;
  ResumedRow out;
  const nlohmann::json& s = g_last_session_json;
  if (!s.is_object() || !s.contains("playlist") || !s["playlist"].is_array()) return out;
  // Saved index and new row, kept side by side because skipped entries make the two drift apart:
  // if saved entry 1 is unusable, entry 2 can become row 1.
  std::vector<std::pair<int32_t, int32_t>> pairs;
  const auto& rows = s["playlist"];
  for (size_t k = 0; k < rows.size(); ++k) {
    const auto& o = rows[k];
    if (!o.is_object() || !o.contains("path") || !o["path"].is_string()) continue;
    const std::string path = ReadVplPath(o);
    if (path.empty() || path.find('\0') != std::string::npos) continue;
    int32_t index = -1;
    if (IsSwfPath(path)) {
      const size_t before = g_playlist.size();
      AddToPlaylist(path);
      // The growth in size tells whether a row was added, and the new row is then taken to be the
      // last one.
      if (g_playlist.size() > before) index = static_cast<int32_t>(g_playlist.size() - 1);
    } else {
      index = g_playlist.AddUnprobed(path);
      // The key is read back from the row, so later lookups by the row's path find it. False means
      // its probe has not started.
      g_unprobed_item_paths[g_playlist[static_cast<size_t>(index)].path] = false;
    }
    if (index < 0) continue;
    try {
      std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
      ApplySessionItemJson(o, g_playlist[static_cast<size_t>(index)]);
    } catch (const std::exception& e) {
      // The row stays (its media is fine); the resume goes on with the next.
      LogMsg("[Session] " + path + ": " + e.what() + ", its saved review state left out");
      out.unread.push_back(path);
    }
    // Reached after a failed read of the review state too, so such a row still gets its layer and
    // its probe.
    pairs.push_back({static_cast<int32_t>(k), index});
  }
  if (s.contains("clip_annotations")) g_playlist.ReadClipAnnotationsJson(s["clip_annotations"]);
  ArmResumedLayers(pairs);
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    for (size_t i = 0; i < g_playlist.size(); ++i) ResolveThumbnailColorSpaceForItem(g_playlist[i]);
    LoadPlaylistCacheLocal(g_playlist, session_config_path);
  }
  // The first row is the default, or -1 for an empty playlist. A saved index counts only within
  // the present size: 7 in a list of five opens row 0.
  out.row = g_playlist.empty() ? -1 : 0;
  if (s.contains("current_index") && s["current_index"].is_number_integer()) {
    const int64_t c = s["current_index"].get<int64_t>();
    if (c >= 0 && c < static_cast<int64_t>(g_playlist.size())) out.row = static_cast<int32_t>(c);
  }
  if (s.contains("playhead") && s["playhead"].is_number_integer())
    out.playhead = static_cast<int32_t>(std::clamp<int64_t>(s["playhead"].get<int64_t>(), 0, INT32_MAX));
  // Every other reopened row gets its length and size probed once the opened
  // row is on screen, one at a time.
  g_resume_probe_paths.clear();
  // The opened row is left out, and so are rows with no entry in g_unprobed_item_paths, such as
  // those added through AddToPlaylist above, unless their path was entered otherwise.
  for (const auto& pair : pairs) {
    if (pair.second == out.row || static_cast<size_t>(pair.second) >= g_playlist.size()) continue;
    const std::string path = g_playlist[static_cast<size_t>(pair.second)].path;
    if (g_unprobed_item_paths.count(path)) g_resume_probe_paths.push_back(path);
  }
  LogMsg("[Session] resumed: " + std::to_string(g_playlist.size()) + " row(s), row " + std::to_string(out.row) +
         " opened, " + std::to_string(g_resume_probe_paths.size()) + " probed after its first picture");
  g_playlist.AutoSave();
  return out;
}

std::deque<std::string> g_resume_probe_paths;

// Meant to be called again and again: each call starts at most one probe and returns true only
// when it did.
bool ProbeNextResumedRow(bool picture_on_screen, bool playing) {
  if (g_resume_probe_paths.empty() || !picture_on_screen || playing) return false;
  // A true value marks a probe already started; while one is listed, no other is begun.
  for (const auto& [path, started] : g_unprobed_item_paths)
    if (started) return false;
  // Stale entries are dropped within the same call: if the first two of three queued paths are
  // gone, the third is started at once. Each path is popped before it is checked, so it is tried
  // only once.
  while (!g_resume_probe_paths.empty()) {
    const std::string path = g_resume_probe_paths.front();
    g_resume_probe_paths.pop_front();
    const auto it = g_unprobed_item_paths.find(path);
    if (it == g_unprobed_item_paths.end() || it->second) continue;  // probed meanwhile
    const int32_t row = FindPlaylistIndexForPath(g_playlist, path);
    if (row < 0) continue;  // removed meanwhile
    EnsureUnprobedItemIsProbed(row);
    return true;
  }
  return false;
}

void SetOfferedSessionAsideOnRows() {
  if (!g_last_session_offered || g_playlist.empty()) return;
  // Cleared before the write, so the session is set aside at most once per offer, even when the
  // write fails.
  g_last_session_offered = false;
  // Rows opened from the set-aside file itself must not trigger a write, which would replace that
  // very file with the last session. Both paths go through LaunchPathKey so that they are compared
  // in the same form.
  if (!g_current_playlist_path.empty() &&
      LaunchPathKey(g_current_playlist_path, false) == LaunchPathKey(PreviousSessionPath(), false)) {
    LogMsg("[Session] the rows come from " + g_current_playlist_path + " itself: it is left as it is");
    return;
  }
  SetLastSessionAside(g_last_session_json, static_cast<int32_t>(g_playlist.size()));
}
