// Small duties of every pass that keep other parts told about what the loop
// did: each playlist row keeps its own in and out points, and the movie
// readers learn when the playhead jumped (a step is read on; a jump seeks).
#pragma once

#include <cstdint>

struct RowUpkeepState {
  std::int32_t last_playhead = -1;
  std::int32_t last_range_idx = -2;
  std::int32_t last_range_size = -1;
  bool scrubbing_prev = false;
};

// In and out points of the current row, once a pass.
struct RowPointsIn {
  std::int32_t current_row = -1;
  std::int32_t range_length = 0;
  std::int32_t row_in = -1;  // the row's stored points (-1 unset)
  std::int32_t row_out = -1;
  std::int32_t row_frames = 0;
  std::int64_t live_in = 0;
  std::int64_t live_out = -1;
};
struct RowPointsOut {
  bool load_live = false;  // the live points take the row's
  std::int64_t live_in = 0;
  std::int64_t live_out = -1;
  bool store_in = false;  // the row takes the live in point
  std::int32_t row_in = -1;
  bool store_out = false;
  std::int32_t row_out = -1;
};
RowPointsOut RowPointsStep(RowUpkeepState& s, const RowPointsIn& in);

// A playhead change: whether the movie readers must seek.
struct PlayheadChangeIn {
  std::int32_t playhead = 0;
  std::int32_t range_length = 0;
  bool reverse = false;
  bool ping_pong = false;
  bool scrubbing = false;
  bool cached_at_scale = false;  // the new frame is in the RAM cache at the proxy scale
};
struct PlayheadChangeOut {
  bool changed = false;
  bool jump = false;
  bool seek = false;
};
PlayheadChangeOut PlayheadChangeStep(RowUpkeepState& s, const PlayheadChangeIn& in);

// The FNV-1a hash of a clip key the seek trace follows (never 0).
std::uint64_t SeekTraceClipHash(const char* data, std::uint64_t size);
