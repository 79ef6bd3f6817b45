// The playlist drawn in the running player: the rows with their pick,
// Delete and Backspace (DrawPlaylistPanelBody, drawn inside the panel that
// holds the playlist), the "Delete shots?" question and the media-notes
// notice with its Undo (DrawPlaylistWindows, once per frame inside the
// main loop's interface pass).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "playlist/row_removal.h"
#include "playlist/row_text.h"

struct ImVec2;

// Installed once by the main loop before the first frame.
void InstallPlaylistWindowServices(PlaylistRowServices services);
const PlaylistRowServices& PlaylistWindowServices();

void DrawPlaylistPanelBody();
// A popup of the left panel is open: a row's menu or status popup, the
// list's menu or a header menu. The side panels' auto-hide keeps the panel
// out while it is, so a menu does not slide away under the pointer.
extern bool g_left_popup_open_cache;
// Once per frame after the panel's tabs were drawn.
void SettleLeftPopupOpen();
void DrawPlaylistWindows();
// The items of the menus that bring media in; the Add button's form leaves
// out Clear Playlist.
void DrawPlaylistAddMenuItems(bool add_button, bool essential = false);
// Opens each folder in the file manager, in order.
void OpenPlaylistFolders(const std::vector<std::string>& folders);
// The row menu of `row`, inside a popup the caller opened.
void DrawPlaylistRowMenuFor(int32_t row);
// The row a playlist drag carries now, or -1.
int32_t DraggedPlaylistRow();

// The row's three lines at `pos`; returns the name as drawn.
std::string DrawPlaylistRowText(const PlaylistRowTextModel& model, ImVec2 pos, float name_width, float fit_width,
                                float line_gap);

// Rows the filter lets through: one entry per row (filter 0 all, 1 pending,
// 2 not approved, 3 approved; status 0 pending, 1 approved, 2 not approved).
std::vector<bool> PlaylistRowsShown(const std::vector<int>& statuses, int filter);
// Rows whose notes, drawings or decided status would go with a clear while
// the review holds changes not yet saved or published (0 when it holds none).
int32_t RowsWithUnsavedWork(const std::vector<PlaylistItem>& rows, bool review_changed);
// "Clear Playlist" from the menus: asks first when rows hold unsaved work.
void ClearPlaylistOrAsk();
// The row's line: its number from 1 and its name (display name, else the
// file name of its path).
std::string PlaylistRowLine(int index, const std::string& display_name, const std::string& path);
