// How the playhead will move through the shot, for the RAM cache's eviction
// order: direction, bounds, what happens at the shot's end, the frames just
// played that stay protected, and track B's shift. Computed once a pass by
// the cache planning of the frame loop.
#pragma once

#include <cstdint>
#include <functional>

#include "media/ram_cache.h"

// The next-row memo: the row playback reaches next, recomputed only when the
// playlist, the current row, the direction or the loop mode changes.
struct NextRowMemo {
  std::uint64_t gen = ~std::uint64_t(0);
  std::int32_t row = -2;
  std::int32_t step = 0;
  std::int32_t mode = -1;
  std::int32_t wrapping = -1;  // the next row searching with wrap-around
  std::int32_t in_mode = -1;   // the next row searching as the loop mode allows
};

struct PlayOrderInputs {
  bool playing = false;
  std::uint64_t max_bytes = 0;  // the cache's maximum after the allowance
  bool reverse = false;
  std::int32_t loop_mode = 0;
  bool loop_playback = false;
  bool continuous = false;
  bool dont_wait_incomplete = false;
  std::int64_t missed_this_pass = 0;
  std::int64_t missed_last_pass = -1;
  std::int64_t stalled_passes = 0;
  std::uint64_t playlist_generation = 0;
  std::int32_t current_row = -1;
  std::int32_t rows = 0;
  std::int32_t in_point = -1;
  std::int32_t out_point = -1;
  std::int32_t fps_idx = 1;
  float custom_fps = 24.0f;
  bool align_start_frames = false;
  std::int32_t b_shift = 0;
  std::uint64_t shown_frame_bytes = 0;
  // (direction, wrap) -> row with media, -1 none.
  std::function<std::int32_t(std::int32_t, bool)> next_row_with_media;
};

struct PlayOrderResult {
  PlayOrder order;
  bool loops_at_end = true;
};

// Pure over its inputs and the memo.
PlayOrderResult ComputePlayOrder(const PlayOrderInputs& in, NextRowMemo& memo);
