// Where a movie reader that fell behind the playhead reads next. Frames the
// clock has already passed would only be shown late or not at all, so the
// reader jumps to the first frame it can still hand over in time: by a seek
// (always for intra-only codecs, else when a keyframe lies between) or by
// reading on without converting the pictures it passes.
#pragma once

#include <cstdint>
#include <vector>

struct LateReadInputs {
  std::int32_t next = 0;         // the next frame the reader would read
  std::int32_t playhead = 0;     // the frame due now
  std::int32_t frame_count = 0;
  double decode_ms = 0;          // the reader's average time per picture; 0 = none yet
  double rate = 24;              // playback frames per second
  bool intra_only = false;
  const std::vector<std::int32_t>* keyframes = nullptr;  // ascending; null or empty = not known
};

struct LateRead {
  bool jump = false;         // false: read on from `next`
  std::int32_t target = -1;  // the frame to read next
  bool seek = false;         // reach it by a seek; else read on, passing the frames before it unconverted
};

// A reader one frame behind the playhead still reads on: it is the due frame's
// neighbour and catches up from there.
LateRead PlanLateRead(const LateReadInputs& in);
