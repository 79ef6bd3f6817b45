/*
 * Keeps a time-ordered ring of what was on screen: NoteShown appends changes, ShownAt searches
 * back from the newest for a given moment, and both lock the history's mutex.
 */
#include "review/dictation/playhead_history.h"

#include <limits>

Playhead::PlayheadHistory g_dictation_ring;
Playhead::HistoryFeeder g_dictation_ring_feeder;

namespace Playhead {

std::int32_t ShownNumber(std::int32_t first_number, std::int32_t media_frame) {
  // Added at 64 bits, since 2147483647 + 1 would overflow 32.
  const std::int64_t n = static_cast<std::int64_t>(first_number) + media_frame;
  return n > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                      : static_cast<std::int32_t>(n);
}

void NoteShown(PlayheadHistory& h, std::int64_t now_ns, std::int32_t row, std::int32_t media_frame,
               std::int32_t shown_frame) {
  std::lock_guard<std::mutex> lock(h.mutex);
  if (h.count > 0) {
    const HistoryEntry& newest = h.ring[(h.head + kHistorySize - 1) % kHistorySize];
    // An earlier time would break the order that ShownAt's search relies on.
    if (newest.ns > now_ns) return;
    if (newest.row == row && newest.media_frame == media_frame && newest.shown_frame == shown_frame) return;
  }
  // Once the ring is full, `head` is the oldest entry's slot, so this write replaces it.
  h.ring[h.head] = {now_ns, row, media_frame, shown_frame};
  h.head = (h.head + 1) % kHistorySize;
  if (h.count < kHistorySize) ++h.count;
}

std::optional<HistoryEntry> ShownAt(PlayheadHistory& h, std::int64_t ns) {
  std::lock_guard<std::mutex> lock(h.mutex);
  // Newest first: a phrase usually began a moment ago.
  for (std::size_t i = 1; i <= h.count; ++i) {
    const HistoryEntry& e = h.ring[(h.head + kHistorySize - i) % kHistorySize];
    if (e.ns <= ns) return e;
  }
  return std::nullopt;
}

void Clear(PlayheadHistory& h) {
  std::lock_guard<std::mutex> lock(h.mutex);
  // Old entries stay in the ring; a count of 0 hides them.
  h.head = 0;
  h.count = 0;
}

}  // namespace Playhead
