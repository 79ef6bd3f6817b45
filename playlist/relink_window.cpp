/*
 * Shows the missing shots and turns the user's choices into relink searches.
 * DrawRelinkMissingMedia is meant to run every frame: it opens the window for newly missing media,
 * applies a finished job, builds a model, and passes it to DrawRelinkMediaWindow, which draws it
 * and returns what was pressed. Status, window state and the running job live in g_relink_ui, and
 * a job present there means a search is under way.
 */
#include "playlist/relink_window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/core/log.h"
#include "media/redraw.h"
#include "playlist/playlist_file.h"

RelinkMediaUi g_relink_ui;

namespace {

// Empty until SetRelinkFolderChooser is called; until then the window does not offer the folder
// button.
RelinkFolderChooser& FolderChooser() {
  static RelinkFolderChooser chooser;
  return chooser;
}

std::string Lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// Gives the leading folders that all paths share: /a/show/sh1/x.mov and /a/show/sh2/y.mov give
// /a/show. With Windows paths, ASCII case is ignored and the first path's spelling is kept.
std::string CommonPathFolder(const std::vector<std::string>& paths, bool windows_paths) {
  if (paths.empty()) return std::string();
  std::vector<std::string> common = path_mapping_detail::Components(paths[0], windows_paths);
  // The file name is dropped, so a single path gives its own folder.
  if (!common.empty()) common.pop_back();
  for (size_t i = 1; i < paths.size(); ++i) {
    std::vector<std::string> c = path_mapping_detail::Components(paths[i], windows_paths);
    if (!c.empty()) c.pop_back();
    size_t k = 0;
    while (k < common.size() && k < c.size() &&
           (windows_paths ? Lowered(common[k]) == Lowered(c[k]) : common[k] == c[k]))
      ++k;
    common.resize(k);
  }
  if (common.empty()) return std::string();
  // A bare root or drive such as "C:" counts as nothing in common.
  if (common.size() == 1 && (common[0].empty() || common[0].back() == ':')) return std::string();
  std::string out;
  for (size_t i = 0; i < common.size(); ++i) out += (i ? "/" : "") + common[i];
  const std::string& first = paths[0];
  // A network path starts with two separators; this puts back the second one, which joining the
  // parts leaves out.
  if (windows_paths && first.size() >= 2 && (first[0] == '/' || first[0] == '\\') && (first[1] == '/' || first[1] == '\\'))
    out = "/" + out;
  return out;
}

// missing_count is the number at the start of the search: 2 changed of 3 reads "2 of 3 shots
// relinked."
std::string RelinkOutcomeText(size_t changed, int32_t missing_count) {
  if (changed > 0)
    return std::to_string(changed) + " of " + std::to_string(missing_count) + (missing_count == 1 ? " shot" : " shots") +
           " relinked.";
  if (missing_count == 1) return "No file found for the missing shot.";
  return "No file found for the " + std::to_string(missing_count) + " missing shots.";
}

std::string RelinkIntroText(size_t shots) {
  if (shots == 0) return "Every shot of this playlist is found.";
  return (shots == 1 ? std::string("1 shot of this playlist was") : std::to_string(shots) + " shots of this playlist were") +
         " not found on this machine. Their notes and drawings are kept: they come back as soon as a shot is "
         "relinked, and a save writes them as they are.";
}

std::vector<RelinkMissingShot> RelinkMissingShots() {
  std::vector<RelinkMissingShot> shots;
  // Held across MissingRows and the row lookups, so that each index still names the row it was
  // listed for.
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  const auto& rows = g_playlist.rows_unlocked();
  for (const auto& [index, path] : g_playlist.MissingRows()) {
    RelinkMissingShot s;
    s.path = path;
    if (index != kRelinkNoRow && index < rows.size()) {
      const PlaylistItem& r = rows[static_cast<size_t>(index)];
      s.name = NoteCardShotName(r.display_name, r.x_tracking.shot_name);
      // Text in the edit buffer goes before the stored notes, so the tally counts what is in the
      // editor.
      const std::string text = r.notes_edit_buffer[0] ? std::string(r.notes_edit_buffer.data()) : r.notes;
      s.tally = MediaNoteTally(text, r.annotations);
    } else {
      const size_t slash = path.find_last_of('/');
      std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      const size_t dot = name.find_last_of('.');
      // The extension is cut, so sh010.mov becomes sh010, while a name whose only dot comes first
      // stays whole.
      if (dot != std::string::npos && dot > 0) name.resize(dot);
      s.name = NoteCardShotName(name, std::string());
      s.tally = g_playlist.KeptNoteTally(PlaylistManager::MediaKeyOf(path));
      s.not_in_playlist = true;
    }
    shots.push_back(std::move(s));
  }
  return shots;
}

// Clearing prefilled makes the next draw fill the "Replace" field from the shots missing by then;
// the "With" field keeps its text.
void OpenRelinkWindow() {
  g_relink_ui.state.open = true;
  g_relink_ui.state.prefilled = false;
}

void SetRelinkFolderChooser(RelinkFolderChooser chooser) { FolderChooser() = std::move(chooser); }

// Draws from the model and changes only the window state. Searches are requested through the
// result, and the caller starts them.
RelinkMediaOut DrawRelinkMediaWindow(const RelinkMediaModel& m, RelinkMediaState& state) {
  RelinkMediaOut out;
  if (!state.open) return out;
  if (!state.prefilled) {
    std::vector<std::string> paths;
    for (const auto& s : m.shots) paths.push_back(s.path);
    // The cut bounds the copy below. The buffer must be larger than 1023 bytes, so that the
    // zeroing leaves an end mark after the longest text.
    const std::string common = CommonPathFolder(paths, m.windows_paths).substr(0, 1023);
    std::memset(state.from_input.data(), 0, state.from_input.size());
    std::memcpy(state.from_input.data(), common.data(), common.size());
    state.prefilled = true;
  }
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin("Relink missing media", &state.open, flags)) {
    out.visible = true;
    // A scale of zero or less counts as 1; a scale of 1.5 gives a width of 930.
    const float w = std::round(620.0f * (m.ui_scale > 0.0f ? m.ui_scale : 1.0f));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
    ImGui::TextUnformatted(RelinkIntroText(m.shots.size()).c_str());
    ImGui::PopTextWrapPos();
    if (!m.shots.empty()) {
      const float line = ImGui::GetTextLineHeightWithSpacing();
      // Each shot takes two lines, name and path. The list grows up to six shots, or twelve lines,
      // and scrolls beyond that.
      const float h = 2 * line * static_cast<float>(std::min<size_t>(m.shots.size(), 6)) +
                      2 * ImGui::GetStyle().WindowPadding.y;
      ImGui::BeginChild("##RelinkShots", ImVec2(w, h), true);
      for (size_t i = 0; i < m.shots.size(); ++i) {
        const RelinkMissingShot& s = m.shots[i];
        ImGui::PushID(static_cast<int>(i));
        ImGui::TextUnformatted(s.name.c_str());
        if (s.tally.notes + s.tally.drawings > 0) {
          ImGui::SameLine();
          ImGui::TextDisabled("%s kept", MediaNotesCountText(s.tally).c_str());
        }
        if (s.not_in_playlist) {
          ImGui::SameLine();
          ImGui::TextDisabled("(not in the playlist)");
        }
        // The path goes through "%s" because a percent sign in it would otherwise be read as a
        // format.
        ImGui::TextDisabled("%s", s.path.c_str());
        ImGui::PopID();
      }
      ImGui::EndChild();
      // Both ways to start a search are disabled while one runs, so a button press cannot replace
      // the job whose result is awaited.
      ImGui::BeginDisabled(m.searching);
      if (m.can_choose_folder) {
        if (ImGui::Button("Choose Folder...")) out.choose_folder = true;
        ImGui::SameLine();
        ImGui::TextDisabled("Each file by its name, or a frame of its sequence, in the folder and below.");
        ImGui::Separator();
      }
      ImGui::TextUnformatted("Replace the start of the path for every shot:");
      // Both fields take the width left beside the longer label, "Replace", so they line up.
      const float field = w - ImGui::CalcTextSize("Replace").x - ImGui::GetStyle().ItemInnerSpacing.x;
      ImGui::SetNextItemWidth(field);
      ImGui::InputText("Replace", state.from_input.data(), state.from_input.size());
      ImGui::SetNextItemWidth(field);
      ImGui::InputText("With", state.to_input.data(), state.to_input.size());
      // A press with either field empty does nothing.
      if (ImGui::Button("Replace for All Shots") && state.from_input[0] && state.to_input[0]) {
        out.replace = true;
        out.replace_from = state.from_input.data();
        out.replace_with = state.to_input.data();
      }
      ImGui::EndDisabled();
      if (m.searching) ImGui::TextDisabled("Searching...");
    }
    if (!m.status.empty()) ImGui::TextUnformatted(m.status.c_str());
    ImGui::Separator();
    if (ImGui::Button("Close")) state.open = false;
  }
  // Dear ImGui needs End after every Begin, even when Begin returned false.
  ImGui::End();
  return out;
}

