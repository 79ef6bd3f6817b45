/*
 * Decides at start-up what becomes of the last session, then runs the resume card until it is
 * reopened, dismissed or overtaken by other media. The start function finds the session in the
 * configuration or the autosave, keeps it in shared globals and picks the start mode. The card
 * pass reads those globals on each frame, so the start function must have run before it. Where the
 * session's rows are about to be replaced or reopened, a copy is set aside first as the previous
 * session.
 */
#include "app/shell/resume_offer.h"
#include "app/core/session_config_file.h"

#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/launch_args.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/session_config_file.h"
#include "app/compare/track_b_session.h"
#include "app/shell/update_restore.h"
#include "app/viewer/viewer_notices.h"
#include "playlist/playlist_manager.h"
#include "playlist/previous_session.h"
#include "playlist/recent_files.h"

using nlohmann::json;

namespace {

namespace fs = std::filesystem;

struct CardRect {
  bool drawn = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Marked as not drawn at the start of each card pass, so the status gives a rectangle only if the
// last pass drew the button.
CardRect g_reopen_rect;

// A missing or null playlist means no rows, and an array or object counts when it is not empty. A
// value of another type, such as a string, counts as rows. The contains test has to come first,
// because reading an absent key of a const json object is undefined.
bool HasRows(const json& session) {
  if (!session.is_object() || !session.contains("playlist")) return false;
  const json& p = session["playlist"];
  if (p.is_null()) return false;
  if (p.is_array() || p.is_object()) return !p.empty();
  return true;
}

// Gives null for a file that cannot be opened or parsed. The parse error is caught here, so a
// damaged autosave does not stop the start.
json ReadJsonFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return json();
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return json::parse(text.str());
  } catch (const std::exception&) {
    LogMsg("[Session] " + path + " is not valid JSON: it is not offered");
    return json();
  }
}

// Seconds since the system clock's epoch, or 0 when the time cannot be read, which LastSessionFrom
// takes as unknown.
std::int64_t FileSavedAt(const std::string& path) {
  std::error_code ec;
  const auto t = fs::last_write_time(path, ec);
  if (ec) return 0;
  // The file clock may count from another epoch, so the file's age is carried over to the system
  // clock: a file written 60 seconds ago becomes the system time now less 60, cut to whole
  // seconds.
  const auto sys = std::chrono::time_point_cast<std::chrono::seconds>(
      t - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  return sys.time_since_epoch().count();
}

}  // namespace

// A configuration session with rows wins without any comparison of age. The autosave is used only
// when its playlist is a non-empty array.
json LastSessionFrom(const json& config, const json& autosave, std::int64_t saved_at) {
  if (config.is_object() && config.contains("last_session") && HasRows(config["last_session"]))
    return config["last_session"];
  if (!autosave.is_object() || !autosave.contains("playlist") || !autosave["playlist"].is_array() ||
      autosave["playlist"].empty())
    return json();
  json s = json::object();
  s["playlist"] = autosave["playlist"];
  // The autosave calls the row `current_idx` and a session calls it `current_index`. A value that
  // is not an integer is left out.
  if (autosave.contains("current_idx") && autosave["current_idx"].is_number_integer())
    s["current_index"] = autosave["current_idx"];
  if (autosave.contains("clip_annotations")) s["clip_annotations"] = autosave["clip_annotations"];
  if (saved_at > 0) s["saved_at"] = saved_at;
  return s;
}

StartMode OfferLastSessionAtStart(const std::vector<std::string>& launch_files, bool singleshot_child,
                                  int startup_behavior) {
  // A single-shot child returns before anything is read, so it neither offers the last session nor
  // sets it aside.
  if (singleshot_child) return launch_files.empty() ? StartMode::Nothing : StartMode::LaunchFiles;
  std::string profile;
  // If the user data folder cannot be found, the start goes on as though there were no last
  // session.
  try {
    profile = GetUserDataDir();
  } catch (const std::exception&) {
    return launch_files.empty() ? StartMode::Nothing : StartMode::LaunchFiles;
  }
  const std::string autosave_path = g_playlist.AutoSavePath();
  const json& config = SessionConfigAtStart();
  json autosave;
  std::error_code ec;
  if (!autosave_path.empty() && fs::is_regular_file(autosave_path, ec)) autosave = ReadJsonFile(autosave_path);
  g_last_session_json = LastSessionFrom(config, autosave, FileSavedAt(autosave_path));
  const bool content = HasRows(g_last_session_json);
  // The update marker is asked about only when there are rows to bring back.
  const bool reopened = content && ReopenedByUpdate();
  const StartMode mode = DecideStartMode(!launch_files.empty(), content, reopened, startup_behavior);
  if (mode == StartMode::LaunchFiles && content) {
    // The new playlist replaces the last one: it is kept as the previous
    // session first, unless this launch opens that very file.
    std::error_code cwd_ec;
    const std::string here = fs::current_path(cwd_ec).string();
    // Both paths go through LaunchPathKey before they are compared, and the launch files are first
    // made absolute against the working directory, so a relative name can match too.
    const std::string previous = LaunchPathKey(PreviousSessionPath(), false);
    for (const std::string& f : AbsoluteLaunchFiles(launch_files, here)) {
      if (LaunchPathKey(f, false) == previous) {
        LogMsg("[Session] this launch opens " + f + " itself: it is left as it is, and the last session is not set aside");
        return mode;
      }
    }
    SetLastSessionAside(g_last_session_json, static_cast<std::int32_t>(launch_files.size()));
    return mode;
  }
  if (mode == StartMode::RestoreAtOnce) {
    BeginImmediateRestore();
    return mode;
  }
  if (content && mode == StartMode::Nothing) {
    LogMsg("[Session] the start-up choice is to start empty: the last session is not offered");
    return mode;
  }
  if (mode != StartMode::OfferCard) return mode;
  // The card goes up only if its text says it has something to show. The mode returned is still
  // OfferCard when it does not.
  g_resume_card_text = ResumeCardFor(g_last_session_json, ResumeClosedWhen(), false);
  g_resume_card_up = g_resume_card_text.show;
  g_last_session_offered = g_resume_card_text.show;
  if (g_resume_card_up)
    LogMsg("[Session] the last session is offered: " + g_resume_card_text.title + " - " + g_resume_card_text.detail);
  return mode;
}

