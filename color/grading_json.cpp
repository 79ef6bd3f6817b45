/*
 * Converts a grade between its fixed-size record and a JSON object. On the way out, GradingToJson
 * writes the plain fields, then calls the curve and hue-range writers on the same object, and
 * those leave out whatever is neutral. On the way in, GradingFromJson starts from a neutral grade,
 * reads values through the lenient readers, and limits them before storing. Curve and hue-range
 * keys take a suffix, so several sets can share one object. Unreadable input falls back to neutral
 * values; nothing here reports failure by throwing on a wrong type.
 */
#include "color/grading_json.h"

#include <algorithm>
#include <cmath>
#include <limits>

using nlohmann::json;

// For example, range 0 with kHueRangeHue gives "range_reds_hue". HueRangeDetail::ForEachField
// builds its keys here, so reading, writing and setting by key agree on the spelling.
std::string HueRangeJsonKey(int range, HueRangeField field) {
  return std::string("range_") + HueRangeKeyName(range) + "_" + HueRangeFieldKey(field);
}

namespace HueRangeDetail {
// Limits depend on the field: hue 200 becomes 180, saturation 3 becomes 2, lightness -4 becomes
// -1. Infinity is not pulled to a limit; like NaN it gives the neutral value.
float ClampHueRangeValue(HueRangeField field, float v) {
  float out;
  switch (field) {
    case kHueRangeHue: out = std::isfinite(v) ? std::clamp(v, -180.0f, 180.0f) : 0.0f; break;
    case kHueRangeSaturation: out = std::isfinite(v) ? std::clamp(v, 0.0f, 2.0f) : 1.0f; break;
    default: out = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; break;
  }
  // Minus zero equals zero but has other bytes, and grades are compared byte for byte, so it must
  // not be stored.
  return out == 0.0f ? 0.0f : out;  // positive zero
}
}  // namespace HueRangeDetail

namespace GradingJsonDetail {

namespace {
// Writes `out` only on success, so callers may leave it unset beforehand.
bool NumberInFloatRange(const json& v, double& out) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  // The bound is the largest finite float. It is tested as a double because a larger value could
  // not be cast to float meaningfully.
  if (!std::isfinite(d) || std::fabs(d) > 3.4028234663852886e38) return false;
  out = d;
  return true;
}
}  // namespace

// A missing key is not an error: it returns `def` and leaves `bad` alone. `bad` is only ever set
// to true, so a caller reusing one flag must clear it between reads.
float FloatOr(const json& obj, const char* key, float def, bool* bad) {
  if (!obj.is_object()) return def;
  auto it = obj.find(key);
  if (it == obj.end()) return def;
  double d;
  if (NumberInFloatRange(*it, d)) return static_cast<float>(d);
  if (bad) *bad = true;
  return def;
}

// Each element falls back by itself: [2, "x", 3] with defaults 1, 1, 1 gives 2, 1, 3 and sets
// `bad`. An array of another length is refused whole and leaves all three defaults.
void TripleOr(const json& obj, const char* key, float out[3], const float def[3], bool* bad) {
  for (int i = 0; i < 3; ++i) out[i] = def[i];
  if (!obj.is_object()) return;
  auto it = obj.find(key);
  if (it == obj.end()) return;
  if (!it->is_array() || it->size() != 3) {
    if (bad) *bad = true;
    return;
  }
  for (int i = 0; i < 3; ++i) {
    double d;
    if (NumberInFloatRange((*it)[i], d))
      out[i] = static_cast<float>(d);
    else if (bad)
      *bad = true;
  }
}

int IntOr(const json& obj, const char* key, int def, bool* bad) {
  if (!obj.is_object()) return def;
  auto it = obj.find(key);
  if (it == obj.end()) return def;
  if (it->is_number()) {
    double d = it->get<double>();
    // The range is tested before the cast, since converting an out-of-range double to int is
    // undefined. Fractions are cut toward zero: 2.7 gives 2 and -0.5 gives 0.
    if (std::isfinite(d) && d >= -2147483648.0 && d <= 2147483647.0) return static_cast<int>(std::trunc(d));
  }
  if (bad) *bad = true;
  return def;
}

}  // namespace GradingJsonDetail

// Writes stage keys, not bit numbers: bits 5 gives ["input_space", "rgb_gain"]. Bits above the
// last stage are dropped.
json GradeStagesOffToJson(uint32_t bits) {
  json arr = json::array();
  for (int i = 0; i < kColorStageCount; ++i)
    if (bits & (1u << i)) arr.push_back(GradeStageKey(i));
  return arr;
}

