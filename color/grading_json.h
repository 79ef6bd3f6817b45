// A grade as a JSON object (playlist rows, session configuration, automation
// replies, presets), and the curve, hue-range and stage pieces reused by
// other messages with a key suffix.
#pragma once

#include "color/grading_params.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

enum class GradingKeys : int { All = 0, GradeOnly = 1 };

nlohmann::json GradingToJson(const GradingParams& grade, GradingKeys keys);

// Missing keys take neutral values. Values that are present but not numbers
// are refused and their keys appended to `rejected` (when given); every value
// read goes through the field's own clamp, so no grade read from outside can
// hold gamma 0 or a NaN.
GradingParams GradingFromJson(const nlohmann::json& value, std::vector<std::string>* rejected = nullptr);

nlohmann::json GradeStagesOffToJson(uint32_t bits);
uint32_t GradeStagesOffFromJson(const nlohmann::json& value);

void CurvesToJson(const CurveSet& curves, nlohmann::json& target, const std::string& suffix);
CurveSet CurvesFromJson(const nlohmann::json& value, const std::string& suffix);
bool ToneCurveFromJson(const nlohmann::json& value, ToneCurve& out);

void HueRangesToJson(const HueRanges& ranges, nlohmann::json& target, const std::string& suffix);
HueRanges HueRangesFromJson(const nlohmann::json& value, const std::string& suffix,
                            std::vector<std::string>* rejected = nullptr);
bool HueRangesSetByKey(HueRanges& ranges, const std::string& key, float value);
std::string HueRangeJsonKey(int range, HueRangeField field);

namespace HueRangeDetail {
template <typename F>
void ForEachField(HueRanges& h, F&& fn) {
  static const HueRangeField fields[3] = {kHueRangeHue, kHueRangeSaturation, kHueRangeLightness};
  for (int r = 0; r < 6; ++r) {
    float* members[3] = {&h.ranges[r].hue, &h.ranges[r].saturation, &h.ranges[r].lightness};
    for (int f = 0; f < 3; ++f) fn(HueRangeJsonKey(r, fields[f]), fields[f], *members[f]);
  }
  fn(std::string("lightness"), kHueRangeLightness, h.lightness);
}
// The clamp of one hue-range field (non-finite gives the neutral value).
float ClampHueRangeValue(HueRangeField field, float value);
}  // namespace HueRangeDetail

namespace GradingJsonDetail {
// Lenient readers; `bad` (when given) is set when the key is present with a
// value that is not a usable number.
float FloatOr(const nlohmann::json& obj, const char* key, float def, bool* bad = nullptr);
void TripleOr(const nlohmann::json& obj, const char* key, float out[3], const float def[3], bool* bad = nullptr);
int IntOr(const nlohmann::json& obj, const char* key, int def, bool* bad = nullptr);
}  // namespace GradingJsonDetail
