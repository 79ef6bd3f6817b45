/*
 * Scales the peaks so the loudest fills the half height, then spreads the buckets over the clip's
 * share of the columns.
 */
#include "ui/timeline/waveform_columns.h"

#include <algorithm>
#include <cmath>

WaveformBars WaveformBarsFor(const std::vector<float>& pairs, int columns, long clip_frames, long timeline_frames,
                             float half) {
  WaveformBars b;
  if (columns <= 0 || pairs.empty()) return b;
  for (float v : pairs) b.peak = std::max(b.peak, std::fabs(v));
  // Zero gain at or below 2^-12 keeps near-silence flat instead of magnifying it.
  b.gain = b.peak > 0.000244140625f ? 1.0f / b.peak : 0.0f;
  double span = columns;
  if (clip_frames > 0 && clip_frames < timeline_frames) span = double(columns) * double(clip_frames) / double(timeline_frames);
  const size_t count = pairs.size() / 2;
  // Buckets per column: 1000 buckets over 500 columns give 2, so column 3 takes buckets 6 and 7.
  const double q = double(count) / std::max(1.0, span);
  b.upper.reserve(size_t(columns));
  b.lower.reserve(size_t(columns));
  for (int c = 0; c < columns; ++c) {
    const size_t j = size_t(q * c);
    // Columns past the data get no entry, so both vectors can be shorter than `columns`.
    if (2 * j >= pairs.size()) break;
    float l = 0, r = 0;
    if (q >= 1.0) {
      const size_t end = std::min(count, size_t(q * (c + 1)));
      for (size_t k = j; k < end; ++k) {
        l = std::max(l, pairs[2 * k]);
        r = std::max(r, pairs[2 * k + 1]);
      }
    } else {
      l = pairs[2 * j];
      r = 2 * j + 1 < pairs.size() ? pairs[2 * j + 1] : 0.0f;
    }
    b.upper.push_back(std::clamp(l * b.gain, 0.0f, 1.0f) * half);
    b.lower.push_back(std::clamp(r * b.gain, 0.0f, 1.0f) * half);
  }
  return b;
}
