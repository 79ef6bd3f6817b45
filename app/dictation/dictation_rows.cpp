/*
 * Finds the playlist row that a dictated draft belongs to by comparing media paths, and passes
 * that lookup to the builder of the drafts' JSON.
 */
#include "app/dictation/dictation_rows.h"

#include <mutex>

#include "playlist/playlist_manager.h"
#include "review/dictation/dictated_drafts.h"

std::int32_t DictationDraftRow(const std::string& media, std::int32_t placed_row) {
  if (media.empty()) return -1;
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  const std::size_t n = g_playlist.size();
  // The range check comes first, since the stored row may lie past the end.
  if (placed_row >= 0 && static_cast<std::size_t>(placed_row) < n && g_playlist[static_cast<std::size_t>(placed_row)].path == media)
    return placed_row;
  for (std::size_t i = 0; i < n; ++i)
    if (g_playlist[i].path == media) return static_cast<std::int32_t>(i);
  return -1;
}

nlohmann::json DictationDraftsStatusJson() { return DictationDraftsJson(&DictationDraftRow); }
