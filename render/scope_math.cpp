/*
 * Counts one image into histogram, waveform, parade and vectorscope, with clipping totals, in a
 * single pass over the sampled pixels. ComputeScopes clears and sizes the requested grids, chooses
 * a decoder for the pixel layout, runs Accumulate and then finds the peaks. The result record is
 * meant to be reused: a scope that was not requested keeps its old grid, so readers must check the
 * computed bits first. ScopesResultsToJson reports the clipping and histogram parts.
 */
#include "render/scope_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ScopeResults::ScopeResults() = default;

namespace ScopeMathDetail {

const float* ByteToFloatTable() {
  // Built on first use, which C++ makes thread-safe, and kept until exit, so decoders may hold the
  // pointer.
  static const std::vector<float> table = [] {
    std::vector<float> t(256);
    for (int k = 0; k < 256; ++k) t[std::size_t(k)] = float(k) / 255.0f;
    return t;
  }();
  return table.data();
}

// Maps a level to the nearest row, with row 0 at the low end. Over 0..1 with 101 rows, 0.5 gives
// 50.5 and so row 50. Levels outside the range pile up in the end rows, and NaN goes to row 0.
std::int32_t LevelRow(float value, float low, float high, std::int32_t rows) {
  const float t = (value - low) * float(rows - 1) / (high - low) + 0.5f;
  if (!(t > 0.0f)) return 0;
  if (t >= float(rows - 1)) return rows - 1;
  return std::int32_t(std::floor(t));
}

namespace {

struct Rgba8 {
  static constexpr std::size_t kSize = 4;
  // Held as a member so the static's initialisation check is not repeated for every pixel.
  const float* table = ByteToFloatTable();
  void operator()(const unsigned char* p, float& r, float& g, float& b) const {
    r = table[p[0]];
    g = table[p[1]];
    b = table[p[2]];
  }
};

struct Rgb8 {
  static constexpr std::size_t kSize = 3;
  const float* table = ByteToFloatTable();
  void operator()(const unsigned char* p, float& r, float& g, float& b) const {
    r = table[p[0]];
    g = table[p[1]];
    b = table[p[2]];
  }
};

// Only NaN is replaced; infinities pass through and are caught by the range tests further on.
inline float NoNan(float v) { return std::isnan(v) ? 0.0f : v; }

template <std::size_t Channels>
struct Float32 {
  static constexpr std::size_t kSize = Channels * 4;
  void operator()(const unsigned char* p, float& r, float& g, float& b) const {
    float v[3];
    // Pixels may start at any byte address, hence the copy. It takes 12 bytes, so a fourth channel
    // is skipped.
    std::memcpy(v, p, sizeof v);
    r = NoNan(v[0]);
    g = NoNan(v[1]);
    b = NoNan(v[2]);
  }
};

// Splits 0..1 into equal bins: of 256, 0.5 falls in bin 128. 1.0 would give 256 and is held at
// 255, as is anything brighter; zero, negative values and NaN go to bin 0.
inline std::int32_t HistogramBin(float v, std::int32_t bins) {
  if (!(v > 0.0f)) return 0;
  const float x = v * float(bins);
  if (x >= float(bins - 1)) return bins - 1;
  return std::int32_t(std::floor(x));
}

}  // namespace

template <class Decoder>
void Accumulate(const ScopeImage& image, const ScopeOptions& o, ScopeResults& r, const Decoder& decode) {
  // A step of zero would keep the loops from ever advancing.
  const std::int32_t step = std::max(1, o.step);
  // A stride of zero or less is read as tightly packed rows.
  const std::int64_t stride = image.stride > 0 ? image.stride : std::int64_t(image.width) * std::int64_t(Decoder::kSize);
  // Tests the computed bits and not the options, since ComputeScopes has already removed the
  // scopes that have no cells.
  const bool hist = (r.computed & kScopeHistogram) != 0;
  const bool wave = (r.computed & kScopeWaveform) != 0;
  const bool parade = (r.computed & kScopeParade) != 0;
  const bool vector = (r.computed & kScopeVectorscope) != 0;

  r.waveform_columns.clear();
  r.parade_columns.clear();
  for (std::int64_t x = 0; x < image.width; x += step) {
    // One entry per sampled column, not per pixel. In a 512 pixel wide image and a 256 column
    // grid, x = 300 maps to column 150; rounding down keeps the result below the grid width.
    r.waveform_columns.push_back(std::int32_t(x * std::int64_t(r.waveform.width) / image.width));
    r.parade_columns.push_back(std::int32_t(x * std::int64_t(r.parade[0].width) / image.width));
  }

  const std::int32_t bins = r.bins;
  const std::int32_t vs = r.vectorscope.width;
  // The extra half turns later truncation into rounding. For 257 cells the centre is 128.5, so
  // grey lands in cell 128; with a range of 0.5 the scale is 256, and a chroma of 0.5 reaches
  // 256.5, the last cell.
  const float vc = float(vs - 1) * 0.5f + 0.5f;
  const float vscale = float(vs - 1) / (2.0f * o.vectorscope_range);
  const auto* base = static_cast<const unsigned char*>(image.pixels);
  for (std::int64_t y = 0; y < image.height; y += step) {
    const unsigned char* row = base + y * stride;
    std::size_t ci = 0;
    for (std::int64_t x = 0; x < image.width; x += step, ++ci) {
      float c[3];
      decode(row + x * std::int64_t(Decoder::kSize), c[0], c[1], c[2]);
      const float luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
      const float mx = std::max(c[0], std::max(c[1], c[2]));
      for (int k = 0; k < 3; ++k) {
        if (c[k] <= o.black_threshold) ++r.black_channel[k];
        if (c[k] >= o.white_threshold) ++r.white_channel[k];
      }
      // Both tests use the largest channel: a pixel counts as black when all three channels are
      // low, but as white as soon as one is high.
      if (mx <= o.black_threshold) ++r.black;
      if (mx >= o.white_threshold) ++r.white;
      if (hist) {
        for (int k = 0; k < 3; ++k) ++r.histogram[k][std::size_t(HistogramBin(c[k], bins))];
        ++r.histogram[3][std::size_t(HistogramBin(luma, bins))];
      }
      if (wave) {
        const std::int32_t row_i = LevelRow(luma, o.level_low, o.level_high, r.waveform.height);
        ++r.waveform.counts[std::size_t(row_i) * std::size_t(r.waveform.width) + std::size_t(r.waveform_columns[ci])];
      }
      if (parade) {
        for (int k = 0; k < 3; ++k) {
          ScopeDensity& d = r.parade[k];
          const std::int32_t row_i = LevelRow(c[k], o.level_low, o.level_high, d.height);
          ++d.counts[std::size_t(row_i) * std::size_t(d.width) + std::size_t(r.parade_columns[ci])];
        }
      }
      if (vector) {
        // Rec. 709 chroma, blue or red minus luma, written as channel differences so that grey
        // gives exactly zero. Pure blue gives 0.9278 * 0.53890926, about 0.5.
        const float cb = ((c[2] - c[0]) * 0.2126f + (c[2] - c[1]) * 0.7152f) * 0.53890926f;
        const float cr = ((c[0] - c[1]) * 0.7152f + (c[0] - c[2]) * 0.0722f) * 0.63500124f;
        const float vx = cb * vscale + vc;
        const float vy = cr * vscale + vc;
        // The negated tests also catch NaN, which infinite channels can produce, before it becomes
        // an index. Such a pixel still counts as a sample.
        if (!(vx >= 0.0f) || !(vy >= 0.0f) || vx >= float(vs) || vy >= float(vs)) {
          ++r.vectorscope_outside;
        } else {
          ++r.vectorscope.counts[std::size_t(vy) * std::size_t(vs) + std::size_t(vx)];
        }
      }
      ++r.samples;
    }
  }
  r.clip_samples = r.samples;
}

}  // namespace ScopeMathDetail

