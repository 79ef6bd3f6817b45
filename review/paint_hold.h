// Drawings held over later frames: the index of the frames whose strokes
// show on more than their own frame.
#pragma once

#include <cstdint>
#include <vector>

#include "review/annotation.h"

namespace PaintHold {

struct HeldFrame {
  std::int32_t frame = 0;
  std::int32_t hold = 1;
};

// Every frame whose largest stroke hold exceeds 1, with that hold, sorted
// by frame.
std::vector<HeldFrame> IndexHeld(const FrameAnnotationMap& map);

// The strokes shown on frame `key`: those held over from earlier frames
// (oldest frame first), then the frame's own.
std::vector<AnnotationStroke> StrokesShownOn(const FrameAnnotationMap& map, const std::vector<HeldFrame>& held,
                                             std::int32_t key);

}  // namespace PaintHold
