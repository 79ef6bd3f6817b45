/*
 * Keeps the reviewer's pick as media paths and turns it into row indexes when needed. On a click,
 * PickPlaylistRow reads the pick as rows through CurrentPlaylistPick, lets PlaylistPickAfterClick
 * work out the new rows, turns those back into paths and hands them to StorePick. The path list,
 * the lookup set and the anchor path are globals that StorePick replaces together.
 * KeepPickOnTheShotFollowed runs first in reads and drags, so a change of the followed shot
 * reaches the pick before it is used.
 */
#include "playlist/playlist_pick.h"

#include <algorithm>
#include <mutex>

#include "playlist/playlist_manager.h"

std::vector<std::string> g_playlist_picked_paths;
std::unordered_set<std::string> g_playlist_picked_set;
std::string g_playlist_pick_anchor_path;

namespace {

std::function<bool()>& FollowProbe() {
  static std::function<bool()> probe;
  return probe;
}

std::vector<std::string> RowPaths() {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  std::vector<std::string> out;
  for (const auto& r : g_playlist.rows_unlocked()) out.push_back(r.path);
  return out;
}

void StorePick(std::vector<std::string> paths, std::string anchor) {
  // The set is built before `paths` is moved from; the other way round it would be built from a
  // moved-from vector.
  g_playlist_picked_set = PickedPathSet(paths);
  g_playlist_picked_paths = std::move(paths);
  g_playlist_pick_anchor_path = std::move(anchor);
}

}  // namespace

std::unordered_set<std::string> PickedPathSet(const std::vector<std::string>& paths) {
  std::unordered_set<std::string> out;
  for (const auto& p : paths)
    if (!p.empty()) out.insert(p);
  return out;
}

// A plain click picks one row, Ctrl toggles it, Shift takes the shown rows between anchor and
// click, and Ctrl+Shift adds that range. With anchor 2, row 4 hidden and a Shift-click on 5, the
// pick is 2, 3, 5; the anchor stays at 2, so a Shift-click on 1 next gives 1, 2.
PlaylistPick PlaylistPickAfterClick(const PlaylistPick& pick_in, int clicked, const std::vector<bool>& shown, bool ctrl,
                                    bool shift, int current_row) {
  PlaylistPick p = pick_in;
  const int n = static_cast<int>(shown.size());
  auto visible = [&](int i) { return i >= 0 && i < n && shown[static_cast<size_t>(i)]; };
  // A first Ctrl- or Shift-click extends from the row on screen.
  if ((ctrl || shift) && p.rows.empty() && visible(current_row)) {
    p.rows = {current_row};
    p.anchor = current_row;
  }
  if (!visible(clicked)) return p;
  PlaylistPick out = p;
  out.rows.erase(std::remove_if(out.rows.begin(), out.rows.end(), [&](int i) { return i < 0 || i >= n; }),
                 out.rows.end());
  if (shift && p.anchor >= 0 && p.anchor < n) {
    if (!ctrl) out.rows.clear();
    for (int i = std::min(p.anchor, clicked); i <= std::max(p.anchor, clicked); ++i)
      if (shown[static_cast<size_t>(i)]) out.rows.push_back(i);
  } else if (ctrl) {
    auto it = std::find(out.rows.begin(), out.rows.end(), clicked);
    if (it != out.rows.end()) out.rows.erase(it);
    else out.rows.push_back(clicked);
    out.anchor = clicked;
  } else {
    out.rows = {clicked};
    out.anchor = clicked;
  }
  std::sort(out.rows.begin(), out.rows.end());
  out.rows.erase(std::unique(out.rows.begin(), out.rows.end()), out.rows.end());
  return out;
}

