/*
 * Rebuilds the last session's playlist from g_last_session_json, one row per pass, so the
 * interface can be drawn between rows. BeginImmediateRestore fills two queues that run in
 * parallel, the paths and their saved row indices, and RestoreSessionPass takes one entry off both
 * per call. The first call that finds the queue empty puts the saved values back on the rows and
 * reports which row to show. The progress, the card and the status block read the same globals, so
 * they follow the restore without a state of their own.
 */
#include "app/shell/session_restore.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/core/log.h"
#include "media/sequence_detect.h"
#include "playlist/add_media.h"
#include "playlist/playlist_manager.h"
#include "playlist/previous_session.h"
#include "playlist/thumbnail_cache.h"
#include "playlist/vpl_row.h"

using nlohmann::json;

// Entry n here belongs to entry n of g_restore_rows: the two are cleared, pushed and popped
// together, and a change to one alone would put saved values on the wrong rows.
std::deque<std::string> g_restore_queue;

namespace {

// The last session's row index of each queued path, so the kept values go
// back on the row made from it even when rows without a path were skipped.
std::deque<std::int32_t> g_restore_rows;
// (last session row, playlist row) of every row added by the restore.
std::vector<std::pair<std::int32_t, std::int32_t>> g_restored_pairs;
// Counts the saved rows, those skipped for want of a usable path included, so it can exceed the
// number of paths queued.
std::size_t g_session_rows = 0;
std::string g_card_text;
bool g_card_drawn = false;
float g_card_rect[4] = {0, 0, 0, 0};

// The pointer leads into g_last_session_json and holds until that JSON is changed, so callers
// fetch it anew instead of keeping it between passes. Null when there is no "playlist" array.
const json* SessionRows() {
  const json& s = g_last_session_json;
  if (!s.is_object() || !s.contains("playlist") || !s["playlist"].is_array()) return nullptr;
  return &s["playlist"];
}

}  // namespace

// The order of the tests is the priority. With content, no launch files and startup_behavior 2, a
// reopened start still gives RestoreAtOnce, while an ordinary one gives Nothing.
StartMode DecideStartMode(bool has_launch_files, bool has_content, bool reopened, int startup_behavior) {
  if (has_launch_files) return StartMode::LaunchFiles;
  if (has_content && reopened) return StartMode::RestoreAtOnce;
  if (has_content && startup_behavior != 2) return StartMode::OfferCard;
  return StartMode::Nothing;
}

bool SessionRowSingleFrame(const json& last_session, const std::string& path) {
  if (!last_session.is_object() || !last_session.contains("playlist") || !last_session["playlist"].is_array())
    return false;
  for (const json& r : last_session["playlist"]) {
    if (!r.is_object() || !r.contains("path") || !r["path"].is_string() || r["path"].get<std::string>() != path)
      continue;
    // The first row with this path decides, even if a later duplicate says otherwise. A flag that
    // is not a boolean reads as false instead of throwing.
    return r.contains("single_frame") && r["single_frame"].is_boolean() && r["single_frame"].get<bool>();
  }
  return false;
}

void BeginImmediateRestore() {
  g_restore_queue.clear();
  g_restore_rows.clear();
  g_restored_pairs.clear();
  const json* rows = SessionRows();
  g_session_rows = rows ? rows->size() : 0;
  if (rows) {
    // k is kept with each path because skipped rows leave gaps: if row 1 of three has no path, the
    // queues hold two entries with saved indices 0 and 2.
    for (std::size_t k = 0; k < rows->size(); ++k) {
      const json& r = (*rows)[k];
      if (!r.is_object() || !r.contains("path") || !r["path"].is_string()) continue;
      const std::string path = ReadVplPath(r);
      if (path.empty() || path.find('\0') != std::string::npos) continue;
      g_restore_queue.push_back(path);
      g_restore_rows.push_back(static_cast<std::int32_t>(k));
    }
  }
  // Set even when nothing was queued; the next pass then finds the queue empty and finishes the
  // restore in the normal way.
  g_is_restoring_session = true;
  LogMsg("[Session] the last session is restored: " + std::to_string(g_restore_queue.size()) + " of " +
         std::to_string(g_session_rows) + " row(s) to add, one a pass");
}