// Accepts the key list that GradeStagesOffToJson writes, or a plain integer bit mask. In a list,
// unknown names and non-strings are skipped and duplicates do no harm; fractions and other types
// give 0, meaning no stage is off.
uint32_t GradeStagesOffFromJson(const json& v) {
  if (v.is_array()) {
    uint32_t bits = 0;
    for (const json& e : v) {
      if (!e.is_string()) continue;
      const std::string s = e.get<std::string>();
      for (int i = 0; i < kColorStageCount; ++i)
        if (s == GradeStageKey(i)) bits |= 1u << i;
    }
    return bits;
  }
  // Unsigned is tested first because is_number_integer is also true for unsigned values, and one
  // too big for int64_t would not survive the signed read. The mask keeps the ten stage bits, so
  // 1025 gives 1.
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    return u > 0 ? static_cast<uint32_t>(u & 1023u) : 0u;
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    // Negative numbers give 0; masking them directly would switch stages off, as -1 has every bit
    // set.
    return i > 0 ? static_cast<uint32_t>(i & 1023) : 0u;
  }
  return 0;
}

static json CurvePointsJson(const ToneCurve& c) {
  json arr = json::array();
  // Keeps the loop inside the 16 slots whatever `count` holds.
  int n = std::min<int>(std::max<int>(c.count, 0), 16);
  for (int i = 0; i < n; ++i)
    arr.push_back(json::array({static_cast<double>(c.points[i].x), static_cast<double>(c.points[i].y)}));
  return arr;
}

// An identity curve erases its key, so writing into an object that already holds an older curve
// leaves no stale entry. A target that is not an object is replaced by an empty one, losing its
// former content.
void CurvesToJson(const CurveSet& curves, json& target, const std::string& suffix) {
  if (!target.is_object()) target = json::object();
  for (int c = 0; c < 4; ++c) {
    std::string key = std::string("curve_") + CurveChannelKey(c) + suffix;
    if (ToneCurveIsIdentity(curves.curves[c]))
      target.erase(key);
    else
      target[key] = CurvePointsJson(curves.curves[c]);
  }
}

// `out` becomes the identity curve first, so a false return still leaves a usable curve. One
// malformed point refuses the whole curve.
bool ToneCurveFromJson(const json& v, ToneCurve& out) {
  out = IdentityToneCurve();
  // Up to 64 points may come in although a curve holds 16, because CurveSanitize thins out close
  // points before it checks the final count.
  if (!v.is_array() || v.size() < 2 || v.size() > 64) return false;
  std::vector<CurvePoint> pts;
  for (const json& e : v) {
    if (!e.is_array() || e.size() != 2 || !e[0].is_number() || !e[1].is_number()) return false;
    pts.push_back({static_cast<float>(e[0].get<double>()), static_cast<float>(e[1].get<double>())});
  }
  return CurveSanitize(std::move(pts), out);
}

CurveSet CurvesFromJson(const json& v, const std::string& suffix) {
  CurveSet set;
  if (!v.is_object()) return set;
  for (int c = 0; c < 4; ++c) {
    auto it = v.find(std::string("curve_") + CurveChannelKey(c) + suffix);
    // The result can be ignored: on failure the curve is already the identity.
    if (it != v.end()) ToneCurveFromJson(*it, set.curves[c]);
  }
  return set;
}

void HueRangesToJson(const HueRanges& ranges, json& target, const std::string& suffix) {
  if (!target.is_object()) target = json::object();
  // ForEachField takes a non-const reference, so a const record has to be copied to be walked.
  HueRanges copy = ranges;
  HueRangeDetail::ForEachField(copy, [&](const std::string& key, HueRangeField f, float& v) {
    float neutral = f == kHueRangeSaturation ? 1.0f : 0.0f;
    if (v == neutral)
      target.erase(key + suffix);
    else
      target[key + suffix] = static_cast<double>(v);
  });
}

// A missing or non-numeric field stays neutral; only the non-numeric one is reported, under its
// full key with suffix.
HueRanges HueRangesFromJson(const json& v, const std::string& suffix, std::vector<std::string>* rejected) {
  HueRanges h;
  if (!v.is_object()) return h;
  HueRangeDetail::ForEachField(h, [&](const std::string& key, HueRangeField f, float& member) {
    auto it = v.find(key + suffix);
    if (it == v.end()) return;
    if (!it->is_number()) {
      if (rejected) rejected->push_back(key + suffix);
      return;
    }
    member = HueRangeDetail::ClampHueRangeValue(f, static_cast<float>(it->get<double>()));
  });
  return h;
}

// Takes keys without a suffix, such as "range_reds_hue" or "lightness". An unknown key returns
// false and changes nothing.
bool HueRangesSetByKey(HueRanges& ranges, const std::string& key, float value) {
  bool found = false;
  HueRangeDetail::ForEachField(ranges, [&](const std::string& k, HueRangeField f, float& member) {
    // The walk cannot be stopped early, so later fields are skipped once one has matched.
    if (found || k != key) return;
    member = HueRangeDetail::ClampHueRangeValue(f, value);
    found = true;
  });
  return found;
}

