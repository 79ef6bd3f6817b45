#include "color/color_transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The looked-up decode gives the formula's own result for every 8-bit
// value, and other values (16-bit codes, floats beyond 0..1) are computed.
TEST(SrgbCurve, DecodeOfEvery8BitCodeIsTheFormulas) {
  for (int v = 0; v < 256; ++v) {
    const float c = static_cast<float>(v) / 255.0f;
    EXPECT_EQ(SrgbDecode(c), SrgbDecodeExact(c)) << "code " << v;
  }
  for (int v = 0; v <= 65535; v += 7) {
    const float c = static_cast<float>(v) / 65535.0f;
    ASSERT_EQ(SrgbDecode(c), SrgbDecodeExact(c)) << "16-bit code " << v;
  }
  for (const float c : {-0.25f, 1.5f, 40.0f, std::nextafter(1.0f / 255.0f, 1.0f)})
    EXPECT_EQ(SrgbDecode(c), SrgbDecodeExact(c)) << c;
  EXPECT_TRUE(std::isnan(SrgbDecode(std::numeric_limits<float>::quiet_NaN())));
}

// The interpolated encode stays within 5e-7 of the formula over every
// 16-bit linear code and the edges of its range, and outside the range it
// is the formula.
TEST(SrgbCurve, EncodeOfEvery16BitCodeWithinAFractionOfACode) {
  double worst = 0.0;
  for (int v = 0; v <= 65535; ++v) {
    const float c = static_cast<float>(v) / 65535.0f;
    worst = std::max(worst, std::fabs(static_cast<double>(SrgbEncode(c)) - SrgbEncodeExact(c)));
  }
  for (int k = 0; k < 1 << 16; ++k) {
    // Dense around the knee and the top.
    const float a = 0.0031308f + k * 1e-8f, b = 1.0f - k * 1e-8f;
    worst = std::max(worst, std::fabs(static_cast<double>(SrgbEncode(a)) - SrgbEncodeExact(a)));
    worst = std::max(worst, std::fabs(static_cast<double>(SrgbEncode(b)) - SrgbEncodeExact(b)));
  }
  EXPECT_LT(worst, 5e-7);
  for (const float c : {-1.0f, 0.0f, 0.0031308f, 1.0f, 2.0f})
    EXPECT_EQ(SrgbEncode(c), SrgbEncodeExact(c)) << c;
  EXPECT_TRUE(std::isnan(SrgbEncode(std::numeric_limits<float>::quiet_NaN())));
  // 8-bit pictures: the round trip through the curve keeps every code.
  for (int v = 0; v < 256; ++v) {
    const float back = SrgbEncode(SrgbDecode(static_cast<float>(v) / 255.0f));
    EXPECT_EQ(static_cast<int>(std::lround(back * 255.0f)), v);
  }
}
