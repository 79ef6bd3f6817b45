// Six hue bands (reds to magentas) and one global lightness, applied to linear
// ACEScg colours. The shader runs the same arithmetic with the same constants.
#pragma once

#include "color/grading_params.h"

#include <string>

bool HueRangeNeutral(const HueRange& range);
bool HueRangesNeutral(const HueRanges& ranges);

// In place; does nothing for a neutral record.
void HueRangesApplyRgb(const HueRanges& ranges, float& r, float& g, float& b);

// "Reds, Blues · L -0.10"; empty for a neutral record.
std::string HueRangesSummary(const HueRanges& ranges);

namespace HueRangeDetail {
// Band centres in degrees and 1 / sector width, single precision on both paths.
extern const float kCentres[6];
extern const float kSectorFactors[6];
}  // namespace HueRangeDetail
