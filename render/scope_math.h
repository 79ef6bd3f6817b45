// The numbers behind the video scopes: per-channel and luma histograms, a luma
// waveform, an RGB parade, a vectorscope and clip counts, computed from the
// display-encoded picture (Rec. 709 luma and chroma, no linearisation).
// Pure; a record's storage is reused from one compute to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

// Scope bits.
constexpr std::uint32_t kScopeHistogram = 1;
constexpr std::uint32_t kScopeWaveform = 2;
constexpr std::uint32_t kScopeParade = 4;
constexpr std::uint32_t kScopeVectorscope = 8;

enum ScopeLayout : std::int32_t {
  kScopeRgba8 = 0,
  kScopeRgb8 = 1,
  kScopeRgba32f = 2,
  kScopeRgb32f = 3,
};

struct ScopeImage {
  const void* pixels = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t stride = 0;  // 0: width x pixel size
  std::int32_t layout = kScopeRgba8;
};

// The defaults are what the scope capture computes with.
struct ScopeOptions {
  std::uint32_t scopes = kScopeHistogram | kScopeWaveform | kScopeParade | kScopeVectorscope;
  std::int32_t step = 1;
  std::int32_t bins = 256;
  std::int32_t waveform_width = 256;
  std::int32_t waveform_height = 128;
  std::int32_t parade_width = 128;
  std::int32_t parade_height = 128;
  std::int32_t vectorscope_size = 129;
  float level_low = 0.0f;
  float level_high = 1.0f;
  float vectorscope_range = 0.5f;
  float black_threshold = 0.5f / 255.0f;
  float white_threshold = 254.5f / 255.0f;
};

// A count grid; row 0 is the lowest level (or the most negative Cr).
struct ScopeDensity {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> counts;  // row-major: row * width + column
  std::uint32_t peak = 0;
};

struct ScopeResults {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t step = 1;
  std::uint64_t samples = 0;  // 0: no picture
  std::uint32_t computed = 0;
  std::int32_t bins = 0;
  std::vector<std::uint32_t> histogram[4];  // R, G, B, luma
  std::uint32_t histogram_peak = 0;
  ScopeDensity waveform;
  ScopeDensity parade[3];
  ScopeDensity vectorscope;
  std::uint64_t vectorscope_outside = 0;
  std::uint64_t clip_samples = 0;
  std::uint64_t black = 0;  // every channel black
  std::uint64_t white = 0;  // any channel white
  std::uint64_t black_channel[3] = {0, 0, 0};
  std::uint64_t white_channel[3] = {0, 0, 0};
  float level_low = 0.0f;
  float level_high = 1.0f;
  float vectorscope_range = 0.5f;
  // Scratch: the grid column of each sampled picture column.
  std::vector<std::int32_t> waveform_columns;
  std::vector<std::int32_t> parade_columns;

  ScopeResults();
};

void ComputeScopes(const ScopeImage& image, const ScopeOptions& options, ScopeResults& results);

// Writes "samples", "step", "width", "height", "clip" and "histogram" into
// `out`; `results` may be null (no picture).
void ScopesResultsToJson(const ScopeResults* results, nlohmann::json& out);

namespace ScopeMathDetail {

// The 256 floats k / 255.
const float* ByteToFloatTable();

// Rows of a level on a grid of `rows` rows, as the waveform and parade map it.
std::int32_t LevelRow(float value, float low, float high, std::int32_t rows);

}  // namespace ScopeMathDetail
