// The text of a waveform's peak level in dBFS, as the audio rows show it.
#pragma once

#include <string>

// "0 dB", "+6 dB", "−6 dB" (U+2212 minus), or "−∞ dB" for a peak at or
// below 2^-12 of full scale. `peak` is a linear amplitude.
std::string WaveformPeakLabel(float peak);
