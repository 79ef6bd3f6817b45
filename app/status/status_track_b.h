// The "track_b" block of the status reply: what track B holds, the frame
// its texture shows, the wipe and B's grade. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "color/grading_params.h"

struct StatusBlockBuilders;

struct TrackBStatusFacts {
  std::string path;  // the movie, or the first frame of the sequence
  bool is_video = false;
  std::int64_t frames = 0;
  bool align_start_frames = false;
  std::int32_t frame = 0;        // B's frame for the playhead
  std::int32_t shown_frame = -1;  // the frame in B's texture
  std::int32_t decoded_width = 0, decoded_height = 0;
  int edit_target = 0;
  float wipe_position = 0.5f, wipe_angle = 0.0f;
  GradingParams grade;
  bool holds_clip = false, pinned_flag = false;
  std::string last_switch = "none";
  std::string session_restore = "none";
};
nlohmann::json TrackBStatusJsonFor(const TrackBStatusFacts& f);

// Places "track_b"; `playhead` reads the loop's playhead.
void RegisterTrackBStatusBlock(StatusBlockBuilders& blocks, const std::int32_t* playhead);
