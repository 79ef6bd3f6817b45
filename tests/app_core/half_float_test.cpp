#include "app/core/half_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

std::uint32_t Bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

float FromBits(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// Reference rounding: the nearest half by value, ties to the even pattern.
std::uint16_t NearestHalf(float f) {
  if (std::isnan(f)) return 0x7E00;
  const std::uint16_t sign = std::signbit(f) ? 0x8000 : 0;
  const double a = std::fabs(double(f));
  if (a >= 65520.0) return std::uint16_t(sign | 0x7C00);
  std::uint16_t best = 0;
  double best_err = 1e300;
  for (std::uint32_t h = 0; h < 0x7C00; ++h) {
    const double err = std::fabs(double(HalfToFloat(std::uint16_t(h))) - a);
    if (err < best_err || (err == best_err && (h & 1u) == 0)) {
      best = std::uint16_t(h);
      best_err = err;
    }
  }
  return std::uint16_t(sign | best);
}

}  // namespace

TEST(HalfFloat, EveryHalfRoundTripsThroughFloat) {
  for (std::uint32_t h = 0; h < 65536; ++h) {
    const float f = HalfToFloat(std::uint16_t(h));
    if (std::isnan(f)) {
      EXPECT_EQ(FloatToHalf(f) & 0x7C00u, 0x7C00u) << h;
      EXPECT_NE(FloatToHalf(f) & 0x3FFu, 0u) << h;
      continue;
    }
    EXPECT_EQ(FloatToHalf(f), h) << "half " << h;
  }
}

TEST(HalfFloat, KnownValues) {
  EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
  EXPECT_EQ(HalfToFloat(0xC000), -2.0f);
  EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
  EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
  EXPECT_EQ(HalfToFloat(0x7C00), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
  EXPECT_EQ(FloatToHalf(65519.0f), 0x7BFF);  // just below the rounding point
  EXPECT_EQ(FloatToHalf(65520.0f), 0x7C00);  // ties away to infinity (even)
  EXPECT_EQ(FloatToHalf(1e30f), 0x7C00);
  EXPECT_EQ(FloatToHalf(-std::numeric_limits<float>::infinity()), 0xFC00);
  EXPECT_EQ(FloatToHalf(std::ldexp(1.0f, -25)), 0x0000);  // exact tie with zero: even
  EXPECT_EQ(FloatToHalf(std::nextafter(std::ldexp(1.0f, -25), 1.0f)), 0x0001);
  EXPECT_EQ(FloatToHalf(-0.0f), 0x8000);
}

TEST(HalfFloat, RandomFloatsRoundToTheNearestHalf) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::uint32_t> any;
  for (int i = 0; i < 300; ++i) {
    // Spread over the whole half range, subnormals included.
    std::uint32_t b = any(rng);
    const std::uint32_t exp = 102 + (b % 40);  // 2^-25 .. 2^14
    b = (b & 0x807FFFFFu) | (exp << 23);
    const float f = FromBits(b);
    EXPECT_EQ(FloatToHalf(f), NearestHalf(f)) << "float bits " << std::hex << Bits(f);
  }
}
