/*
 * Copies facts about the rows in one pass under the playlist lock, so planning can go on after it
 * is released. Paths are normalized on the way out.
 */
#include "playlist/fill_rows.h"

#include <cctype>
#include <mutex>

#include "app/core/text.h"
#include "playlist/media_identity.h"
#include "playlist/playlist_manager.h"

PreloadRows PreloadRowsOf(const PlaylistManager& playlist, std::int32_t current) {
  PreloadRows out;
  out.current = current;
  // Held across both lists, so paths[i] and durations[i] describe the same row. `current` is
  // passed on as given, without a range check.
  std::lock_guard<std::recursive_mutex> lock(playlist.lock);
  const std::vector<PlaylistItem>& rows = playlist.rows_unlocked();
  out.paths.reserve(rows.size());
  out.durations.reserve(rows.size());
  for (const PlaylistItem& row : rows) {
    out.paths.push_back(NormalizePath(row.path));
    out.durations.push_back(row.duration_frames);
  }
  return out;
}

std::vector<PrefetchBudget::RowFacts> PrefetchRowFactsOf(const PlaylistManager& playlist) {
  std::vector<PrefetchBudget::RowFacts> out;
  std::lock_guard<std::recursive_mutex> lock(playlist.lock);
  const std::vector<PlaylistItem>& rows = playlist.rows_unlocked();
  out.reserve(rows.size());
  for (const PlaylistItem& row : rows) out.push_back({NormalizePath(row.path), row.duration_frames, row.is_video});
  return out;
}

bool IsMoviePathByExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
  // std::tolower is undefined for negative values, hence the cast. "A/Shot.MOV" is tested as
  // "mov".
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return IsVideoExtension(ext);
}
