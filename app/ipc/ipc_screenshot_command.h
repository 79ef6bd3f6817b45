// The automation command "screenshot": one frame of the current row,
// decoded from its file and processed like an export frame, written as PNG.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/ipc/ipc_dispatch.h"
#include "app/ipc/screenshot.h"
#include "export/flatten_annotations.h"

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
  // Burns the frame's annotations into the pixels: how many strokes, and
  // whether a text stroke was left out for want of a font.
  std::function<ScreenshotBurnIn(std::vector<std::uint8_t>& rgba, int width, int height, std::int32_t frame,
                                 bool flip_h, bool flip_v)>
      flatten_annotations;
};

// Decodes a row's frame: a movie through a decoder of its own, a sequence
// by its frame file (the frames on screen for the row on screen).
ScreenshotFrame DecodePlaylistRowFrame(std::int32_t row, std::int32_t frame);

// Burns the drawings track A shows on `frame` (its own and those held over
// from earlier frames) into RGBA pixels, mirrored by the viewer's flips.
ScreenshotBurnIn FlattenScreenshotAnnotations(std::vector<std::uint8_t>& rgba, int width, int height,
                                              std::int32_t frame, bool flip_h, bool flip_v);

// The services bound to the playlist, the grade of track A and the loop's
// playhead and flips (which must outlive the handler).
ScreenshotServices PlayerScreenshotServices(const std::int32_t* playhead, const bool* flip_h, const bool* flip_v);

void RegisterScreenshotCommand(IpcCommandHandlers& handlers, const ScreenshotServices& services);
