// What the main loop lends the timeline panel each frame: the playhead,
// the row loader, the frame count and the loop's in and out points.
#pragma once

#include <cstdint>
#include <functional>

struct PlayerContext;

struct TimelineFrame {
  std::int32_t* playhead = nullptr;
  bool* playing = nullptr;
  std::int64_t frames = 0;
  std::function<void(std::int32_t row)> load_row;
  std::int64_t* in_point = nullptr;
  std::int64_t* out_point = nullptr;
  bool fullscreen = false;
};

// The record the loop refreshes before the panels draw.
TimelineFrame& TimelineFrameNow();
// The panel controllers' context made from it.
PlayerContext& TimelinePlayerContext();