namespace {

void SizeGrid(ScopeDensity& d, std::int32_t w, std::int32_t h) {
  w = std::max(0, w);
  h = std::max(0, h);
  const std::size_t n = std::size_t(w) * std::size_t(h);
  // A grid of unchanged size is zeroed in place. Negative sizes become 0 and leave an empty grid.
  if (d.width == w && d.height == h && d.counts.size() == n) {
    std::fill(d.counts.begin(), d.counts.end(), 0u);
  } else {
    d.counts.assign(n, 0u);
  }
  d.width = w;
  d.height = h;
  d.peak = 0;
}

std::uint32_t PeakOf(const std::vector<std::uint32_t>& v) {
  std::uint32_t p = 0;
  for (std::uint32_t c : v) p = std::max(p, c);
  return p;
}

}  // namespace

// The totals are reset even when the image has no pixels, so such a call ends with samples at 0
// and not with figures from the previous image.
void ComputeScopes(const ScopeImage& image, const ScopeOptions& o, ScopeResults& r) {
  r.width = image.width;
  r.height = image.height;
  r.step = o.step;
  r.computed = o.scopes;
  r.level_low = o.level_low;
  r.level_high = o.level_high;
  r.vectorscope_range = o.vectorscope_range;
  r.samples = 0;
  r.vectorscope_outside = 0;
  r.clip_samples = 0;
  r.black = r.white = 0;
  for (int k = 0; k < 3; ++k) r.black_channel[k] = r.white_channel[k] = 0;

  if (o.scopes & kScopeHistogram) {
    r.bins = std::max(0, o.bins);
    for (auto& h : r.histogram) {
      if (h.size() == std::size_t(r.bins)) {
        std::fill(h.begin(), h.end(), 0u);
      } else {
        h.assign(std::size_t(r.bins), 0u);
      }
    }
    r.histogram_peak = 0;
  }
  if (o.scopes & kScopeWaveform) SizeGrid(r.waveform, o.waveform_width, o.waveform_height);
  if (o.scopes & kScopeParade) {
    for (auto& d : r.parade) SizeGrid(d, o.parade_width, o.parade_height);
  }
  if (o.scopes & kScopeVectorscope) SizeGrid(r.vectorscope, o.vectorscope_size, o.vectorscope_size);

  // A scope whose grid came out empty cannot take counts: leave it out of the pass.
  if ((r.computed & kScopeHistogram) && r.bins < 1) r.computed &= ~kScopeHistogram;
  if ((r.computed & kScopeWaveform) && r.waveform.counts.empty()) r.computed &= ~kScopeWaveform;
  // The first parade grid speaks for all three, as they are given the same size.
  if ((r.computed & kScopeParade) && r.parade[0].counts.empty()) r.computed &= ~kScopeParade;
  if ((r.computed & kScopeVectorscope) && r.vectorscope.counts.empty()) r.computed &= ~kScopeVectorscope;

  if (image.width > 0 && image.height > 0 && image.pixels != nullptr) {
    using namespace ScopeMathDetail;
    switch (image.layout) {
      case kScopeRgb8: Accumulate(image, o, r, Rgb8{}); break;
      case kScopeRgba32f: Accumulate(image, o, r, Float32<4>{}); break;
      case kScopeRgb32f: Accumulate(image, o, r, Float32<3>{}); break;
      // Any other layout value is read as 8-bit RGBA.
      default: Accumulate(image, o, r, Rgba8{}); break;
    }
  }

  if (r.computed & kScopeHistogram) {
    for (const auto& h : r.histogram) r.histogram_peak = std::max(r.histogram_peak, PeakOf(h));
  }
  if (r.computed & kScopeWaveform) r.waveform.peak = PeakOf(r.waveform.counts);
  if (r.computed & kScopeParade) {
    for (auto& d : r.parade) d.peak = PeakOf(d.counts);
  }
  if (r.computed & kScopeVectorscope) r.vectorscope.peak = PeakOf(r.vectorscope.counts);
}

