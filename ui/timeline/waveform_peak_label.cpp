/*
 * Rounds 20 * log10(peak) to whole decibels, so 0.5 gives −6 dB.
 */
#include "ui/timeline/waveform_peak_label.h"

#include <cmath>

std::string WaveformPeakLabel(float peak) {
  static const std::string minus = "\xE2\x88\x92";  // U+2212
  // The negated test also catches NaN before the logarithm.
  if (!(peak > 0.000244140625f)) return minus + "\xE2\x88\x9E dB";
  const long d = std::lround(20.0 * std::log10(double(peak)));
  if (d == 0) return "0 dB";
  if (d > 0) return "+" + std::to_string(d) + " dB";
  return minus + std::to_string(-d) + " dB";
}
