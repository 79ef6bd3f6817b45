// Scope computation on small synthetic pictures whose every count is known.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/scope_math.h"

namespace {

// Pixels are RGBA bytes with opaque alpha, matching the default layout of Compute.
std::vector<unsigned char> Flat8(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> px(std::size_t(w) * std::size_t(h) * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = 255;
  }
  return px;
}

ScopeResults Compute(const std::vector<unsigned char>& px, int w, int h, int layout = kScopeRgba8,
                     ScopeOptions o = ScopeOptions()) {
  // The image only points into px, so the vector has to live until ComputeScopes returns. A
  // temporary passed by a caller does, since it lasts to the end of the full expression.
  ScopeImage img;
  img.pixels = px.data();
  img.width = w;
  img.height = h;
  img.layout = layout;
  ScopeResults r;
  ComputeScopes(img, o, r);
  return r;
}

// The one non-empty cell of a grid, or -1.
int OnlyCell(const ScopeDensity& d) {
  int found = -1;
  for (std::size_t i = 0; i < d.counts.size(); ++i) {
    if (d.counts[i] == 0) continue;
    // A second filled cell gives -2, which matches neither a cell index nor the empty answer, so a
    // spread-out picture fails the comparison.
    if (found >= 0) return -2;
    found = int(i);
  }
  return found;
}

TEST(ScopeMath, FreshRecordIsEmpty) {
  ScopeResults r;
  EXPECT_EQ(r.samples, 0u);
  EXPECT_EQ(r.step, 1);
  EXPECT_EQ(r.level_high, 1.0f);
  EXPECT_EQ(r.vectorscope_range, 0.5f);
  EXPECT_TRUE(r.histogram[0].empty());
}

TEST(ScopeMath, NoPictureGivesSizedZeroGridsAndTheNullJson) {
  // Each case breaks one input only: the width, the height or the pixel pointer.
  for (const auto& [w, h, null_pixels] : std::vector<std::tuple<int, int, bool>>{{0, 4, false}, {4, 0, false}, {4, 4, true}}) {
    std::vector<unsigned char> px = Flat8(4, 4, 9, 9, 9);
    ScopeImage img;
    img.pixels = null_pixels ? nullptr : px.data();
    img.width = w;
    img.height = h;
    ScopeResults r;
    ComputeScopes(img, ScopeOptions(), r);
    EXPECT_EQ(r.samples, 0u);
    EXPECT_EQ(r.histogram[3].size(), 256u);
    // The grids get their full size even without samples, so code that indexes them needs no
    // special case for an empty picture.
    EXPECT_EQ(r.waveform.counts.size(), 256u * 128u);
    EXPECT_EQ(r.vectorscope.counts.size(), 129u * 129u);
    EXPECT_EQ(r.waveform.peak, 0u);
    nlohmann::json got = nlohmann::json::object(), none = nlohmann::json::object();
    ScopesResultsToJson(&r, got);
    ScopesResultsToJson(nullptr, none);
    // A computed but empty record has to give the same JSON as no record at all. Its 256 zero bins
    // are therefore written as an empty array with a bin count of 0.
    EXPECT_EQ(got, none);
    EXPECT_EQ(none["width"], 0);
    EXPECT_EQ(none["step"], 1);
    EXPECT_TRUE(none["histogram"]["r"].empty());
    EXPECT_EQ(none["histogram"]["bins"], 0);
  }
}

// Expected results for a picture of one colour. Overall black needs all three channels at the
// bottom, while overall white needs just one at the top: pure red counts as white but not as
// black.
struct FlatCase {
  unsigned char r, g, b;
  int vs_col, vs_row;              // vectorscope cell
  bool black, white;               // overall clip
  bool black_ch[3], white_ch[3];   // per channel
};

TEST(ScopeMath, FlatPicturesLandInTheirCells) {
  // Cells follow from Cb and Cr with Rec. 709 weights, where -0.5 to 0.5 spans cells 0 to 128 and
  // zero falls on 64. For red 255, Cb is about -0.1146, giving 0.3854 * 128 = 49.3, column 49, and
  // Cr is 0.5, giving row 128. Red 191 scales both by 0.749 and lands on (53, 112) without
  // clipping at white.
  const std::vector<FlatCase> cases = {
      {0, 0, 0, 64, 64, true, false, {true, true, true}, {false, false, false}},
      {255, 255, 255, 64, 64, false, true, {false, false, false}, {true, true, true}},
      {255, 0, 0, 49, 128, false, true, {false, true, true}, {true, false, false}},
      {191, 0, 0, 53, 112, false, false, {false, true, true}, {false, false, false}},
      {0, 0, 255, 128, 58, false, true, {true, true, false}, {false, false, true}},
  };
  for (const FlatCase& c : cases) {
    // Packs the colour into one number so that a failure names its case; pure red shows as
    // 16711680.
    SCOPED_TRACE(int(c.r) * 65536 + int(c.g) * 256 + int(c.b));
    const ScopeResults r = Compute(Flat8(3, 2, c.r, c.g, c.b), 3, 2);
    EXPECT_EQ(r.samples, 6u);
    EXPECT_EQ(r.clip_samples, 6u);
    EXPECT_EQ(r.black, c.black ? 6u : 0u);
    EXPECT_EQ(r.white, c.white ? 6u : 0u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r.black_channel[k], c.black_ch[k] ? 6u : 0u) << k;
      EXPECT_EQ(r.white_channel[k], c.white_ch[k] ? 6u : 0u) << k;
    }
    // Grids are stored row by row, 129 cells to a row, and rows count upwards with Cr.
    EXPECT_EQ(OnlyCell(r.vectorscope), c.vs_row * 129 + c.vs_col);
    EXPECT_EQ(r.vectorscope.peak, 6u);
    EXPECT_EQ(r.histogram[0][c.r], 6u);
    EXPECT_EQ(r.histogram[1][c.g], 6u);
    EXPECT_EQ(r.histogram[2][c.b], 6u);
    EXPECT_EQ(r.histogram_peak, 6u);
  }
}