// Rows that share a picked path all come back as picked, and the anchor is the first row with its
// path. A picked path that has no row at the moment adds nothing here but stays stored.
PlaylistPick CurrentPlaylistPick() {
  KeepPickOnTheShotFollowed();
  const std::vector<std::string> paths = RowPaths();
  PlaylistPick p;
  for (size_t i = 0; i < paths.size(); ++i)
    if (!paths[i].empty() && g_playlist_picked_set.count(paths[i])) p.rows.push_back(static_cast<int>(i));
  if (!g_playlist_pick_anchor_path.empty())
    for (size_t i = 0; i < paths.size(); ++i)
      if (paths[i] == g_playlist_pick_anchor_path) {
        p.anchor = static_cast<int>(i);
        break;
      }
  return p;
}

void PickPlaylistRow(int clicked, const std::vector<bool>& shown, bool ctrl, bool shift) {
  const int cur = g_current_playlist_idx.load();
  const PlaylistPick before = CurrentPlaylistPick();
  const PlaylistPick after = PlaylistPickAfterClick(before, clicked, shown, ctrl, shift, cur);
  const std::vector<std::string> paths = RowPaths();
  const int count = static_cast<int>(paths.size());
  std::vector<std::string> list;
  for (int i : after.rows) {
    if (i < 0 || i >= count) continue;
    if (std::find(list.begin(), list.end(), paths[static_cast<size_t>(i)]) == list.end())
      list.push_back(paths[static_cast<size_t>(i)]);
  }
  // Since the pick is kept by path, unpicking row 2 while row 5 shows the same clip would leave
  // the path in the list through row 5, and row 2 would come back picked.
  const bool was = std::find(before.rows.begin(), before.rows.end(), clicked) != before.rows.end();
  const bool is = std::find(after.rows.begin(), after.rows.end(), clicked) != after.rows.end();
  if (was && !is && clicked >= 0 && clicked < count) {
    // Rows sharing the clip are unpicked together.
    const std::string& gone = paths[static_cast<size_t>(clicked)];
    list.erase(std::remove(list.begin(), list.end(), gone), list.end());
  }
  std::string anchor;
  if (after.anchor >= 0 && after.anchor < count) anchor = paths[static_cast<size_t>(after.anchor)];
  StorePick(std::move(list), std::move(anchor));
}

void PickDraggedPlaylistRow(int row) {
  if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return;
  KeepPickOnTheShotFollowed();
  std::string path;
  if (!g_playlist.GetItemPath(static_cast<size_t>(row), path)) return;
  if (g_playlist_picked_set.count(path)) return;  // the whole pick travels with the drag
  PickPlaylistRow(row, std::vector<bool>(g_playlist.size(), true), false, false);
}

void ClearPlaylistPick() { StorePick({}, std::string()); }

void SetPickFollowProbe(std::function<bool()> following) { FollowProbe() = std::move(following); }

void KeepPickOnTheShotFollowed() {
  static bool was_following = false;
  static int was_idx = -1;
  static uint64_t was_rows = 0;
  static std::string was_on_screen;
  const bool following = FollowProbe() ? FollowProbe()() : false;
  const uint64_t rows = g_playlist.rows_revision.load();
  const int idx = g_current_playlist_idx.load();
  // The revision was read before the lock is taken, so a change that slips in between differs from
  // the stored value and is handled on the next call.
  if (following == was_following && idx == was_idx && rows == was_rows) return;
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  const auto& all = g_playlist.rows_unlocked();
  if (idx >= 0 && static_cast<size_t>(idx) < all.size()) {
    const std::string& path = all[static_cast<size_t>(idx)].path;
    if (following && !path.empty()) {
      // While the same shot stays on screen during a follow, picks made by hand are left alone.
      // Starting to follow does not count as the same shot, so it picks the shot afresh.
      const bool same_shot = was_following && path == was_on_screen;
      const bool already = g_playlist_picked_paths.size() == 1 && g_playlist_picked_paths[0] == path &&
                           g_playlist_pick_anchor_path == path;
      if (!same_shot && !already) StorePick({path}, path);
    }
    was_on_screen = path;
  }
  was_following = following;
  was_idx = idx;
  was_rows = rows;
}
