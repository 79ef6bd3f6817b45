// The grade of one track: a plain fixed-size record copied by value wherever a
// grade travels, with the tables of its colour fields, stages and panel groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// In a curve built by CurveSanitize both coordinates lie in 0 to 1, and x rises strictly from
// point to point.
struct CurvePoint {
  float x = 0.0f;
  float y = 0.0f;
};

// At most 16 points; slots from `count` on are kept at zero so grades compare
// byte for byte.
struct ToneCurve {
  // Number of slots in use; CurveSanitize yields 2 to 16.
  int32_t count = 2;
  CurvePoint points[16] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
};

// master, red, green, blue
struct CurveSet {
  ToneCurve curves[4];
};

// The numbers are fixed so that a plain int can be cast to a field.
enum HueRangeField : int { kHueRangeHue = 0, kHueRangeSaturation = 1, kHueRangeLightness = 2 };

// Neutral by default. ClampHueRangeValue limits hue to -180 to 180, saturation to 0 to 2 and
// lightness to -1 to 1.
struct HueRange {
  float hue = 0.0f;
  float saturation = 1.0f;
  float lightness = 0.0f;
};

// reds, yellows, greens, cyans, blues, magentas, then one global lightness
struct HueRanges {
  HueRange ranges[6];
  float lightness = 0.0f;
};

// The defaults make a neutral grade. Keep only plain members without pointers or padding: the
// record is compared and cleared as raw bytes. A new editable field also needs a ColorField entry,
// a table row, a case in FloatMember and its neutral value.
struct GradingParams {
  float exposure = 0.0f;
  float gamma = 1.0f;
  float rgb[3] = {1.0f, 1.0f, 1.0f};
  float brightness = 0.0f;
  float contrast = 1.0f;
  float in_black = 0.0f;
  float in_white = 1.0f;
  float in_gamma = 1.0f;
  float out_black = 0.0f;
  float out_white = 1.0f;
  float hue = 0.0f;
  float saturation = 1.0f;
  float white_balance_temp = 0.0f;
  float white_balance_tint = 0.0f;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  // The JSON reader accepts 0 to 5 and turns anything else into 0.
  int32_t mask = 0;
  int32_t input_space = 1;
  int32_t display_space = 1;
  // Bit n set means the ColorStage with number n is off, so 4 switches off RgbGain.
  uint32_t stages_off = 0;
  CurveSet curves;
  HueRanges hue_ranges;

  GradingParams() = default;
};

static_assert(sizeof(ToneCurve) == 4 + 16 * 8, "ToneCurve must have no padding");
// 23 counts the four-byte values ahead of the curves, with `rgb` and `offset` as three each.
// Adding a member means raising it.
static_assert(sizeof(GradingParams) == 4 * 23 + sizeof(CurveSet) + sizeof(HueRanges),
              "GradingParams must have no padding");

// Byte-for-byte comparison (the record has no gaps).
bool GradesEqualBytes(const GradingParams& a, const GradingParams& b);

void ResetTrackGrading(GradingParams& grade);

// The number is the row in ColorFieldInfos, so both must be reordered together.
enum class ColorField : int {
  InputSpace = 0,
  WbTemp,
  WbTint,
  OffsetR,
  OffsetG,
  OffsetB,
  GainR,
  GainG,
  GainB,
  Exposure,
  InBlack,
  InGamma,
  InWhite,
  OutBlack,
  OutWhite,
  Brightness,
  Contrast,
  Hue,
  Saturation,
  Gamma,
  DisplaySpace,
};
// Must stay one more than the last field, DisplaySpace, which is 20.
constexpr int kColorFieldCount = 21;

// The number is both the row in ColorStages and the bit in `stages_off`; reordering would change
// the meaning of masks saved as integers.
enum class ColorStage : int {
  InputSpace = 0,
  WhiteBalance,
  RgbGain,
  Exposure,
  Levels,
  BrightnessContrast,
  HueSaturation,
  Curves,
  Gamma,
  DisplayLut,
};
// The JSON code masks stage bits with 1023, ten ones, which has to change along with this count.
constexpr int kColorStageCount = 10;

struct ColorFieldInfo {
  ColorField field;
  ColorStage stage;
  const char* key;
  const char* label;
  float min;
  float max;
  float drag_speed;
  float wheel_step;
  const char* format;
  // True for the fields held as int32_t; ColorFieldClamp rounds their values.
  bool integer;
};

struct ColorStageInfo {
  ColorStage stage;
  const char* key;
  const char* label;
  bool is_new;
  const char* reset_label;
};

enum class ColorPanelGroup : int { Balance = 0, Tone, Color, CurvesGamma };

struct ColorPanelGroupInfo {
  ColorPanelGroup group;
  const char* key;
  const char* label;
  std::vector<ColorStage> stages;
};

const std::vector<ColorFieldInfo>& ColorFieldInfos();
const ColorFieldInfo& ColorFieldInfoOf(ColorField field);
float ColorFieldGet(const GradingParams& grade, ColorField field);
float ColorFieldClamp(ColorField field, float value);
float ColorFieldSet(GradingParams& grade, ColorField field, float value);
float ColorFieldNeutral(ColorField field);

// One field edit as the colour panel returns it, already clamped.
struct ColorEdit {
  ColorField field = ColorField::Exposure;
  float value = 0.0f;
};

const std::vector<ColorStageInfo>& ColorStages();
const char* GradeStageKey(int stage);
std::vector<ColorField> ColorStageFields(ColorStage stage);
bool ColorStageIsNeutral(const GradingParams& grade, ColorStage stage);
std::string ColorStageSummary(const GradingParams& grade, ColorStage stage,
                              const std::vector<std::string>& input_names,
                              const std::vector<std::string>& display_names, const std::string& lut_name,
                              bool lut_shown);

const std::vector<ColorPanelGroupInfo>& ColorPanelGroups();
// `stage_on` has one entry per ColorStage and may be null.
std::string ColorPanelGroupSummary(const GradingParams& grade, ColorPanelGroup group, const bool stage_on[10]);

const char* CurveChannelKey(int channel);
ToneCurve IdentityToneCurve();
bool ToneCurveIsIdentity(const ToneCurve& curve);
bool CurveSanitize(std::vector<CurvePoint> points, ToneCurve& out);

const char* HueRangeKeyName(int range);
const char* HueRangeName(int range);
const char* HueRangeFieldKey(HueRangeField field);