// A restore of n queued paths takes n + 1 calls: one for each add, then one that finishes. Calls
// outside a restore return the defaults.
RestorePass RestoreSessionPass(const std::string& session_config_path) {
  RestorePass out;
  if (!g_is_restoring_session) return out;
  if (!g_restore_queue.empty()) {
    const std::string path = g_restore_queue.front();
    const std::int32_t saved = g_restore_rows.front();
    // The hint has to be in place before AddToPlaylist runs, and it names the path it is meant
    // for.
    if (SessionRowSingleFrame(g_last_session_json, path)) {
      auto& hint = SequenceLogic::NextAddSingleFrame();
      hint.path = path;
      hint.single_frame = 1;
    }
    // The old size is the index of the first row appended. If the add leaves the playlist no
    // longer, no pair is noted, so the saved values of a failed path do not land on another row.
    const std::size_t before = g_playlist.size();
    AddToPlaylist(path);
    if (g_playlist.size() > before) g_restored_pairs.push_back({saved, static_cast<std::int32_t>(before)});
    // Popped whether or not the add worked, so a path that cannot be added is not tried again on
    // the next pass.
    g_restore_queue.pop_front();
    g_restore_rows.pop_front();
    return out;
  }
  g_is_restoring_session = false;
  out.finished = true;
  const json& s = g_last_session_json;
  if (!g_playlist.empty() && s.is_object()) {
    if (s.contains("clip_annotations")) g_playlist.ReadClipAnnotationsJson(s["clip_annotations"]);
    const json* rows = SessionRows();
    {
      std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
      for (const auto& [saved, row] : g_restored_pairs) {
        // Both indices were taken in earlier passes, so they are checked against the JSON and the
        // playlist as they are now.
        if (!rows || saved < 0 || static_cast<std::size_t>(saved) >= rows->size()) continue;
        if (row < 0 || static_cast<std::size_t>(row) >= g_playlist.size()) continue;
        // Caught per row, so one malformed entry loses its own state and the loop goes on with the
        // others.
        try {
          ApplySessionItemJson((*rows)[static_cast<std::size_t>(saved)], g_playlist[static_cast<std::size_t>(row)]);
        } catch (const std::exception& e) {
          LogMsg("[Session] row " + std::to_string(row) + ": " + e.what() + ", its saved review state left out");
        }
      }
      LoadPlaylistCacheLocal(g_playlist, session_config_path);
    }
    std::int64_t current = 0;
    if (s.contains("current_index") && s["current_index"].is_number_integer()) current = s["current_index"].get<std::int64_t>();
    // A missing index counts as row 0; one outside the playlist leaves out.row at -1.
    if (current >= 0 && current < static_cast<std::int64_t>(g_playlist.size())) out.row = static_cast<std::int32_t>(current);
    ArmResumedLayers(g_restored_pairs);
    if (s.contains("playhead") && s["playhead"].is_number_integer())
      out.playhead = static_cast<std::int32_t>(std::clamp<std::int64_t>(s["playhead"].get<std::int64_t>(), 0, INT32_MAX));
    g_playlist.AutoSave();
  }
  LogMsg("[Session] the last session is back: " + std::to_string(g_playlist.size()) + " row(s), row " +
         std::to_string(out.row) + " shown at frame " + std::to_string(out.playhead));
  return out;
}

float RestoreProgress() {
  if (g_session_rows == 0) return 0.0f;
  // The cap keeps the unsigned subtraction below from wrapping. Skipped rows count as done from
  // the start: with 4 saved rows and 3 paths queued the bar begins at 0.25.
  const std::size_t queued = std::min(g_restore_queue.size(), g_session_rows);
  return static_cast<float>(g_session_rows - queued) / static_cast<float>(g_session_rows);
}

std::string RestoreCardText(double seconds) {
  // At 0.7 s this is floor(2.1) = 2, two dots; at 1.4 s it is 4, and 4 % 4 starts over with none.
  // Negative time is raised to 0, since a negative count would become a huge string length.
  const long steps = static_cast<long>(std::floor(std::max(0.0, seconds) * 3.0));
  return "Restoring session" + std::string(static_cast<std::size_t>(steps % 4), '.');
}

void DrawRestoringSessionCard(double seconds) {
  // Cleared before the early return, so the status stops reporting a card once the restore is
  // over.
  g_card_drawn = false;
  if (!g_is_restoring_session) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowBgAlpha(0.85f);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize;
  if (ImGui::Begin("Restoring Session", nullptr, flags)) {
    g_card_text = RestoreCardText(seconds);
    ImGui::TextUnformatted(g_card_text.c_str());
    ImGui::ProgressBar(RestoreProgress(), ImVec2(200.0f, 4.0f), "");
    const ImVec2 p = ImGui::GetWindowPos(), sz = ImGui::GetWindowSize();
    g_card_rect[0] = p.x;
    g_card_rect[1] = p.y;
    g_card_rect[2] = p.x + sz.x;
    g_card_rect[3] = p.y + sz.y;
    g_card_drawn = true;
  }
  // ImGui wants End after Begin even when Begin returned false, hence its place outside the block.
  ImGui::End();
}

json SessionRestoreStatusJson() {
  json r = {{"restoring", g_is_restoring_session},
            {"queued", g_restore_queue.size()},
            {"rows", g_session_rows},
            {"fraction", RestoreProgress()},
            {"text", g_card_drawn ? g_card_text : std::string()}};
  // The flag is tested as well because the restore can finish after the card was drawn, leaving
  // g_card_drawn still true.
  r["rect"] = g_card_drawn && g_is_restoring_session
                  ? json::array({g_card_rect[0], g_card_rect[1], g_card_rect[2], g_card_rect[3]})
                  : json(nullptr);
  return r;
}
