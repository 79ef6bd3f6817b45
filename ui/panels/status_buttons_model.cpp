#include "ui/panels/status_buttons_model.h"

#include <vector>

#include "playlist/playlist_manager.h"
#include "playlist/playlist_pick.h"
#include "playlist/playlist_words.h"
#include "playlist/row_status.h"
#include "ui/shell/interface_level.h"

namespace {
const char* const kButtonWords[3] = {"Not Approved", "Pending", "Approved"};
}

StatusButtonsModel StatusButtonsModelFor(const StatusButtonsFacts& f, bool show_summary) {
  StatusButtonsModel m;
  m.scale = f.scale;
  m.show_summary = show_summary;
  m.pending = f.pending;
  m.approved = f.approved;
  m.not_approved = f.not_approved;
  const bool many = f.picked > 1;
  m.enabled = many || f.current_row >= 0;
  // Several picked shots of mixed statuses show no button as theirs.
  m.current = many ? f.picked_status : f.current_status;
  for (int i = 0; i < 3; ++i) {
    m.labels[i] = kButtonWords[i];
    m.tooltips[i] = many ? "Set the " + std::to_string(f.picked) + " selected shots to " + kButtonWords[i] +
                               " (its key: the shot on screen only)"
                         : std::string("Set the shot on screen to ") + kButtonWords[i] +
                               " (its key also moves to the next shot)";
  }
  return m;
}

StatusButtonsModel StatusButtonsModelNow(bool show_summary) {
  StatusButtonsFacts f;
  f.scale = g_dpi_scale.load();
  const PlaylistStatusTally& t = PlaylistStatusCountsNow();
  f.pending = t.pending;
  f.approved = t.approved;
  f.not_approved = t.not_approved;
  const PlaylistPick pick = CurrentPlaylistPick();
  f.picked = static_cast<int32_t>(pick.rows.size());
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const int32_t cur = g_current_playlist_idx.load();
    if (cur >= 0 && static_cast<size_t>(cur) < g_playlist.size()) {
      f.current_row = cur;
      f.current_status = g_playlist[static_cast<size_t>(cur)].status;
    }
    for (size_t i = 0; i < pick.rows.size(); ++i) {
      const int r = pick.rows[i];
      if (r < 0 || static_cast<size_t>(r) >= g_playlist.size()) continue;
      const int32_t s = g_playlist[static_cast<size_t>(r)].status;
      if (i == 0) f.picked_status = s;
      else if (f.picked_status != s) f.picked_status = -1;
    }
  }
  return StatusButtonsModelFor(f, show_summary);
}

int32_t ApplyStatusButtons(const StatusButtonsOut& out) {
  if (out.clicked < 0) return 0;
  const PlaylistPick pick = CurrentPlaylistPick();
  std::vector<int32_t> rows;
  if (pick.rows.size() > 1) rows.assign(pick.rows.begin(), pick.rows.end());
  else if (g_current_playlist_idx.load() >= 0) rows.push_back(g_current_playlist_idx.load());
  return SetPlaylistRowsStatus(rows, out.clicked);
}
