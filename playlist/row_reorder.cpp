/*
 * Works out where a dragged row lands and which rows a search or status filter shows. A drop
 * becomes a slot, the slot becomes a final index, and the current index is carried along so that
 * the same media stays current. The search and title functions work only on the values passed in.
 */
#include "playlist/row_reorder.h"

#include "playlist/playlist_manager.h"

// Rows between the two places shift by one to fill the gap: moving 1 to 3 turns current 2 into 1,
// and moving 3 to 1 turns current 2 into 3.
int32_t CurrentAfterMove(int32_t cur, int32_t from, int32_t target) {
  if (cur == from) return target;
  if (from < cur && cur <= target) return cur - 1;
  if (target <= cur && cur < from) return cur + 1;
  return cur;
}

void MovePlaylistRowTo(int32_t from, int32_t to, std::mutex* request_mutex) {
  const int32_t count = static_cast<int32_t>(g_playlist.size());
  if (from < 0 || to < 0 || from >= count || from == to || to > count || to == from + 1) return;
  std::unique_lock<std::mutex> lk;
  if (request_mutex) lk = std::unique_lock<std::mutex>(*request_mutex);
  // Taking the row out lowers the slots after it by one: row 1 to slot 4 lands at index 3, row 4
  // to slot 1 at index 1.
  const int32_t target = from < to ? to - 1 : to;
  g_playlist.MoveRow(static_cast<size_t>(from), static_cast<size_t>(target));
  g_current_playlist_idx.store(CurrentAfterMove(g_current_playlist_idx.load(), from, target));
}

int32_t DropSlotOnRow(int32_t row, float mouse_y, float row_top, float row_bottom) {
  return mouse_y <= (row_top + row_bottom) * 0.5f ? row : row + 1;
}

bool SlotMovesNothing(int32_t src, int32_t slot) { return slot == src || slot == src + 1; }

namespace {
std::string Folded(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
}  // namespace

bool PlaylistRowMatchesSearch(const std::string& search, const std::string& display_name, const std::string& path) {
  if (search.empty()) return true;
  const std::string s = Folded(search);
  return Folded(display_name).find(s) != std::string::npos || Folded(path).find(s) != std::string::npos;
}

std::string PlaylistTitleOf(const std::string& playlist_path) {
  const size_t slash = playlist_path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? playlist_path : playlist_path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "Untitled playlist" : name;
}

std::string PlaylistSearchQuery(const std::string& search) { return Folded(search); }

// Only the row's texts are folded here. The query must come from PlaylistSearchQuery, or a capital
// letter in it would never match.
bool PlaylistRowShown(const PlaylistItem& row, const std::string& query, int32_t filter) {
  if (filter >= 1 && filter <= 3) {
    // Indexed by filter, since the filter and status numbers differ: filter 3 takes status 1.
    // Filters outside 1 to 3 let each status pass.
    static const int32_t kFilterStatus[4] = {-1, 0, 2, 1};
    if (row.status != kFilterStatus[filter]) return false;
  }
  if (query.empty()) return true;
  // The name first: most searches are for shot names.
  return Folded(row.display_name).find(query) != std::string::npos || Folded(row.path).find(query) != std::string::npos;
}
