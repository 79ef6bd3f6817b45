// What the preload window and the movie and sequence fills read of the
// player: the playback settings, the playlist, track B's frame and the GPU
// frame ring. The main program connects them once before the first pass.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "media/frame_data.h"

// The main loop's own state, read from any thread (so from atomics).
struct FillLoopReaders {
  std::function<bool()> ab_mode;
  std::function<std::int32_t()> ab_view;  // 0 A, 1 wipe, 2 B, 3 difference
  std::function<bool()> scrubbing;
  // UI thread: puts a frame of the ring's clip into the GPU frame ring again.
  std::function<void(const SharedFrame& frame, const std::string& clip, std::int32_t playhead)> vram_ring_upload;
};

namespace Startup {
void ConnectFillEnvironment(FillLoopReaders loop);
}  // namespace Startup
