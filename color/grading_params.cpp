/*
 * Implements the grade record's comparison and reset, the tables describing its fields, stages and
 * panel groups, and the text summaries built from them. A field edit goes through ColorFieldSet,
 * which limits the value by its table row and writes it to the matching member. Summaries first
 * ask whether a stage is neutral, and a panel group's summary joins those of its stages. Tables
 * are built on first use and looked up by enum number, so their row order must follow the enums.
 * CurveSanitize turns loose points into a zero-filled curve that can be compared by bytes.
 */
#include "color/grading_params.h"

#include "color/hue_ranges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Stricter than comparing floats: 0 and minus zero count as different, while a NaN equals another
// with the same bits. It relies on the record having no padding, which the header asserts.
bool GradesEqualBytes(const GradingParams& a, const GradingParams& b) {
  return std::memcmp(&a, &b, sizeof(GradingParams)) == 0;
}

void ResetTrackGrading(GradingParams& grade) {
  // Zero the bytes first so the record compares equal to a new one.
  std::memset(static_cast<void*>(&grade), 0, sizeof(GradingParams));
  // Constructing in place brings back the neutral values that are not zero, such as gamma 1. No
  // destructor call is needed, since the record owns nothing.
  new (&grade) GradingParams();
}

namespace {

// Indexed like CurveSet::curves. The keys become part of JSON names such as "curve_master", so
// changing one stops stored curves from being found; the names below appear only in summaries.
const char* const kCurveKeys[4] = {"master", "r", "g", "b"};
const char* const kCurveNames[4] = {"RGB", "R", "G", "B"};
// In the order of HueRanges::ranges; these too are part of stored JSON keys, as in
// "range_reds_hue".
const char* const kRangeKeys[6] = {"reds", "yellows", "greens", "cyans", "blues", "magentas"};
const char* const kRangeNames[6] = {"Reds", "Yellows", "Greens", "Cyans", "Blues", "Magentas"};

// Gives a valid row number for any input: -1 maps to the first row and 99 to the last. Code that
// must not act on a wrong field uses ValidField instead.
int ClampFieldNumber(ColorField field) { return std::clamp(static_cast<int>(field), 0, kColorFieldCount - 1); }

bool ValidField(ColorField field) {
  int n = static_cast<int>(field);
  return n >= 0 && n < kColorFieldCount;
}

// Returns null for InputSpace and DisplaySpace, which are stored as integers, and for numbers
// outside the enum. Callers must deal with those before dereferencing.
float* FloatMember(GradingParams& g, ColorField f) {
  switch (f) {
    case ColorField::WbTemp: return &g.white_balance_temp;
    case ColorField::WbTint: return &g.white_balance_tint;
    case ColorField::OffsetR: return &g.offset[0];
    case ColorField::OffsetG: return &g.offset[1];
    case ColorField::OffsetB: return &g.offset[2];
    case ColorField::GainR: return &g.rgb[0];
    case ColorField::GainG: return &g.rgb[1];
    case ColorField::GainB: return &g.rgb[2];
    case ColorField::Exposure: return &g.exposure;
    case ColorField::InBlack: return &g.in_black;
    case ColorField::InGamma: return &g.in_gamma;
    case ColorField::InWhite: return &g.in_white;
    case ColorField::OutBlack: return &g.out_black;
    case ColorField::OutWhite: return &g.out_white;
    case ColorField::Brightness: return &g.brightness;
    case ColorField::Contrast: return &g.contrast;
    case ColorField::Hue: return &g.hue;
    case ColorField::Saturation: return &g.saturation;
    case ColorField::Gamma: return &g.gamma;
    default: return nullptr;
  }
}

// The format must take exactly one double. Text beyond 63 characters is cut, never written past
// the buffer.
std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string Join(const std::vector<std::string>& items, const char* sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

const char* kDot = " \xC2\xB7 ";     // " · "
// Has no spaces around it, unlike the two separators, because it stands alone as the whole summary
// when there is nothing to show.
const char* kDash = "\xE2\x80\x94";  // "—"
const char* kArrow = " \xE2\x86\x92 ";  // " → "

}  // namespace

const std::vector<ColorFieldInfo>& ColorFieldInfos() {
  using F = ColorField;
  using S = ColorStage;
  // Row n must describe the ColorField with number n, because ColorFieldInfoOf indexes by it. The
  // numbers in a row are minimum, maximum, drag speed and wheel step. Both gamma fields start at
  // 0.1, so a stored gamma cannot reach 0 through ColorFieldSet.
  static const std::vector<ColorFieldInfo> table = {
      {F::InputSpace, S::InputSpace, "input_space", "Input Color Space", 0, 7, 1, 1, "%.0f", true},
      {F::WbTemp, S::WhiteBalance, "wb_temp", "WB Temp", -1, 1, 0.005f, 0.01f, "%+.2f", false},
      {F::WbTint, S::WhiteBalance, "wb_tint", "WB Tint", -1, 1, 0.005f, 0.01f, "%+.2f", false},
      {F::OffsetR, S::WhiteBalance, "offset_r", "Offset R", -0.5f, 0.5f, 0.002f, 0.01f, "%+.3f", false},
      {F::OffsetG, S::WhiteBalance, "offset_g", "Offset G", -0.5f, 0.5f, 0.002f, 0.01f, "%+.3f", false},
      {F::OffsetB, S::WhiteBalance, "offset_b", "Offset B", -0.5f, 0.5f, 0.002f, 0.01f, "%+.3f", false},
      {F::GainR, S::RgbGain, "gain_r", "R", 0, 10, 0.01f, 0.05f, "%.2f", false},
      {F::GainG, S::RgbGain, "gain_g", "G", 0, 10, 0.01f, 0.05f, "%.2f", false},
      {F::GainB, S::RgbGain, "gain_b", "B", 0, 10, 0.01f, 0.05f, "%.2f", false},
      {F::Exposure, S::Exposure, "exposure", "Exposure", -20, 20, 0.05f, 0.05f, "%+.2f", false},
      {F::InBlack, S::Levels, "in_black", "Input Black", 0, 1, 0.005f, 0.005f, "%.3f", false},
      {F::InGamma, S::Levels, "in_gamma", "Midtones (Gamma)", 0.1f, 10, 0.01f, 0.01f, "%.2f", false},
      {F::InWhite, S::Levels, "in_white", "Input White", 0, 1, 0.005f, 0.005f, "%.3f", false},
      {F::OutBlack, S::Levels, "out_black", "Output Black", 0, 1, 0.005f, 0.005f, "%.3f", false},
      {F::OutWhite, S::Levels, "out_white", "Output White", 0, 1, 0.005f, 0.005f, "%.3f", false},
      {F::Brightness, S::BrightnessContrast, "brightness", "Brightness", -1, 1, 0.01f, 0.01f, "%+.2f", false},
      {F::Contrast, S::BrightnessContrast, "contrast", "Contrast", 0, 5, 0.01f, 0.01f, "%.2f", false},
      {F::Hue, S::HueSaturation, "hue", "Hue", -180, 180, 1, 1, "%+.1f", false},
      {F::Saturation, S::HueSaturation, "saturation", "Saturation", 0, 5, 0.01f, 0.01f, "%.2f", false},
      {F::Gamma, S::Gamma, "gamma", "Gamma", 0.1f, 10, 0.05f, 0.05f, "%.2f", false},
      {F::DisplaySpace, S::DisplayLut, "display_space", "Display Space", 0, 7, 1, 1, "%.0f", true},
  };
  return table;
}

const ColorFieldInfo& ColorFieldInfoOf(ColorField field) { return ColorFieldInfos()[ClampFieldNumber(field)]; }

// Integer fields are returned as floats so that callers can treat all fields alike. A number
// outside the enum gives 0.
float ColorFieldGet(const GradingParams& grade, ColorField field) {
  if (!ValidField(field)) return 0.0f;
  if (field == ColorField::InputSpace) return static_cast<float>(grade.input_space);
  if (field == ColorField::DisplaySpace) return static_cast<float>(grade.display_space);
  // The cast only lets FloatMember serve reading as well; nothing is written through the pointer.
  // The checks above guarantee it is not null.
  return *FloatMember(const_cast<GradingParams&>(grade), field);
}

// Replaces a non-finite value, rounds integer fields, then applies the row's limits. Exposure 25
// gives 20, input_space 2.5 gives 3, and gamma NaN gives 1.
float ColorFieldClamp(ColorField field, float value) {
  const ColorFieldInfo& row = ColorFieldInfoOf(field);
  if (!std::isfinite(value)) {
    // A default grade supplies the neutral value. This step must come before the limits, because
    // NaN fails every comparison and min and max would not handle it dependably.
    static const GradingParams neutral;
    value = ValidField(field) ? ColorFieldGet(neutral, field) : 0.0f;
  }
  if (row.integer) value = std::round(value);  // halves away from zero
  return std::max(std::min(value, row.max), row.min);
}

// Returns the value after limiting, so the caller can show what was really stored. For a field
// outside the enum nothing is written, though a limited value still comes back.
float ColorFieldSet(GradingParams& grade, ColorField field, float value) {
  float v = ColorFieldClamp(field, value);
  if (!ValidField(field)) return v;
  // The value is already whole here, since the clamp rounds integer fields, so the casts lose
  // nothing.
  if (field == ColorField::InputSpace)
    grade.input_space = static_cast<int32_t>(v);
  else if (field == ColorField::DisplaySpace)
    grade.display_space = static_cast<int32_t>(v);
  else
    *FloatMember(grade, field) = v;
  return v;
}

// Must agree with the member defaults of GradingParams; otherwise a new grade would not count as
// neutral in ColorStageIsNeutral. Multipliers, gammas and white points rest at 1, and so do the
// two space indices.
float ColorFieldNeutral(ColorField field) {
  switch (field) {
    case ColorField::InputSpace:
    case ColorField::GainR:
    case ColorField::GainG:
    case ColorField::GainB:
    case ColorField::InGamma:
    case ColorField::InWhite:
    case ColorField::OutWhite:
    case ColorField::Contrast:
    case ColorField::Saturation:
    case ColorField::Gamma:
    case ColorField::DisplaySpace: return 1.0f;
    default: return 0.0f;
  }
}

const std::vector<ColorStageInfo>& ColorStages() {
  using S = ColorStage;
  // Row n must be the stage with number n, as lookups index by it. The keys are what "stages_off"
  // lists hold in JSON, and a renamed key would be ignored when an older list is read.
  static const std::vector<ColorStageInfo> table = {
      {S::InputSpace, "input_space", "Input Space", false, "Reset Input Space (sRGB)"},
      {S::WhiteBalance, "white_balance", "White Balance & Offset", false, "Reset White Balance & Offset"},
      {S::RgbGain, "rgb_gain", "RGB Multiplier", false, "Reset RGB Multiplier"},
      {S::Exposure, "exposure", "Exposure", false, "Reset Exposure"},
      {S::Levels, "levels", "Levels", false, "Reset Levels"},
      {S::BrightnessContrast, "brightness_contrast", "Brightness & Contrast", false, "Reset Brightness & Contrast"},
      {S::HueSaturation, "hue_saturation", "Hue & Saturation", false, "Reset Hue & Saturation"},
      {S::Curves, "curves", "Curves", true, "Reset Curves"},
      {S::Gamma, "gamma", "Gamma", false, "Reset Gamma"},
      {S::DisplayLut, "display_lut", "Display & LUT", false, "Reset Display Space (sRGB)"},
  };
  return table;
}

// Returns an empty string out of range, never null. The text is a literal, so the pointer stays
// valid for the whole run.
const char* GradeStageKey(int stage) {
  if (stage < 0 || stage >= kColorStageCount) return "";
  return ColorStages()[stage].key;
}

// Fields come back in table order. The list is empty for Curves, which has no single-number
// fields.
std::vector<ColorField> ColorStageFields(ColorStage stage) {
  std::vector<ColorField> out;
  for (const ColorFieldInfo& row : ColorFieldInfos())
    if (row.stage == stage) out.push_back(row.field);
  return out;
}

ToneCurve IdentityToneCurve() { return ToneCurve{}; }

// Compares bytes, not shape: a curve with points (0,0), (0.5,0.5) and (1,1) is a straight line but
// is not the identity, because its count is 3. Unused slots must be zero for a match.
bool ToneCurveIsIdentity(const ToneCurve& curve) {
  ToneCurve id;
  return std::memcmp(&id, &curve, sizeof(ToneCurve)) == 0;
}

bool ColorStageIsNeutral(const GradingParams& grade, ColorStage stage) {
  // Curves has no rows in the field table, so without this branch the loop below would find
  // nothing and call every curve neutral.
  if (stage == ColorStage::Curves) {
    for (const ToneCurve& c : grade.curves.curves)
      if (!ToneCurveIsIdentity(c)) return false;
    return true;
  }
  // The hue ranges are not in the field table either, so they are checked apart from hue and
  // saturation.
  if (stage == ColorStage::HueSaturation && !HueRangesNeutral(grade.hue_ranges)) return false;
  // The test is a negated equality, so a NaN counts as changed.
  for (ColorField f : ColorStageFields(stage))
    if (!(ColorFieldGet(grade, f) == ColorFieldNeutral(f))) return false;
  return true;
}

// Builds the short text for one stage. The name lists and LUT arguments matter only to InputSpace
// and DisplayLut; the other stages use the grade alone.
std::string ColorStageSummary(const GradingParams& g, ColorStage stage, const std::vector<std::string>& input_names,
                              const std::vector<std::string>& display_names, const std::string& lut_name,
                              bool lut_shown) {
  auto name_at = [](const std::vector<std::string>& names, int index) -> std::string {
    // An index beyond the supplied list shows "-" instead of reading outside it.
    if (index < 0 || index >= static_cast<int>(names.size())) return "-";
    return names[index];
  };
  int n = static_cast<int>(stage);
  // The two space stages return before the neutral check, so they show their current choice even
  // at its default.
  if (stage == ColorStage::InputSpace) return name_at(input_names, g.input_space) + " \xE2\x86\x92 ACEScg";
  if (stage == ColorStage::DisplayLut) {
    std::string s = name_at(display_names, g.display_space) + " \xC2\xB7 LUT: ";
    if (lut_name.empty())
      s += "none (load...)";
    else
      s += lut_name + (lut_shown ? "" : " (off)");
    return s;
  }
  if (n < 0 || n >= kColorStageCount || ColorStageIsNeutral(g, stage)) return kDash;
  std::vector<std::string> items;
  switch (stage) {
    case ColorStage::WhiteBalance:
      // Temperature and tint are shown together as soon as either differs from 0, so the reader
      // sees the pair.
      if (g.white_balance_temp != 0 || g.white_balance_tint != 0)
        items.push_back("T " + Fmt("%+.2f", g.white_balance_temp) + "  Ti " + Fmt("%+.2f", g.white_balance_tint));
      if (g.offset[0] != 0 || g.offset[1] != 0 || g.offset[2] != 0)
        items.push_back("Lift " + Fmt("%+.2f", g.offset[0]) + " " + Fmt("%+.2f", g.offset[1]) + " " +
                        Fmt("%+.2f", g.offset[2]));
      break;
    case ColorStage::RgbGain:
      items = {Fmt("%.2f", g.rgb[0]), Fmt("%.2f", g.rgb[1]), Fmt("%.2f", g.rgb[2])};
      break;
    case ColorStage::Exposure: items.push_back(Fmt("%+.2f", g.exposure) + " EV"); break;
    case ColorStage::Levels: {
      std::string s = Fmt("%.2f", g.in_black) + kDot + Fmt("%.2f", g.in_gamma) + kDot + Fmt("%.2f", g.in_white);
      // The output half appears only when changed. Output white 0.9 with the rest neutral gives
      // "0.00 · 1.00 · 1.00 → 0.00 · 0.90".
      if (g.out_black != 0 || g.out_white != 1)
        s += kArrow + Fmt("%.2f", g.out_black) + kDot + Fmt("%.2f", g.out_white);
      items.push_back(s);
      break;
    }
    case ColorStage::BrightnessContrast:
      if (g.brightness != 0) items.push_back("Br " + Fmt("%+.2f", g.brightness));
      if (g.contrast != 1) items.push_back("Ct " + Fmt("%.2f", g.contrast));
      break;
    case ColorStage::HueSaturation: {
      if (g.hue != 0) items.push_back("Hue " + Fmt("%+.0f", g.hue));
      if (g.saturation != 1) items.push_back("Sat " + Fmt("%.2f", g.saturation));
      std::string ranges = HueRangesSummary(g.hue_ranges);
      if (!ranges.empty()) items.push_back(ranges);
      break;
    }
    case ColorStage::Curves:
      for (int c = 0; c < 4; ++c)
        if (!ToneCurveIsIdentity(g.curves.curves[c])) items.push_back(kCurveNames[c]);
      break;
    case ColorStage::Gamma: items.push_back(Fmt("%.2f", g.gamma)); break;
    default: break;
  }
  if (items.empty()) return kDash;
  return Join(items, kDot);
}

const std::vector<ColorPanelGroupInfo>& ColorPanelGroups() {
  using S = ColorStage;
  // Rows follow ColorPanelGroup, since the group summary indexes by its number. InputSpace and
  // DisplayLut belong to no group.
  static const std::vector<ColorPanelGroupInfo> table = {
      {ColorPanelGroup::Balance, "balance", "Balance", {S::WhiteBalance, S::RgbGain}},
      {ColorPanelGroup::Tone, "tone", "Tone", {S::Exposure, S::Levels, S::BrightnessContrast}},
      {ColorPanelGroup::Color, "color", "Color", {S::HueSaturation}},
      {ColorPanelGroup::CurvesGamma, "curves_gamma", "Curves and gamma", {S::Curves, S::Gamma}},
  };
  return table;
}

// Neutral stages are left out, even when switched off. `stage_on` is indexed by stage number and
// may be null, in which case nothing is marked. Exposure 1 and contrast 1.2 with the latter's
// stage off give "Exposure +1.00 EV · Brightness & Contrast Ct 1.20 (off)".
std::string ColorPanelGroupSummary(const GradingParams& grade, ColorPanelGroup group, const bool stage_on[10]) {
  int n = std::clamp(static_cast<int>(group), 0, 3);
  std::vector<std::string> items;
  for (ColorStage s : ColorPanelGroups()[n].stages) {
    if (ColorStageIsNeutral(grade, s)) continue;
    const ColorStageInfo& info = ColorStages()[static_cast<int>(s)];
    // Empty names are enough here because no group contains a stage that uses them.
    std::string item = std::string(info.label) + " " + ColorStageSummary(grade, s, {}, {}, "", false);
    if (stage_on && !stage_on[static_cast<int>(s)]) item += " (off)";
    items.push_back(item);
  }
  if (items.empty()) return kDash;
  return Join(items, kDot);
}

const char* CurveChannelKey(int channel) { return (channel >= 0 && channel < 4) ? kCurveKeys[channel] : ""; }

// Cleans, sorts and thins the points, then builds the curve. `out` is the identity until
// everything has passed, so a false return never leaves a half-built curve.
bool CurveSanitize(std::vector<CurvePoint> points, ToneCurve& out) {
  out = IdentityToneCurve();
  std::vector<CurvePoint> kept;
  for (CurvePoint p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    p.x = std::clamp(p.x, 0.0f, 1.0f);
    p.y = std::clamp(p.y, 0.0f, 1.0f);
    kept.push_back(p);
  }
  if (kept.empty()) return false;
  // A stable sort keeps points with equal x in the order given. Of several at x 0 the first
  // therefore becomes the start, and of several at x 1 the last becomes the end.
  std::stable_sort(kept.begin(), kept.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
  if (kept.size() < 2) return false;
  // The curve must span the full range. The test follows clamping, so a point given at x -0.2 has
  // become 0 and counts as the start.
  if (kept.front().x != 0.0f || kept.back().x != 1.0f) return false;
  std::vector<CurvePoint> list{kept.front()};
  for (size_t i = 1; i + 1 < kept.size(); ++i) {
    // An inner point must lie at least 0.01 after the last one kept and 0.01 before 1. With x at
    // 0, 0.005, 0.3, 0.305 and 1, the points at 0, 0.3 and 1 remain. This keeps x strictly rising.
    if (kept[i].x >= list.back().x + 0.01f && kept[i].x <= 1.0f - 0.01f) list.push_back(kept[i]);
  }
  list.push_back(kept.back());
  // Counted after thinning, so a longer input can still fit. A curve that is too long is refused,
  // not cut short.
  if (list.size() > 16) return false;
  ToneCurve c;
  // Clears the default points and all unused slots, because curves are compared by bytes.
  std::memset(static_cast<void*>(&c), 0, sizeof c);
  c.count = static_cast<int32_t>(list.size());
  for (size_t i = 0; i < list.size(); ++i) c.points[i] = list[i];
  out = c;
  return true;
}

const char* HueRangeKeyName(int range) { return (range >= 0 && range < 6) ? kRangeKeys[range] : ""; }
const char* HueRangeName(int range) { return (range >= 0 && range < 6) ? kRangeNames[range] : ""; }
const char* HueRangeFieldKey(HueRangeField field) {
  switch (field) {
    case kHueRangeHue: return "hue";
    case kHueRangeSaturation: return "saturation";
    case kHueRangeLightness: return "lightness";
  }
  // Reached only when a number outside the three enum values was cast to the type.
  return "";
}