// Writes the same keys with or without results, so a null or empty record gives zeros and empty
// arrays instead of missing fields.
void ScopesResultsToJson(const ScopeResults* r, nlohmann::json& out) {
  using nlohmann::json;
  const bool valid = r != nullptr && r->samples != 0;
  out["samples"] = valid ? r->samples : std::uint64_t(0);
  out["step"] = valid ? r->step : 1;
  out["width"] = valid ? r->width : 0;
  out["height"] = valid ? r->height : 0;

  // A share of the sampled pixels, not of the whole image: 5 of 200 samples give 2.5.
  auto pct = [&](std::uint64_t n) -> double {
    if (!valid || r->clip_samples == 0) return 0.0;
    return double(float(100.0 * double(n) / double(r->clip_samples)));
  };
  json clip = json::object();
  clip["black_pct"] = valid ? pct(r->black) : 0.0;
  clip["white_pct"] = valid ? pct(r->white) : 0.0;
  clip["black"] = valid ? r->black : std::uint64_t(0);
  clip["white"] = valid ? r->white : std::uint64_t(0);
  json bc = json::array(), wc = json::array();
  for (int k = 0; k < 3; ++k) {
    bc.push_back(valid ? r->black_channel[k] : std::uint64_t(0));
    wc.push_back(valid ? r->white_channel[k] : std::uint64_t(0));
  }
  clip["black_channel"] = bc;
  clip["white_channel"] = wc;
  out["clip"] = clip;

  json hist = json::object();
  const bool have = valid && (r->computed & kScopeHistogram) && r->bins >= 1;
  hist["bins"] = have ? r->bins : 0;
  const char* names[4] = {"r", "g", "b", "luma"};
  for (int k = 0; k < 4; ++k) hist[names[k]] = have ? json(r->histogram[k]) : json::array();
  out["histogram"] = hist;
}