json GradingToJson(const GradingParams& g, GradingKeys keys) {
  json o = json::object();
  auto d = [](float f) { return static_cast<double>(f); };
  o["exposure"] = d(g.exposure);
  o["gamma"] = d(g.gamma);
  o["rgb"] = json::array({d(g.rgb[0]), d(g.rgb[1]), d(g.rgb[2])});
  o["brightness"] = d(g.brightness);
  o["contrast"] = d(g.contrast);
  o["in_black"] = d(g.in_black);
  o["in_white"] = d(g.in_white);
  o["in_gamma"] = d(g.in_gamma);
  o["out_black"] = d(g.out_black);
  o["out_white"] = d(g.out_white);
  o["hue"] = d(g.hue);
  o["saturation"] = d(g.saturation);
  o["white_balance_temp"] = d(g.white_balance_temp);
  o["white_balance_tint"] = d(g.white_balance_tint);
  o["offset"] = json::array({d(g.offset[0]), d(g.offset[1]), d(g.offset[2])});
  // Written only when a known stage is off; a missing key reads back as 0.
  if (g.stages_off & 1023u) o["stages_off"] = GradeStagesOffToJson(g.stages_off);
  CurvesToJson(g.curves, o, "");
  HueRangesToJson(g.hue_ranges, o, "");
  // With GradeOnly these three keys are absent, and reading such an object back gives mask 0 and
  // both spaces 1.
  if (keys == GradingKeys::All) {
    o["mask"] = g.mask;
    o["input_space"] = g.input_space;
    o["display_space"] = g.display_space;
  }
  return o;
}

GradingParams GradingFromJson(const json& v, std::vector<std::string>* rejected) {
  using namespace GradingJsonDetail;
  GradingParams g;
  if (!v.is_object()) return g;
  auto reject = [&](const char* key) {
    if (rejected) rejected->push_back(key);
  };
  struct ScalarKey {
    const char* key;
    ColorField field;
  };
  // These keys are the JSON names and are not all the same as ColorFieldInfo::key:
  // "white_balance_temp" here is "wb_temp" in the field table.
  static const ScalarKey scalars[] = {
      {"exposure", ColorField::Exposure},     {"gamma", ColorField::Gamma},
      {"brightness", ColorField::Brightness}, {"contrast", ColorField::Contrast},
      {"in_black", ColorField::InBlack},      {"in_white", ColorField::InWhite},
      {"in_gamma", ColorField::InGamma},      {"out_black", ColorField::OutBlack},
      {"out_white", ColorField::OutWhite},    {"hue", ColorField::Hue},
      {"saturation", ColorField::Saturation}, {"white_balance_temp", ColorField::WbTemp},
      {"white_balance_tint", ColorField::WbTint},
  };
  for (const ScalarKey& s : scalars) {
    bool bad = false;
    float val = FloatOr(v, s.key, ColorFieldNeutral(s.field), &bad);
    if (bad) reject(s.key);
    // The setter runs even for a default, and it applies the limits: gamma 0 is stored as 0.1.
    ColorFieldSet(g, s.field, val);
  }
  const float ones[3] = {1, 1, 1}, zeros[3] = {0, 0, 0};
  float t[3];
  bool bad = false;
  TripleOr(v, "rgb", t, ones, &bad);
  if (bad) reject("rgb");
  ColorFieldSet(g, ColorField::GainR, t[0]);
  ColorFieldSet(g, ColorField::GainG, t[1]);
  ColorFieldSet(g, ColorField::GainB, t[2]);
  bad = false;
  TripleOr(v, "offset", t, zeros, &bad);
  if (bad) reject("offset");
  ColorFieldSet(g, ColorField::OffsetR, t[0]);
  ColorFieldSet(g, ColorField::OffsetG, t[1]);
  ColorFieldSet(g, ColorField::OffsetB, t[2]);
  bad = false;
  int mask = IntOr(v, "mask", 0, &bad);
  if (bad) reject("mask");
  // A mask outside 0 to 5 becomes 0, not the nearest limit, whereas the two spaces below are
  // clamped: input_space 9 becomes 7.
  g.mask = (mask >= 0 && mask <= 5) ? mask : 0;
  bad = false;
  int in_space = IntOr(v, "input_space", 1, &bad);
  if (bad) reject("input_space");
  ColorFieldSet(g, ColorField::InputSpace, static_cast<float>(in_space));
  bad = false;
  int out_space = IntOr(v, "display_space", 1, &bad);
  if (bad) reject("display_space");
  ColorFieldSet(g, ColorField::DisplaySpace, static_cast<float>(out_space));
  auto it = v.find("stages_off");
  if (it != v.end()) g.stages_off = GradeStagesOffFromJson(*it);
  g.curves = CurvesFromJson(v, "");
  g.hue_ranges = HueRangesFromJson(v, "", rejected);
  return g;
}
