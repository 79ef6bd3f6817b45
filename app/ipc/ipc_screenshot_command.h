// The automation command "screenshot": one frame of the current row,
// decoded from its file and processed like an export frame, written as PNG.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/ipc/ipc_dispatch.h"
#include "app/ipc/screenshot.h"

struct ScreenshotServices {
  std::function<std::int32_t()> current_row;
  std::function<std::int32_t()> row_count;
  // The loop's current frame number.
  std::function<std::int32_t()> current_frame;
  // Decodes frame `frame` of row `row` from the file itself.
  std::function<ScreenshotFrame(std::int32_t row, std::int32_t frame)> decode;
  // A copy of the grade and the viewer's flips of the moment.
  std::function<FrameRowLook()> look;
  // The view LUT the viewer applies after the display conversion; null
  // when none is on.
  std::function<const CubeLut*()> view_lut;
  // Paints the frame's annotations onto the pixels; how many it painted.
  std::function<int(std::vector<std::uint8_t>& rgba, int width, int height, std::int32_t frame, bool flip_h,
                    bool flip_v)>
      flatten_annotations;
};

// Decodes a row's frame: a movie through a decoder of its own, a sequence
// by its frame file (the frames on screen for the row on screen).
ScreenshotFrame DecodePlaylistRowFrame(std::int32_t row, std::int32_t frame);

// The services bound to the playlist, the grade of track A and the loop's
// playhead and flips (which must outlive the handler).
ScreenshotServices PlayerScreenshotServices(const std::int32_t* playhead, const bool* flip_h, const bool* flip_v);

void RegisterScreenshotCommand(IpcCommandHandlers& handlers, const ScreenshotServices& services);
