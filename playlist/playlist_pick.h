// The pick: the rows the reviewer has picked besides the row on screen, kept
// by media path so it survives rows moving, arriving and leaving. UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

struct PlaylistPick {
  std::vector<int> rows;  // ascending
  int anchor = -1;
  bool operator==(const PlaylistPick&) const = default;
};

extern std::vector<std::string> g_playlist_picked_paths;
extern std::unordered_set<std::string> g_playlist_picked_set;
extern std::string g_playlist_pick_anchor_path;

std::unordered_set<std::string> PickedPathSet(const std::vector<std::string>& paths);

// The pick after a click on `clicked` (pure): `shown` has one entry per row.
PlaylistPick PlaylistPickAfterClick(const PlaylistPick& pick, int clicked, const std::vector<bool>& shown, bool ctrl,
                                    bool shift, int current_row);

PlaylistPick CurrentPlaylistPick();
void PickPlaylistRow(int clicked, const std::vector<bool>& shown, bool ctrl, bool shift);
void PickDraggedPlaylistRow(int row);
void ClearPlaylistPick();

// Whether this seat follows a live session's driver; the session layer
// installs it (none: never following).
void SetPickFollowProbe(std::function<bool()> following);
void KeepPickOnTheShotFollowed();