TEST(ScopeMath, BlackSitsInTheLowestRowsAndBins) {
  const ScopeResults r = Compute(Flat8(4, 4, 0, 0, 0), 4, 4);
  EXPECT_EQ(r.histogram[3][0], 16u);
  for (int c = 0; c < 256; ++c) {
    // The first 256 counts are row 0, the lowest level.
    const std::uint32_t n = r.waveform.counts[std::size_t(c)];
    if (n) {
      EXPECT_EQ(n, 4u);  // four columns of the picture, each on its own grid column
    }
  }
  std::uint64_t row0 = 0;
  for (int c = 0; c < 256; ++c) row0 += r.waveform.counts[std::size_t(c)];
  // All 16 samples are found in this one row, so none can have landed higher up.
  EXPECT_EQ(row0, 16u);
  for (const ScopeDensity& d : r.parade) {
    std::uint64_t sum = 0;
    // A parade grid is 128 columns wide, half the waveform's width, so its lowest row ends at
    // index 127.
    for (int c = 0; c < 128; ++c) sum += d.counts[std::size_t(c)];
    EXPECT_EQ(sum, 16u);
  }
}

TEST(ScopeMath, LumaLevelsMapOntoWaveformRows) {
  struct Row {
    float luma;
    int row;
  };
  // Levels spread over 128 rows, so 0.5 * 127 = 63.5 rounds up to row 64. Values below 0 or above
  // 1 are held at rows 0 and 127 rather than dropped.
  for (const Row& c : std::vector<Row>{{0.0f, 0}, {0.5f, 64}, {1.0f, 127}, {-0.3f, 0}, {7.0f, 127}}) {
    // Three equal channels make the luma equal to the value itself, because the weights add up to
    // one.
    const std::vector<float> px = {c.luma, c.luma, c.luma, 1.0f};
    const ScopeResults r = Compute(std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(px.data()),
                                                              reinterpret_cast<const unsigned char*>(px.data()) + 16),
                                   1, 1, kScopeRgba32f);
    // A one-pixel picture fills column 0 only, which leaves the cell index as the row times 256.
    EXPECT_EQ(OnlyCell(r.waveform), c.row * 256) << c.luma;
  }
  EXPECT_EQ(ScopeMathDetail::LevelRow(0.5f, 0.0f, 1.0f, 128), 64);
}

TEST(ScopeMath, FloatsOutOfRangeAndNan) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // RGB float layout, three pixels: above one, negative, NaN red.
  const std::vector<float> px = {2.0f, 2.0f, 2.0f, -1.0f, -1.0f, -1.0f, nan, 0.0f, 0.0f};
  const auto* bytes = reinterpret_cast<const unsigned char*>(px.data());
  const ScopeResults r =
      Compute(std::vector<unsigned char>(bytes, bytes + px.size() * sizeof(float)), 3, 1, kScopeRgb32f);
  EXPECT_EQ(r.samples, 3u);
  EXPECT_EQ(r.histogram[0][255], 1u);
  EXPECT_EQ(r.histogram[0][0], 2u);  // the negative and the NaN
  EXPECT_EQ(r.histogram[3][0], 2u);
  EXPECT_EQ(r.black, 2u);
  EXPECT_EQ(r.white, 1u);
  EXPECT_EQ(r.vectorscope_outside, 0u);  // grey, negative grey and black all have no chroma
  // A chroma beyond the range counts outside the square.
  const std::vector<float> hot = {4.0f, 0.0f, 0.0f};
  const auto* hb = reinterpret_cast<const unsigned char*>(hot.data());
  const ScopeResults o = Compute(std::vector<unsigned char>(hb, hb + 12), 1, 1, kScopeRgb32f);
  EXPECT_EQ(o.vectorscope_outside, 1u);
  EXPECT_EQ(o.vectorscope.peak, 0u);
}

