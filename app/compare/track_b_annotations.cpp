#include "app/compare/track_b_annotations.h"

#include <mutex>

#include "app/compare/track_b_versions.h"
#include "app/review/frame_drawings.h"
#include "playlist/playlist_manager.h"

namespace {

size_t StrokeCount(const FrameAnnotationMap& map) {
  size_t n = 0;
  for (const auto& [frame, fa] : map) n += fa.strokes.size();
  return n;
}

// Finds B's owning row again when B's media, the row or the playlist size
// changed; false when nothing changed (or B shows nothing).
bool FindHome(TrackBAnnotationHome& home, const std::string& identity) {
  const size_t size = g_playlist.size();
  if (identity == home.identity) {
    if (home.row < 0 && home.playlist_size == size) return false;
    if (home.row >= 0 && static_cast<size_t>(home.row) < size &&
        g_playlist[static_cast<size_t>(home.row)].path == home.row_path)
      return false;
  }
  home = TrackBAnnotationHome();
  home.identity = identity;
  home.playlist_size = size;
  if (identity.empty()) return false;
  home.key = PlaylistManager::MediaKeyOf(identity);
  for (size_t i = 0; i < size; ++i) {
    PlaylistItem& row = g_playlist[i];
    if (row.path.empty() || PlaylistManager::MediaKeyOf(row.path) != home.key) continue;
    home.row = static_cast<int>(i);
    home.row_path = row.path;
    // Drawn on B while its media was off the rows: they join the row now.
    const size_t before = StrokeCount(row.annotations);
    if (g_playlist.MoveClipAnnotationsInto(home.key, row.annotations) && StrokeCount(row.annotations) > before) {
      g_review_dirty.dirty = true;
      g_review_dirty.MarkRow(static_cast<uint64_t>(home.row));
    }
    break;
  }
  return true;
}

}  // namespace

void RefreshTrackBAnnotations() {
  TrackBAnnotationHome& home = g_track_b_annotation_home;
  const std::string identity = TrackBIdentityNow();
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (!FindHome(home, identity)) return;
  }
  // The version matrix's lock comes before the playlist's: taken after it.
  home.version_name = CurrentTrackBVersions().current_name;
}
