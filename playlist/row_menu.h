// The playlist row's context menu as data: the rows it acts on, their
// folders, the model the controller builds and the items the view draws
// (labels, enabled state, separators), so every rule is testable without a
// window. The view and the controller live with the playlist window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "playlist/playlist_ui_last.h"

enum class PlaylistRowAction : int32_t {
  None = 0,
  OpenFileOrSequence = 1,
  AddMedia = 2,
  AddFolder = 3,
  ExportClip = 4,
  ExportPlaylist = 5,
  CompareAsB = 6,
  CompareSelection = 7,
  OpenFolders = 8,
  CopyPaths = 9,
  OpenTerminal = 10,
  SetPending = 11,
  SetApproved = 12,
  SetNotApproved = 13,
  DeleteShot = 14,
  DeleteClipNotes = 15,
  DeleteShots = 16,
  Clear = 17,
};

struct PlaylistRowMenuModel {
  bool has_media = false;
  bool can_compare_selection = false;
  std::string compare_selection_count;
  std::string compare_selection_tip;
  std::string delete_shortcut = "Delete";
  bool has_notes = false;
  int32_t row_count = 0;
  int32_t folder_count = 0;
  int32_t path_count = 0;
  int32_t picked_count = 0;  // rows picked now (the Compare Selection tip)
  // What this build can do: the export window and putting a row on track B.
  bool export_window = false;
  bool compare_as_b = false;
};

struct PlaylistRowMenuItem {
  bool separator = false;
  std::string label;
  std::string shortcut;
  bool enabled = true;
  PlaylistRowAction action = PlaylistRowAction::None;
  std::string tip;           // shown on hover, also when disabled
};

struct PlaylistRowMenuDrawn {
  std::string label;
  SessionUiRect rect;
};

struct PlaylistRowMenuOutput {
  PlaylistRowAction action = PlaylistRowAction::None;
  SessionUiRect compare_as_b;
  SessionUiRect compare_selection;
  SessionUiRect delete_notes;
  std::vector<PlaylistRowMenuDrawn> items;
};

// The rows the menu acts on: the clicked row alone when it is not picked,
// else the picked rows inside the playlist, ascending, without duplicates.
std::vector<int32_t> PlaylistRowMenuTargets(int32_t clicked, const std::vector<int32_t>& picked, size_t row_count);
// The text before a path's last "/" ("/" for a file at the root, nothing
// without a slash).
std::string PlaylistFolderOf(const std::string& path);
// Distinct non-empty folders of the paths, in order of first appearance.
std::vector<std::string> PlaylistFoldersOf(const std::vector<std::string>& paths);
// The clipboard text: the non-empty paths joined with line feeds.
std::string PlaylistPathsClipboardText(const std::vector<std::string>& paths);
// "3 shots", "1 shot".
std::string CompareSelectionCountText(int32_t shots);

// The items in order, with their labels and enabled state.
std::vector<PlaylistRowMenuItem> PlaylistRowMenuItems(const PlaylistRowMenuModel& m);

// The status a set-status action gives (0 pending, 1 approved, 2 not
// approved), -1 for any other action.
int32_t StatusOfRowAction(PlaylistRowAction action);

// Last-drawn record of the row menu, read by the "playlist_row_menu" status.
extern PlaylistRowMenuOutput g_playlist_row_menu_last;
extern int32_t g_playlist_row_menu_row;
extern int64_t g_playlist_row_menu_frame;
// {"row", "entries": [{"words", "rect"}]} when drawn within the last frame, else null.
nlohmann::json PlaylistRowMenuStatusJson(int64_t frame_now);

// The menu's "Send to step" entry, disabled without the Steps view.
extern const char* const kSendToStepClosedTip;

struct PlaylistItem;
struct MediaNotesTally;
// Whether the row or the kept notes of its clip hold anything to delete.
bool RowMenuHasNotes(const PlaylistItem& row);
// The row's work merged with its clip's kept notes, as the delete question counts it.
MediaNotesTally RowMenuNotesTally(const PlaylistItem& row);
