/*
 * Keeps the two numbering bases as atomics and adds their difference to a frame of track A to find
 * track B's.
 */
#include "compare/track_b_frames.h"

#include <algorithm>
#include <climits>

std::atomic<std::int64_t> g_track_a_first_number{0};
std::atomic<std::int64_t> g_track_b_first_number{0};

std::int32_t TrackBFrameShift() {
  const std::int64_t d = g_track_a_first_number.load() - g_track_b_first_number.load();
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(d, INT32_MIN, INT32_MAX));
}

std::int32_t TrackBFrameOf(std::int32_t a_frame, std::int32_t b_count, bool align_start_frames) {
  if (b_count <= 0) return 0;
  const std::int64_t f = std::int64_t(a_frame) + (align_start_frames ? 0 : TrackBFrameShift());
  // Bases 1001 and 1005 shift by -4: A's frame 10 gives 6, and frame 2 gives -2, held at 0.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(f, 0, b_count - 1));
}
