// Moving a row to an insertion slot with the row on screen kept on its
// media; the slot a drop on a row's half means; the search that filters rows.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

struct PlaylistItem;

// Slot k is the place before the row now at k; the row count is after the last.
// Nothing moves for a slot beside the row itself. `request_mutex` (may be
// null) is held while the rows and the current index change.
void MovePlaylistRowTo(int32_t from, int32_t to, std::mutex* request_mutex);
// The current index after moving `from` to `target` (an index).
int32_t CurrentAfterMove(int32_t current, int32_t from, int32_t target);
// The slot of a drop on a row: the row itself at or above its middle, else the next.
int32_t DropSlotOnRow(int32_t row, float mouse_y, float row_top, float row_bottom);
// A slot that would move nothing: beside the dragged row.
bool SlotMovesNothing(int32_t src, int32_t slot);

// A row is shown when the search is empty or, ASCII case folded, a part of
// its display name or its path.
bool PlaylistRowMatchesSearch(const std::string& search, const std::string& display_name, const std::string& path);
// The search text lower-cased (ASCII letters only), as rows are matched.
std::string PlaylistSearchQuery(const std::string& search);
// Whether the list shows a row: its name or path holds the lower-cased query
// (empty matches all) and its status passes the filter (0 all, 1 pending,
// 2 not approved, 3 approved).
bool PlaylistRowShown(const PlaylistItem& row, const std::string& query, int32_t filter);
// The header's title: the playlist file's name without folder and last
// extension (a leading dot stays), or "Untitled playlist".
std::string PlaylistTitleOf(const std::string& playlist_path);
