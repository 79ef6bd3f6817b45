// Small duties of every pass that keep other parts told about what the loop
// did: each playlist row keeps its own in and out points, and the movie
// readers learn when the playhead jumped (a step is read on; a jump seeks).
#pragma once

#include <cstdint>
#include <string>

#include "media/movie_open_failure.h"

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

// Whether the current row's media can come: a movie the thread of track A
// could not open, or a row whose file is listed missing, has no picture to
// wait for. A failure that finds nothing at the path lists it as missing
// (told once); a movie that opened leaves the list.
struct MediaAvailabilityIn {
  std::string movie;         // track A's movie (empty: none)
  std::string row_path;      // the current row's path (empty: none)
  bool row_missing = false;  // the playlist lists row_path as missing
  MovieOpenFailure failure;  // track A's thread's record
  bool movie_open = false;   // frames are known for the movie
  bool picture_up = false;   // a still or sequence row's picture is on screen
};
struct MediaAvailabilityOut {
  bool unavailable = false;
  bool mark_missing = false;    // list `movie` as missing and tell the user
  bool forget_missing = false;  // take `row_path` off the list
};
MediaAvailabilityOut MediaAvailabilityStep(std::uint64_t& seen_serial, const MediaAvailabilityIn& in);
