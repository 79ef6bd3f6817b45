// What a point of a drawn scope plot means: the level and picture column on
// the waveform or parade, the histogram bin and its share of the pixels, or
// hue, saturation and the nearest colour target on the vectorscope. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct ScopeResults;

// 0 histogram, 1 parade, 2 waveform, 3 vectorscope.
using ScopeReadoutKind = std::int32_t;

struct ScopeRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct ScopePlotGeometry {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  ScopeRect inner;
  ScopeRect panels[3];
  ScopeRect square;
  float target_radius = 3.0f;
};

struct ScopeAxes {
  float level_low = 0.0f;
  float level_high = 1.0f;
  std::int32_t waveform_rows = 128;
  std::int32_t parade_rows = 128;
  std::int32_t vectorscope_size = 129;
  float vectorscope_range = 0.5f;
  std::int32_t bins = 256;
  // The results' histogram (bin count and R, G, B, luma), null when not computed.
  const std::vector<std::uint32_t>* histogram = nullptr;
  std::int32_t histogram_bins = 0;
  std::uint64_t samples = 0;
  float visible_low = 0.0f;
  float visible_high = 0.0f;
  std::int32_t picture_width = 0;
};

struct ScopeReading {
  bool valid = false;
  ScopeReadoutKind kind = 0;
  std::int32_t channel = -1;
  bool inside = true;
  std::int32_t column = -1;
  float level = 0.0f;
  float cb = 0.0f;
  float cr = 0.0f;
  float hue = 0.0f;
  float saturation = 0.0f;
  std::int32_t target = -1;
  bool near = false;
  std::int32_t bin = -1;
  bool have_percentages = false;
  float percentages[4] = {0, 0, 0, 0};
  float height = 0.5f;
};

struct ScopeProbeState {
  bool frozen = false;
  ScopeReading reading;
  std::string copy_text;
};

// The parade panels and the vectorscope square of a plot, as the plot draws them.
ScopePlotGeometry ScopePlotGeometryFor(float min_x, float min_y, float max_x, float max_y, float scale);
// The axes of a results record (null: defaults) with the visible columns.
ScopeAxes ScopeAxesFor(const ScopeResults* results, float visible_low, float visible_high,
                       std::int32_t picture_width);

ScopeReading ScopeReadingAt(const ScopePlotGeometry& g, const ScopeAxes& axes, ScopeReadoutKind kind, float x,
                            float y);
std::string ScopeReadingLabel(const ScopeReading& reading, bool multi_line);
const char* ScopeTargetName(std::int32_t index);
const char* ScopeReadoutChannelName(std::int32_t channel);
nlohmann::json ScopeProbeJson(const ScopeProbeState& probe);

// The colour targets: 75 % primaries and secondaries of Rec. 709 as (Cb, Cr).
struct ScopeTarget {
  const char* name;
  float cb, cr;
};
const ScopeTarget* ScopeTargets();  // six entries

// A chroma mapped into a vectorscope square of `size` cells and `range`.
void ScopeVectorscopePoint(const ScopeRect& square, std::int32_t size, float range, float cb, float cr, float* x,
                           float* y);
