/*
 * Opens the playlist's native file dialogs and applies what the user picked. Each starter builds a
 * request and hands StartNativeDialog a callback, and that callback passes the picked paths to one
 * of the result steps, which can also be called directly. Some steps change g_playlist at once,
 * while the drop-like ones only fill the shared drop queues and raise g_dropped_files. An empty
 * list of paths means a cancel and leaves the playlist as it was.
 */
#include "playlist/playlist_dialogs.h"

#include <algorithm>

#include "app/core/log.h"
#include "playlist/add_media.h"
#include "playlist/drops.h"
#include "playlist/playlist_manager.h"
#include "playlist/recent_files.h"

// Patterns are separated by spaces within one entry. This list serves Open File, Add Media and
// Open & Play; the main menu uses the shorter one, which lacks formats such as *.wmv and *.swf. A
// new format has to be added to both to show up everywhere.
std::vector<NativeDialogFilter> MediaFiltersLong() {
  return {{"Media Files",
           "*.png *.jpg *.jpeg *.exr *.kvfx *.dpx *.r3d *.braw *.ari *.tiff *.tif *.mp4 *.mov *.avi *.mkv *.webm "
           "*.mpg *.mpeg *.wmv *.flv *.ts *.m4v *.mxf *.vob *.3gp *.ogv *.swf"},
          {"All Files", "*"}};
}

std::vector<NativeDialogFilter> MediaFiltersShort() {
  return {{"Media Files",
           "*.mp4 *.mov *.avi *.mkv *.webm *.mxf *.exr *.kvfx *.dpx *.r3d *.braw *.ari *.jpg *.png *.jpeg *.tif *.tiff"},
          {"All Files", "*"}};
}

std::vector<NativeDialogFilter> PlaylistFileFilters() { return {{"Vestrel Playlist", "*.vpl"}}; }

// Wider than the save filter: other list formats can be imported, while the save dialogs offer
// just "*.vpl".
std::vector<NativeDialogFilter> PlaylistImportFilters() {
  return {{"Playlists", "*.vpl *.otio *.csv *.json *.edl"}, {"All Files", "*"}};
}

// For example "cut" becomes "cut.vpl" and "cut.vpl" stays as it is.
std::string WithPlaylistExtension(const std::string& path) {
  return path.find(".vpl") == std::string::npos ? path + ".vpl" : path;
}

namespace {

NativeDialogRequest Request(const std::string& name, NativeDialogKind kind, bool several,
                            std::vector<NativeDialogFilter> filters) {
  NativeDialogRequest r;
  r.name = name;
  r.kind = kind;
  r.several = several;
  r.filters = std::move(filters);
  return r;
}

}  // namespace

// Clears first and adds afterwards, so the first pick becomes row 0, the row then loaded. The
// caller's own clear_playlist is preferred when set, and without load_row the rows are added but
// none is shown.
void OpenFilesReplacing(const std::vector<std::string>& paths, const PlaylistRowServices& s) {
  if (paths.empty()) return;  // a cancel leaves the playlist as it was
  if (s.clear_playlist) s.clear_playlist();
  else g_playlist.clear();
  for (const std::string& p : paths) {
    AddRecentMedia(p);
    AddToPlaylist(p);
  }
  if (g_playlist.size() > 0 && s.load_row) s.load_row(0);
}

// Appends the picks and leaves the row on screen alone. The old size is taken before adding
// because it is the index of the first new row: with 3 rows and current -1, row 3 is loaded. An
// index past the end, such as 5 of 3 rows, also counts as nothing shown.
void AddPickedMedia(const std::vector<std::string>& paths, const PlaylistRowServices& services) {
  const int32_t current = g_current_playlist_idx.load();
  const size_t before = g_playlist.size();
  // With no row on screen the first shot added is shown, as a drop into an
  // empty playlist is: otherwise the viewer waits for a row nobody picks.
  const bool none_shown = current < 0 || static_cast<size_t>(current) >= before;
  for (const std::string& p : paths) {
    AddRecentMedia(p);
    g_playlist.AddToPlaylist(p, std::string(), true);
  }
  // Called once for the whole batch, after the last add and before a row is loaded.
  g_playlist.FlushMatrixIngests();
  // The size is compared again because the adds may have brought no new row, and then `before`
  // would be no valid index.
  if (none_shown && g_playlist.size() > before && services.load_row) services.load_row(static_cast<int32_t>(before));
}

// Goes through the same handler as a drop on the window. The pointer refers into `paths`, so it is
// valid only while this call runs.
void AddPickedFolder(const std::vector<std::string>& paths) {
  if (paths.empty() || paths.front().empty()) return;
  const char* one[] = {paths.front().c_str()};
  drop_callback(nullptr, 1, one);
}

// Adds no rows itself. Whether the playlist was empty is noted before anything is queued, and the
// flag is raised last, once the queue is filled.
void DropPickedFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  g_was_empty_at_drop = g_playlist.size() == 0;
  for (const std::string& p : paths) g_dropped_paths_to_add.push_back(p);
  g_dropped_files = true;
}

// Works like DropPickedFiles but takes the first path alone and puts it in the queue for
// playlists, not the one for media.
void ImportPickedPlaylist(const std::vector<std::string>& paths) {
  if (paths.empty() || paths.front().empty()) return;
  AddRecentPlaylist(paths.front());
  g_was_empty_at_drop = g_playlist.size() == 0;
  g_dropped_playlists_to_add.push_back(paths.front());
  g_dropped_files = true;
}

