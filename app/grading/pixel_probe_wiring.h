// The pixel readout under the pointer and the original-frame reader's step,
// called by the main loop inside the viewer window right after the picture.
// The readout shows only while the colour-picker setting is on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct FrameData;

extern std::atomic<bool> g_enable_color_picker;

struct PixelProbeInputs {
  std::shared_ptr<FrameData> shown;  // track A's frame on screen
  bool from_ring = false;
  std::int32_t playhead = 0;
  bool playing = false;
  bool compare = false;
  bool flip_h = false, flip_v = false;
};

void PixelProbeStep(const PixelProbeInputs& in);

// Shutdown: the reader thread is stopped and joined.
void StopPixelProbe();
