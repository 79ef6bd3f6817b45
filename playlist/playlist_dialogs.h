// The playlist's file dialogs: open a file or sequence, add media, add a
// folder, import a playlist, save and save as; each a named dialog of
// StartNativeDialog whose result changes the playlist on the UI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/core/native_dialog.h"
#include "playlist/row_menu.h"
#include "playlist/row_removal.h"

// The filter lists of the dialogs.
std::vector<NativeDialogFilter> MediaFiltersLong();
std::vector<NativeDialogFilter> MediaFiltersShort();
std::vector<NativeDialogFilter> PlaylistFileFilters();
std::vector<NativeDialogFilter> PlaylistImportFilters();

// A save path without ".vpl" anywhere in it gets ".vpl" appended.
std::string WithPlaylistExtension(const std::string& path);

// Actions 1 to 3 start their dialog; any other action starts nothing.
void RunPlaylistImport(const PlaylistRowServices& services, PlaylistRowAction action);
void StartOpenFileDialog(const PlaylistRowServices& services);
void StartAddMediaDialog(const PlaylistRowServices& services);
void StartAddFolderDialog();
void ImportShotListDialog();
// The main menu's "Open File or Sequence..." (the picks go the way of
// dropped files) and "Open Folder..." (the folder is dropped).
void OpenFileOrSequenceFromMenu();
// Whether files opened by hand play once shown (the player's "Start playback
// when a file is opened" setting); without it they open paused.
void SetOpenedFilesPlayRule(std::function<bool()> plays);
void OpenFolderFromMenu();
void SavePlaylistAsDialog();
// The header's "Open & Play": one media file picked in "Select media", then
// shown. False when the dialog could not start.
bool RunOpenAndPlayDialog(const PlaylistRowServices& services);
// Its result: the first path, backslashes made slashes, remembered as
// recent media, given a row (the one it has, else a new one) and shown.
void OpenAndPlayChosenFile(const std::vector<std::string>& paths, const PlaylistRowServices& services);
// Saves to the current playlist file at once unless `always_ask` or there is
// none; otherwise asks. `after` runs after an attempted save, `done` with
// its outcome (false for a cancelled or refused dialog).
void SavePlaylistNowOrChoose(std::function<void()> after, bool always_ask, std::function<void(bool ok)> done);

// The result steps, run on the UI thread with the picked paths.
void OpenFilesReplacing(const std::vector<std::string>& paths, const PlaylistRowServices& services);
void AddPickedMedia(const std::vector<std::string>& paths, const PlaylistRowServices& services);
void AddPickedFolder(const std::vector<std::string>& paths);
void DropPickedFiles(const std::vector<std::string>& paths);
void ImportPickedPlaylist(const std::vector<std::string>& paths);
// False when nothing was picked or the save failed.
bool SavePickedPlaylistPath(const std::vector<std::string>& paths);
