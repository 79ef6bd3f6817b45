// Which frames the decoders should produce next, decided once a pass after
// the playback step: the frame under the playhead first, then a burst of near
// frames while paused or the read-ahead while playing, the paused fill of
// whole tracks, other layers, neighbouring versions of track B, the first
// frames of neighbouring rows and the related image sequences, each guarded
// by a share of the RAM cache's size.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class RAMCache;
struct FrameID;

namespace FillOrder {
constexpr std::int32_t kPausedBurstForward = 5;
constexpr std::int32_t kPausedBurstBackward = 2;
}  // namespace FillOrder

// The turn handed to the paused fill.
struct FillTurn {
  std::int32_t first = 0;    // 0 track A, 1 track B
  std::int32_t second = -1;  // -1 none
  bool both_shown = false;
  bool second_hidden = false;
};

// A request: frame, track (0 A, 1 B), clip path (empty: the track's clip),
// priority (2 viewer, 1 priority, 0 normal). True when a request was made.
using TrackFrameRequest = std::function<bool(std::int32_t frame, int track, const std::string& path, int priority)>;

// One playlist row as the neighbour preload sees it.
struct NeighbourRow {
  std::string path;
  bool is_video = false;
  std::int32_t frames = 0;  // -2: unreadable
};

struct FrameRequestInputs {
  std::int32_t playhead = 0;
  bool playing = false;
  bool reverse = false;
  bool scrubbing = false;
  std::int32_t range_length = 0;
  std::int32_t count_a = 0;
  std::int32_t count_b = 0;
  std::int32_t in_point = -1;
  std::int32_t out_point = -1;
  std::int32_t loop_mode = 0;
  bool loop_playback = false;
  bool continuous = false;
  bool ab_mode = false;
  std::int32_t ab_view = 1;  // 0 A only, 1 wipe, 2 B only, 3 and more both
  bool align_start_frames = false;
  std::int32_t b_shift = 0;
  bool movie_a = false;
  bool movie_b = false;
  std::string clip_a;
  std::string clip_b;
  std::string movie_b_path;  // track B's movie path, "" when none
  bool seek_asked_a = false;  // a movie reader was asked to seek this pass
  bool seek_asked_b = false;
  bool hide_viewport = false;
  // Layers of track A's sequence (0 or 1 for a movie) and the active one.
  std::int32_t layer_count_a = 1;
  std::int32_t active_layer_a = 0;
  std::int32_t current_row = -1;
  std::vector<NeighbourRow> rows;  // only read for playlists of 2 rows or more
  const std::vector<std::string>* related = nullptr;  // this pass's related sequences
};

// The services of other subsystems; an unset one is a player without it.
struct FrameRequestServices {
  TrackFrameRequest request;
  // Empties the three decode queues, forgetting every request in them.
  std::function<void()> drop_queued;
  std::function<void(bool room, const FillTurn& turn, std::int32_t playhead)> paused_fill;
  std::function<void(std::int32_t row, const std::string& path)> start_movie_fill;
  // The preload window: whether a row is in it (and its frame count, 0 none),
  // whether the window is on hold, and the row that plays next (-1 none).
  std::function<bool(std::int32_t row, std::int32_t* count)> in_preload_window;
  std::function<bool()> window_on_hold;
  std::function<std::int32_t()> next_row_in_window;
  std::function<std::int32_t(std::int32_t row)> next_row_frames;
  // A sequence row's frame: not cached at the row's scale and newly marked
  // requested; then it goes into the normal queue.
  std::function<bool(std::int32_t row, const std::string& path, std::int32_t frame)> request_row_frame;
  std::function<void(std::int32_t playhead)> preload_track_b_versions;
  // Other layers of track A.
  std::function<bool(std::int32_t layer, std::int32_t frame)> layer_cached_or_refused;
  std::function<bool(std::int32_t layer, std::int32_t frame)> layer_requested;
  std::function<bool(std::int32_t layer, std::int32_t frame)> request_layer_frame;
  std::function<std::uint64_t()> bytes_off_layer;
  std::function<std::uint64_t()> playhead_frame_bytes;  // 0: not in the cache
  std::function<void()> fill_follows_playhead;
  // The cache's figures.
  std::function<std::uint64_t()> used_bytes;
  std::function<std::uint64_t()> max_bytes;
  std::function<std::uint64_t()> bytes_on_screen;
};

struct FrameRequestState {
  std::int32_t last_playhead_cached = -1;
  bool was_scrubbing_prev = false;
};

// The coarse-to-fine visit of a row of n frames: p, p/2, 3p/2, ... (after
// the two end frames the caller asks first).
std::vector<std::int32_t> CoarseToFineOrder(std::int32_t n);

// The step, once a pass.
void RunFrameRequests(FrameRequestState& s, const FrameRequestInputs& in, const FrameRequestServices& sv);
