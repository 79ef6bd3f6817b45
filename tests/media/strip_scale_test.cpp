#include "media/strip_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<std::uint8_t> Noise(int w, int h, int c, unsigned seed) {
  std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h) * std::size_t(c));
  for (auto& v : px) {
    seed = seed * 1103515245u + 12345u;
    v = std::uint8_t(seed >> 16);
  }
  return px;
}

// The plain mean of the pixels a box covers, rounded to nearest.
double BoxMean(const std::vector<std::uint8_t>& px, int w, int h, int c, int k, int ox, int oy, int ch) {
  double sum = 0;
  int n = 0;
  for (int y = oy * k; y < std::min(h, oy * k + k); ++y)
    for (int x = ox * k; x < std::min(w, ox * k + k); ++x, ++n) sum += px[(std::size_t(y) * w + x) * c + ch];
  return sum / n;
}

}  // namespace

TEST(StripScale, BoxReduceAveragesEveryBoxIncludingThePartialEdges) {
  struct Case {
    int w, h, c, k;
  } cases[] = {
      {12, 8, 3, 4},     // boxes fit exactly
      {13, 9, 4, 4},     // one-pixel boxes on the right and bottom edges
      {1000, 700, 3, 3}, // a thumbnail source that does not divide
      {7, 5, 4, 16},     // one box larger than the picture
      {5, 3, 3, 1},      // k of 1 copies the picture
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(::testing::Message() << t.w << "x" << t.h << " c" << t.c << " k" << t.k);
    const auto px = Noise(t.w, t.h, t.c, unsigned(t.w * 31 + t.k));
    std::vector<std::uint8_t> out;
    int ow = 0, oh = 0;
    ReduceByBoxes(px.data(), t.w, t.h, t.c, t.k, out, ow, oh);
    ASSERT_EQ(ow, (t.w + t.k - 1) / t.k);
    ASSERT_EQ(oh, (t.h + t.k - 1) / t.k);
    ASSERT_EQ(out.size(), std::size_t(ow) * oh * t.c);
    int worst = 0;
    for (int oy = 0; oy < oh; ++oy)
      for (int ox = 0; ox < ow; ++ox)
        for (int ch = 0; ch < t.c; ++ch) {
          const double want = BoxMean(px, t.w, t.h, t.c, t.k, ox, oy, ch);
          const int got = out[(std::size_t(oy) * ow + ox) * t.c + ch];
          worst = std::max(worst, int(std::lround(std::abs(got - want) * 100)));
        }
    // Half a level is the rounding; anything more is a wrong box.
    EXPECT_LE(worst, 51);
  }
}

TEST(StripScale, BoxReduceOfTheLargestBoxOfWhiteStaysWhite) {
  // 256 rows of 255 is the most the column sums hold.
  const int w = 512, h = 512;
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 255);
  std::vector<std::uint8_t> out;
  int ow = 0, oh = 0;
  ReduceByBoxes(px.data(), w, h, 4, 256, out, ow, oh);
  ASSERT_EQ(ow, 2);
  ASSERT_EQ(oh, 2);
  for (std::uint8_t v : out) EXPECT_EQ(v, 255);
  // A larger box is held to the largest that fits.
  ReduceByBoxes(px.data(), w, h, 4, 4096, out, ow, oh);
  EXPECT_EQ(ow, 2);
  for (std::uint8_t v : out) EXPECT_EQ(v, 255);
}

TEST(StripScale, AFullSizePictureKeepsItsColoursAndItsGeometryInTheThumbnail) {
  // A horizontal ramp in red, a vertical one in green and a constant blue:
  // a wrong box, a shifted column or swapped channels each move a value.
  struct Case {
    int w, h, c;
  } cases[] = {{1920, 1080, 3}, {1920, 1080, 4}, {3840, 2160, 4}, {1000, 700, 3}, {320, 180, 3}, {320, 180, 4}};
  for (const Case& t : cases) {
    SCOPED_TRACE(::testing::Message() << t.w << "x" << t.h << " c" << t.c);
    std::vector<std::uint8_t> px(std::size_t(t.w) * t.h * t.c);
    for (int y = 0; y < t.h; ++y)
      for (int x = 0; x < t.w; ++x) {
        std::uint8_t* p = &px[(std::size_t(y) * t.w + x) * t.c];
        p[0] = std::uint8_t(std::lround(x * 255.0 / (t.w - 1)));
        p[1] = std::uint8_t(std::lround(y * 255.0 / (t.h - 1)));
        p[2] = 77;
        if (t.c == 4) p[3] = 200;
      }
    const int dw = 160, dh = std::max(1, int(float(t.h) / float(t.w) * 160.0f));
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(ScalePictureToRgba(px.data(), t.w, t.h, t.c, dw, dh, out));
    ASSERT_EQ(out.size(), std::size_t(dw) * dh * 4);
    int worst_r = 0, worst_g = 0;
    for (int oy = 0; oy < dh; ++oy)
      for (int ox = 0; ox < dw; ++ox) {
        const std::uint8_t* q = &out[(std::size_t(oy) * dw + ox) * 4];
        // The source position under the thumbnail pixel's centre.
        const double sx = (ox + 0.5) * t.w / dw - 0.5, sy = (oy + 0.5) * t.h / dh - 0.5;
        worst_r = std::max(worst_r, int(std::abs(q[0] - sx * 255.0 / (t.w - 1))));
        worst_g = std::max(worst_g, int(std::abs(q[1] - sy * 255.0 / (t.h - 1))));
        ASSERT_NEAR(q[2], 77, 1) << ox << "," << oy;
        ASSERT_NEAR(q[3], t.c == 4 ? 200 : 255, 1) << ox << "," << oy;  // the scaler rounds alpha up
      }
    EXPECT_LE(worst_r, 2);
    EXPECT_LE(worst_g, 2);
  }
}