// The extension is added first, so the recent list and the saved file carry the same name.
bool SavePickedPlaylistPath(const std::vector<std::string>& paths) {
  if (paths.empty() || paths.front().empty()) return false;
  const std::string path = WithPlaylistExtension(paths.front());
  AddRecentPlaylist(path);
  return g_playlist.SaveAs(path);
}

// The services are captured by copy, because the callback can run after the caller's object is
// gone.
void StartOpenFileDialog(const PlaylistRowServices& services) {
  StartNativeDialog(Request("Open File or Sequence", NativeDialogKind::Open, true, MediaFiltersLong()),
                    [services](std::vector<std::string> paths) { OpenFilesReplacing(paths, services); });
}

void StartAddMediaDialog(const PlaylistRowServices& services) {
  StartNativeDialog(Request("Select media", NativeDialogKind::Open, true, MediaFiltersLong()),
                    [services](std::vector<std::string> paths) { AddPickedMedia(paths, services); });
}

void StartAddFolderDialog() {
  StartNativeDialog(Request("Select Folder to Add", NativeDialogKind::Folder, false, {}),
                    [](std::vector<std::string> paths) { AddPickedFolder(paths); });
}

void ImportShotListDialog() {
  StartNativeDialog(Request("Import Playlist", NativeDialogKind::Open, false, PlaylistImportFilters()),
                    [](std::vector<std::string> paths) { ImportPickedPlaylist(paths); });
}

namespace {
// May be empty, in which case files opened from the menu do not play. It is asked when files were
// picked, not when the dialog opens, so a setting changed in between counts.
std::function<bool()> g_opened_files_play;
}  // namespace

void SetOpenedFilesPlayRule(std::function<bool()> plays) { g_opened_files_play = std::move(plays); }

// Has the same title as StartOpenFileDialog but another result: the picks are queued like dropped
// files and the playlist is not cleared here. A cancel leaves g_drop_plays_when_shown untouched.
void OpenFileOrSequenceFromMenu() {
  StartNativeDialog(Request("Open File or Sequence", NativeDialogKind::Open, true, MediaFiltersShort()),
                    [](std::vector<std::string> paths) {
                      // One rule with files opened from the desktop.
                      if (!paths.empty()) g_drop_plays_when_shown = g_opened_files_play && g_opened_files_play();
                      DropPickedFiles(paths);
                    });
}

void OpenFolderFromMenu() {
  // The folder goes in as one dropped path, as if dragged onto the window.
  StartNativeDialog(Request("Open Folder", NativeDialogKind::Folder, false, {}),
                    [](std::vector<std::string> paths) { AddPickedFolder(paths); });
}

void SavePlaylistAsDialog() {
  StartNativeDialog(Request("Save Playlist As", NativeDialogKind::Save, false, PlaylistFileFilters()),
                    [](std::vector<std::string> paths) { SavePickedPlaylistPath(paths); });
}

bool RunOpenAndPlayDialog(const PlaylistRowServices& services) {
  return StartNativeDialog(Request("Select media", NativeDialogKind::Open, false, MediaFiltersLong()),
                           [services](std::vector<std::string> paths) { OpenAndPlayChosenFile(paths, services); });
}

// Slashes are unified before the path is remembered and looked up, so "C:\a\b.mov" is handled in
// both places as "C:/a/b.mov". A negative row is not loaded.
void OpenAndPlayChosenFile(const std::vector<std::string>& paths, const PlaylistRowServices& services) {
  if (paths.empty() || paths.front().empty()) return;  // cancelled
  std::string path = paths.front();
  std::replace(path.begin(), path.end(), '\\', '/');
  AddRecentMedia(path);
  const int32_t row = EnsurePlaylistIndexForPath(path);
  if (row >= 0 && services.load_row) services.load_row(row);
  EnsureUnprobedItemIsProbed(row);
}

// The direct route writes to the known file with SaveToJson and is finished before this returns.
// The dialog route goes through SavePickedPlaylistPath, which also makes the chosen file the
// current one. On both, `after` runs before `done`.
void SavePlaylistNowOrChoose(std::function<void()> after, bool always_ask, std::function<void(bool ok)> done) {
  if (!always_ask && !g_current_playlist_path.empty()) {
    const bool ok = g_playlist.SaveToJson(g_current_playlist_path);
    if (after) after();
    if (done) done(ok);
    return;
  }
  const bool started =
      StartNativeDialog(Request("Save Playlist", NativeDialogKind::Save, false, PlaylistFileFilters()),
                        [after, done](std::vector<std::string> paths) {
                          // A cancel is no save attempt, so `after` is skipped and only `done`
                          // hears of it.
                          if (paths.empty() || paths.front().empty()) {
                            if (done) done(false);
                            return;
                          }
                          const bool ok = SavePickedPlaylistPath(paths);
                          if (after) after();
                          if (done) done(ok);
                        });
  // Tells a waiting caller that nothing was saved when no dialog came up.
  if (!started && done) done(false);
}

// Covers only the three actions that need a dialog; the playlist import has its own entry in
// ImportShotListDialog.
void RunPlaylistImport(const PlaylistRowServices& services, PlaylistRowAction action) {
  switch (action) {
    case PlaylistRowAction::OpenFileOrSequence: StartOpenFileDialog(services); break;
    case PlaylistRowAction::AddMedia: StartAddMediaDialog(services); break;
    case PlaylistRowAction::AddFolder: StartAddFolderDialog(); break;
    default: break;
  }
}
