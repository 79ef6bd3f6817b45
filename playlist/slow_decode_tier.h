// The slow-decode tier's per-frame driver: reads how fast the clip on screen
// decodes, steps its decode tier down when playback keeps losing frames for
// it (and back up when there is room), publishes the cap the clip's scale
// resolves under, and tells the user once when nothing can help any more.
#pragma once

#include <string>

// Once per frame on the UI thread; does its work at most ten times a second.
// `clip` is track A's clip: its movie path, else the first frame of its
// sequence; empty when none.
void UpdateDecodeSpeedAndSlowDecodeTier(bool playing, const std::string& clip);

namespace SlowDecodeDriverDetail {
// A steady clock in seconds for the driver and its readings (tests).
void SetClockForTests(double (*now_s)());
}  // namespace SlowDecodeDriverDetail