// Jobs are taken up before the test for an open window, so a search finished after the window was
// closed is still applied.
void DrawRelinkMissingMedia(const std::function<void(int32_t row)>& load_row) {
  RelinkMediaUi& ui = g_relink_ui;
  // Several files marked missing between two frames open the window once.
  if (g_playlist.missing_media_epoch != ui.seen_missing_media_epoch) {
    ui.seen_missing_media_epoch = g_playlist.missing_media_epoch;
    OpenRelinkWindow();
    ui.status.clear();
  }
  if (ui.job && ui.job->done.load()) {
    // The old paths are saved first because ApplyRelink overwrites them, and the hook below needs
    // each row's former path.
    std::vector<std::string> before;
    for (const auto& r : g_playlist.GetItemsCopy()) before.push_back(r.path);
    std::shared_ptr<RelinkJob> job = std::move(ui.job);
    ui.job.reset();
    const std::vector<int32_t> changed = g_playlist.ApplyRelink(job->found);
    for (int32_t n : changed) {
      // -1 stands for kept notes without a row, which have no thumbnail or picture to renew.
      if (n < 0 || static_cast<size_t>(n) >= before.size()) continue;
      std::string path;
      if (g_playlist.GetItemPath(static_cast<size_t>(n), path)) RequestPlaylistThumbnail(n, path);
      PlaylistItem row;
      if (MatrixRelinkHook() && g_playlist.GetItemCopy(static_cast<size_t>(n), row))
        MatrixRelinkHook()(before[size_t(n)], row);
      // The row on screen still shows its old media, so it is loaded again from the new path.
      if (n == g_current_playlist_idx.load() && load_row) load_row(n);
    }
    // Kept notes relinked without a row count as a change here too.
    if (!changed.empty()) g_review_dirty = true;
    ui.status = RelinkOutcomeText(changed.size(), job->missing_count);
    LogMsg("[Relink] " + ui.status);
  }
  if (ui.job && !ui.job->done.load()) RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);  // keep drawing while it searches
  if (!ui.state.open) return;
  RelinkMediaModel m;
  m.shots = RelinkMissingShots();
  m.searching = ui.job != nullptr;
  m.can_choose_folder = static_cast<bool>(FolderChooser());
  m.status = ui.status;
  const RelinkMediaOut out = DrawRelinkMediaWindow(m, ui.state);
  if (out.choose_folder && FolderChooser()) {
    // The callback captures nothing and goes through g_relink_ui, so it stays valid when the
    // chooser answers in a later frame.
    FolderChooser()("Relink missing media", [](const std::string& folder) {
      // "/shots/" with a line feed becomes "/shots". An answer that ends up empty starts no search
      // and leaves the status as it was.
      std::string f = folder;
      while (!f.empty() && (f.back() == '\n' || f.back() == '/')) f.pop_back();
      if (f.empty()) return;
      g_relink_ui.status.clear();
      // The folder is captured by value for the worker thread, and the walk gathers at most 200000
      // files.
      g_relink_ui.job = StartRelinkSearch(
          [f](const RelinkMissing& missing) { return FindMissingMediaInFolder(missing, f, 200000); });
    });
  }
  if (out.replace) {
    ui.status.clear();
    // Copied into strings of their own, because the search outlives this frame's result.
    const std::string from = out.replace_from, to = out.replace_with;
    ui.job = StartRelinkSearch([from, to](const RelinkMissing& missing) {
      return FindMissingMediaByStart(missing, from, to);
    });
  }
}
