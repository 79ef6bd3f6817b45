/*
 * Reads track B's globals to give the cache key of its image sequence and to tell whether a movie
 * or sequence is loaded.
 */
#include "media/track_b_keys.h"

#include <mutex>

#include "app/core/text.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_store.h"

std::string TrackBSequenceClipKeyOr(const std::string& fallback) {
  const std::string first = g_sequence_store_b.First();
  return first.empty() ? fallback : "seq_b_" + NormalizePath(first);
}

bool TrackBHoldsClip() {
  if (g_is_video_b.load()) {
    // The path string is read under its mutex.
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    if (!g_video_path_b.empty()) return true;
  }
  return !g_sequence_store_b.Empty();
}
