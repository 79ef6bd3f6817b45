// The waveform of an audio row as bars: one per pixel column, each the
// tallest left (upper) and right (lower) peak of the buckets it covers.
#pragma once

#include <vector>

struct WaveformBars {
  float peak = 0;  // largest absolute value of the data
  float gain = 0;  // 1 / peak, or 0 for silence
  std::vector<float> upper, lower;  // per column, in pixels (0 .. half)
};

// `pairs` holds (left, right) peaks per bucket. `columns` the ruler's whole
// width in pixels, `clip_frames`/`timeline_frames` shorten the span to the
// clip's share, `half` the half height.
WaveformBars WaveformBarsFor(const std::vector<float>& pairs, int columns, long clip_frames, long timeline_frames,
                             float half);
