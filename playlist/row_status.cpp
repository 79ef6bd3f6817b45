/*
 * Sets the review status of rows and passes decisions to the session's hooks.
 * SetEssentialShotStatus first asks whether the decision goes to the host, and otherwise uses
 * SetPlaylistRowsStatus, which changes rows under the playlist lock and reports them once it is
 * released. With no hooks installed, the status is simply set here.
 */
#include "playlist/row_status.h"

#include "playlist/playlist_manager.h"
#include "review/review_notes.h"

namespace {
ReviewDecisionHooks& Hooks() {
  // Built on first use, so the hooks can be installed at any point of start-up.
  static ReviewDecisionHooks hooks;
  return hooks;
}
}  // namespace

void InstallReviewDecisionHooks(ReviewDecisionHooks hooks) { Hooks() = std::move(hooks); }

void ReviewDecisionByHost(int32_t row) {
  {
    // The decision is this seat's now: who decided it in a session before
    // no longer holds.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return;
    PlaylistItem& r = g_playlist[static_cast<size_t>(row)];
    r.decided_by_id.clear();
    r.decided_by_name.clear();
    r.decided_at = 0.0;
  }
  if (Hooks().by_host) Hooks().by_host(row);
}

bool GuestSendsDecision(int32_t row, int32_t status) {
  return Hooks().guest_sends ? Hooks().guest_sends(row, status) : false;
}

int32_t SetPlaylistRowsStatus(const std::vector<int32_t>& rows, int32_t status) {
  if (status < 0 || status > 2) return 0;
  int32_t changed = 0;
  std::vector<int32_t> decided;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    for (int32_t r : rows) {
      if (r < 0 || static_cast<size_t>(r) >= g_playlist.size()) continue;
      PlaylistItem& row = g_playlist[static_cast<size_t>(r)];
      bool row_changed = false;
      if (!row.x_tracking.studio_status.empty()) {
        row.x_tracking.studio_status.clear();
        row_changed = true;
      }
      // Only a new status is a decision to report. A row that merely lost its studio status counts
      // as changed but is not told to the session.
      if (row.status != status) {
        row.status = status;
        row_changed = true;
        decided.push_back(r);
      }
      if (!row_changed) continue;
      ++changed;
      g_review_dirty.MarkAll();
      g_playlist.NotifyItemModified(static_cast<size_t>(r), row);
    }
  }
  // The session hears of it with the playlist's lock let go.
  for (int32_t r : decided) ReviewDecisionByHost(r);
  if (changed > 0) g_playlist.AutoSave();
  return changed;
}

int32_t SetEssentialShotStatus(int32_t row, int32_t status) {
  // Checked before the hook, so that a guest never sends a row or status outside the range.
  if (status < 0 || status > 2 || row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return 0;
  if (GuestSendsDecision(row, status)) return 0;
  return SetPlaylistRowsStatus({row}, status);
}
