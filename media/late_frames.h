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

// A reader one frame behind the playhead still reads on when it is faster
// than playback: it is the due frame's neighbour and catches up from there.
// An intra-only reader slower than playback never catches up: it jumps as
// soon as its next frame past the playhead cannot be made before it is due.
LateRead PlanLateRead(const LateReadInputs& in);

// Frames of playback that pass while one picture is made (`decode_ms` at
// `rate`, 24 when the rate is unknown).
double FramesPerPicture(double decode_ms, double rate);

// Frames past the playhead a picture begun now is aimed at: those that pass
// while it is made (`decode_ms` at `rate`), half as many again, and one.
std::int32_t LateReadLead(double decode_ms, double rate);

// How far past the playhead a reader playing forward may be before the
// playhead watch takes it back to the playhead: `base` (the watch's own
// margin), widened for an intra-only reader slower than playback to hold
// the lead PlanLateRead aims for.
std::int32_t PlayheadWatchMargin(std::int32_t base, double decode_ms, double rate, bool intra_only);
