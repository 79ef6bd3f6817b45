// The text of a waveform's peak level badge, in whole decibels.
#pragma once

#include <string>

std::string WaveformPeakLabel(float peak);