TEST(ScopeMath, StepSamplesEveryStepThPixelAndColumnsStayInTheGrid) {
  ScopeOptions o;
  // On each axis pixels 0, 2 and 4 are read, which makes 3 * 3 = 9 samples.
  o.step = 2;
  const ScopeResults r = Compute(Flat8(5, 5, 10, 20, 30), 5, 5, kScopeRgba8, o);
  EXPECT_EQ(r.samples, 9u);
  EXPECT_EQ(r.step, 2);
  const ScopeResults wide = Compute(Flat8(7, 1, 10, 20, 30), 7, 1);
  ASSERT_EQ(wide.waveform_columns.size(), 7u);
  // Picture column x maps to x * 256 / 7 in whole numbers. The last one, x = 6, gives 219 here and
  // 109 in the parade, both inside their grids.
  EXPECT_EQ(wide.waveform_columns.back(), 6 * 256 / 7);
  EXPECT_EQ(wide.parade_columns.back(), 6 * 128 / 7);
}

TEST(ScopeMath, RgbLayoutReadsThreeBytesAndRecordsAreReused) {
  // Two pixels without alpha, red then green. Reading four bytes per pixel would miss the green
  // one's 255.
  const std::vector<unsigned char> px = {255, 0, 0, 0, 255, 0};
  ScopeImage img;
  img.pixels = px.data();
  img.width = 2;
  img.height = 1;
  img.layout = kScopeRgb8;
  ScopeResults r;
  ComputeScopes(img, ScopeOptions(), r);
  EXPECT_EQ(r.histogram[0][255], 1u);
  EXPECT_EQ(r.histogram[1][255], 1u);
  // The address is kept to show that a second compute into the same record does not allocate the
  // grid again.
  const std::uint32_t* storage = r.waveform.counts.data();
  ComputeScopes(img, ScopeOptions(), r);
  EXPECT_EQ(r.waveform.counts.data(), storage);  // same size: zero-filled in place
  EXPECT_EQ(r.histogram[0][255], 1u);            // not doubled
  // A histogram-only compute leaves the other scopes out.
  ScopeOptions only;
  only.scopes = kScopeHistogram;
  ScopeResults h;
  ComputeScopes(img, only, h);
  EXPECT_EQ(h.computed, kScopeHistogram);
  // A scope that was not asked for has no cells at all, unlike the sized zero grids of an empty
  // picture.
  EXPECT_TRUE(h.waveform.counts.empty());
}

TEST(ScopeMath, JsonCarriesCountsAndPercentages) {
  // 3 black pixels and 1 white one.
  std::vector<unsigned char> px = Flat8(2, 2, 0, 0, 0);
  // Pixel 3 starts at byte 3 * 4 = 12; its alpha is already 255.
  px[12] = px[13] = px[14] = 255;
  const ScopeResults r = Compute(px, 2, 2);
  nlohmann::json j = nlohmann::json::object();
  ScopesResultsToJson(&r, j);
  EXPECT_EQ(j["samples"], 4);
  EXPECT_EQ(j["width"], 2);
  EXPECT_DOUBLE_EQ(j["clip"]["black_pct"].get<double>(), 75.0);
  EXPECT_DOUBLE_EQ(j["clip"]["white_pct"].get<double>(), 25.0);
  // The per-channel clip values are plain sample counts, while the overall ones above are
  // percentages: 3 of 4 samples is 75.
  EXPECT_EQ(j["clip"]["black_channel"], nlohmann::json::array({3, 3, 3}));
  EXPECT_EQ(j["clip"]["white_channel"], nlohmann::json::array({1, 1, 1}));
  EXPECT_EQ(j["histogram"]["bins"], 256);
  EXPECT_EQ(j["histogram"]["luma"][0], 3);
  EXPECT_EQ(j["histogram"]["luma"][255], 1);
}

}  // namespace
