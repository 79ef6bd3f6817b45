/*
 * Fills one table of callbacks through which the per-row CDL code reaches playlist rows, and
 * publishes it as a whole in g_cdl_rows. Callbacks that index rows directly check the range while
 * holding the playlist's lock, so a row removed meanwhile gives an empty result or no change.
 */
#include "app/grading/cdl_wiring.h"

#include <mutex>
#include <utility>

#include "color/cdl_loader.h"
#include "media/redraw.h"
#include "playlist/playlist_manager.h"
#include "playlist/thumbnail_regrade.h"
#include "render/cdl_live.h"
#include "ui/shell/notifications.h"

void InstallCdlRowAccess(std::function<void(const std::string&)> send_event) {
  CdlRowAccess a;
  a.row_count = [] { return static_cast<int32_t>(g_playlist.size()); };
  a.current_row = [] { return g_current_playlist_idx.load(); };
  // Adds both counters so that one number moves when either of them steps up.
  a.rows_generation = [] { return g_playlist.rows_revision.load() + g_playlist.structure_epoch.load(); };
  a.row_path = [](int32_t row) {
    std::string path;
    // A negative row is stopped before the cast to size_t, which would make it a huge index; the
    // path then stays empty.
    if (row >= 0) g_playlist.GetItemPath(size_t(row), path);
    return path;
  };
  a.row_cdl = [](int32_t row) {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    return row >= 0 && size_t(row) < g_playlist.size() ? g_playlist[size_t(row)].cdl : CdlLogic::RowCdl{};
  };
  a.store_row_cdl = [](int32_t row, const CdlLogic::RowCdl& cdl) {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    if (row < 0 || size_t(row) >= g_playlist.size()) return;
    g_playlist[size_t(row)].cdl = cdl;
    // Sent after the new CDL is stored and still under the lock, so the item passed on already
    // holds it.
    g_playlist.NotifyItemModified(size_t(row), g_playlist[size_t(row)]);
  };
  a.autosave = [] { g_playlist.AutoSave(); };
  a.regrade_thumbnails = [](int32_t row) { RequestRowRegrade(row); };
  a.request_redraw = [] { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); };
  a.row_shot = [](int32_t row) {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    if (row < 0 || size_t(row) >= g_playlist.size()) return std::string();
    const TrackingMetadata& t = g_playlist[size_t(row)].x_tracking;
    return t.shot_name.empty() ? t.shot_id : t.shot_name;
  };
  // The lock is recursive, so fn may call row_cdl or store_row_cdl on the same thread without
  // blocking itself.
  a.with_rows_locked = [](const std::function<void()>& fn) {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    fn();
  };
  a.send_event = std::move(send_event);
  a.notice = [](const std::string& text) { ShowMediaNotice(text); };
  g_cdl_rows = std::move(a);
  g_color_worker_wake = [] { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); };
}