// Hands the choice back to the caller: a row and playhead after a reopen, or the path of a recent
// playlist, which is not opened here. An untouched result means there is nothing to do.
ResumeCardPass DrawResumeCardPass(bool drop_in_progress) {
  ResumeCardPass out;
  g_reopen_rect.drawn = false;
  if (!g_resume_card_up) return out;
  if (!g_playlist.empty() || drop_in_progress || g_is_restoring_session) {
    // Media arrived another way: the card does not come back in this run.
    g_resume_card_up = false;
    SetOfferedSessionAsideOnRows();
    return out;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot is the card's top centre, placed 70 pixels below the middle of the viewport. In a
  // viewport 1080 high that starts at 0, the card begins at y = 610.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f + 70.0f),
                          ImGuiCond_Always, ImVec2(0.5f, 0.0f));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize;
  bool reopen = false;
  bool over_card = false;
  if (ImGui::Begin("Resume##ResumeCard", nullptr, flags)) {
    // Kept for the click test at the end, which must not dismiss the card when the click landed on
    // it.
    over_card = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
    ImGui::TextUnformatted(g_resume_card_text.title.c_str());
    ImGui::TextDisabled("%s", g_resume_card_text.detail.c_str());
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    reopen = ImGui::Button("Reopen", ImVec2(140.0f, 0.0f));
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    g_reopen_rect = {true, a.x, a.y, b.x, b.y};
    if (!g_recent_playlists.empty()) {
      ImGui::Dummy(ImVec2(0.0f, 4.0f));
      ImGui::TextDisabled("Recent playlists");
      size_t shown = 0;
      for (const std::string& entry : g_recent_playlists) {
        // The count is compared before it is raised, so 0, 1 and 2 pass and a fourth entry ends
        // the loop. Inside the body it is 1 to 3, which keeps the ids apart when two playlists
        // have the same file name.
        if (shown++ == 3) break;
        const bool previous = LaunchPathKey(entry, false) == LaunchPathKey(PreviousSessionPath(), false);
        const size_t slash = entry.find_last_of('/');
        const std::string label = previous ? "Previous session" : slash == std::string::npos ? entry : entry.substr(slash + 1);
        if (ImGui::Selectable((label + "##recent" + std::to_string(shown)).c_str())) out.open_path = entry;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", entry.c_str());
      }
    }
  }
  ImGui::End();
  const ImGuiIO& io = ImGui::GetIO();
  // Enter acts as the Reopen button, but not while a text field has the keyboard or a popup is
  // open, as the key belongs to them then.
  if (!io.WantTextInput && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId) &&
      (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false)))
    reopen = true;
  if (reopen) {
    // The next save replaces the kept session with what comes back; a row
    // that does not read fully must not take its notes with it.
    SetLastSessionAside(g_last_session_json, 0);
    const ResumedRow r = ResumeLastSessionRows(GetUserDataDir() + "/session_config.json");
    // Track B comes back with the rows it was compared against.
    ArmTrackBRestore(nlohmann::json{{"last_session", g_last_session_json}});
    if (!r.unread.empty()) {
      // Only the first file is named: three unread rows starting with "/shots/a.mov" give "3
      // shots" and "(a.mov, ...)", a single one gives "1 shot" and "(a.mov)".
      const std::size_t slash = r.unread.front().find_last_of('/');
      const std::string first = slash == std::string::npos ? r.unread.front() : r.unread.front().substr(slash + 1);
      PostViewerNotice(std::to_string(r.unread.size()) + (r.unread.size() == 1 ? " shot" : " shots") +
                       " of the last session came back without its saved review state (" + first +
                       (r.unread.size() > 1 ? ", ..." : "") + "): the whole session is kept in " +
                       PreviousSessionPath());
    }
    out.row = r.row;
    out.playhead = r.playhead;
    LogMsg("[Session] the last session is reopened: " + std::to_string(g_playlist.size()) + " row(s)");
    return out;
  }
  // The card comes down at once, without waiting for the chosen playlist to fill the rows.
  if (!out.open_path.empty()) {
    g_resume_card_up = false;
    return out;
  }
  // A click away from the card takes it down; a click the window could not
  // place (no known pointer yet) does not.
  if (!over_card && ImGui::IsMousePosValid() &&
      (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right))) {
    g_resume_card_up = false;
    LogMsg("[Session] the resume card was dismissed by a click at " + std::to_string(int(io.MousePos.x)) + ", " +
           std::to_string(int(io.MousePos.y)));
  }
  return out;
}

json ResumeCardStatusJson() {
  json r = {{"up", g_resume_card_up},
            {"offered", g_last_session_offered},
            {"title", g_resume_card_text.title},
            {"detail", g_resume_card_text.detail}};
  // Null stands for a button that is not on screen, so a reader cannot mistake old coordinates for
  // a place to click.
  r["reopen_rect"] = g_reopen_rect.drawn ? json::array({g_reopen_rect.x0, g_reopen_rect.y0, g_reopen_rect.x1,
                                                        g_reopen_rect.y1})
                                         : json(nullptr);
  return r;
}
