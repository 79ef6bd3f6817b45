/*
 * Checks ASC CDL values and applies them to three linear values in place. Both apply functions
 * take the same path: encode to ACEScct, slope, offset and power per channel, saturation across
 * the channels, then back to linear. One calls the standard math functions, the other interpolates
 * in tables and skips power or saturation at exactly 1. Neither checks ranges, so CdlProblem has
 * to be asked beforehand.
 */
#include "color/cdl.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace CdlLogic {

bool Cdl::operator==(const Cdl& o) const {
  for (int i = 0; i < 3; ++i)
    if (!(slope[i] == o.slope[i] && offset[i] == o.offset[i] && power[i] == o.power[i])) return false;
  return saturation == o.saturation;
}

bool Cdl::IsIdentity() const {
  for (int i = 0; i < 3; ++i)
    if (slope[i] != 1.0 || offset[i] != 0.0 || power[i] != 1.0) return false;
  return saturation == 1.0;
}

namespace {

std::string G(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The ACEScct curve is linear up to the cut and logarithmic above it. Both parts meet at
// 0.0078125, which is 2^-7: (-7 + 9.72) / 17.52 = 0.15525, the cut for the way back.
constexpr float kLinCut = 0.0078125f;
constexpr float kCctCut = 0.155251141552511f;
constexpr float kA = 10.5402377416545f;
constexpr float kB = 0.0729055341958355f;

}  // namespace

std::string CdlProblem(const Cdl& c) {
  static const char* const names[3] = {"red", "green", "blue"};
  for (int i = 0; i < 3; ++i) {
    std::string ch = names[i];
    // std::isfinite is needed because a NaN fails both comparisons and would pass as in range.
    if (!std::isfinite(c.slope[i]) || c.slope[i] < 0 || c.slope[i] > 100)
      return "the " + ch + " slope " + G(c.slope[i]) + " is not between 0 and 100";
    if (!std::isfinite(c.offset[i]) || c.offset[i] < -100 || c.offset[i] > 100)
      return "the " + ch + " offset " + G(c.offset[i]) + " is not between -100 and 100";
    if (!std::isfinite(c.power[i]) || c.power[i] <= 0 || c.power[i] > 100)
      return "the " + ch + " power " + G(c.power[i]) + " is not above 0 and at most 100";
  }
  if (!std::isfinite(c.saturation) || c.saturation < 0 || c.saturation > 100)
    return "the saturation " + G(c.saturation) + " is not between 0 and 100";
  return {};
}

void ApplyCdlInAcesCct(const Cdl& cdl, float* rgb) {
  float v[3];
  for (int c = 0; c < 3; ++c) {
    float x = rgb[c];
    float y = (x <= kLinCut) ? kA * x + kB : (std::log2(x) + 9.72f) / 17.52f;
    float t = static_cast<float>(cdl.slope[c]) * y + static_cast<float>(cdl.offset[c]);
    // Zero and negative values skip the power, since std::pow of a negative base with a fractional
    // exponent is NaN.
    if (t > 0.0f) t = std::pow(t, static_cast<float>(cdl.power[c]));
    v[c] = t;
  }
  float sat = static_cast<float>(cdl.saturation);
  float luma = 0.2126f * v[0] + 0.7152f * v[1] + 0.0722f * v[2];
  for (int c = 0; c < 3; ++c) {
    float y = luma + sat * (v[c] - luma);
    rgb[c] = (y <= kCctCut) ? (y - kB) / kA : std::exp2(y * 17.52f - 9.72f);
  }
}

namespace detail {

const FastTableSet& FastTables() {
  static const FastTableSet tables = [] {
    FastTableSet t;
    // Entry 257 is read when FastExp2 gets a tiny negative value: v - k rounds to 1.0f, so i is
    // 256 and the interpolation needs i + 1.
    for (int i = 0; i <= 257; ++i) {
      t.log2_table[i] = static_cast<float>(std::log2(1.0 + i / 256.0));
      t.pow2_table[i] = static_cast<float>(std::exp2(i / 256.0));
    }
    return t;
  }();
  return tables;
}

float FastLog2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  uint32_t exp = (bits >> 23) & 0xFF;
  if ((bits >> 31) != 0 || exp == 0 || exp == 255) return std::log2(x);
  const float* T = FastTables().log2_table;
  int e = static_cast<int>(exp) - 127;
  uint32_t m = bits & 0x7FFFFF;
  // The mantissa becomes a table position from 0 to just under 256. For 3.0f, e is 1 and f is 128,
  // giving 1 + log2(1.5), about 1.585.
  float f = static_cast<float>(m) * (1.0f / 32768.0f);
  int i = static_cast<int>(f);
  return static_cast<float>(e) + T[i] + (T[i + 1] - T[i]) * (f - static_cast<float>(i));
}

float FastExp2(float v) {
  // Written as a negation so that NaN also goes to std::exp2.
  if (!(v > -126.0f && v < 127.0f)) return std::exp2(v);
  const float* P = FastTables().pow2_table;
  float k = std::floor(v);
  float f = (v - k) * 256.0f;
  int i = static_cast<int>(f);
  float p = P[i] + (P[i + 1] - P[i]) * (f - static_cast<float>(i));
  uint32_t bits;
  std::memcpy(&bits, &p, 4);
  // Adding k to the exponent field multiplies p by 2^k; a negative k works through unsigned
  // wraparound. For v = -1.5, k is -2 and p about 1.4142, giving 0.35355.
  bits += static_cast<uint32_t>(static_cast<int32_t>(k)) << 23;
  std::memcpy(&p, &bits, 4);
  return p;
}

}  // namespace detail

void ApplyCdlInAcesCctFast(const Cdl& cdl, float* rgb) {
  using detail::FastExp2;
  using detail::FastLog2;
  float v[3];
  for (int c = 0; c < 3; ++c) {
    float x = rgb[c];
    float y = (x <= kLinCut) ? kA * x + kB : (FastLog2(x) + 9.72f) / 17.52f;
    float t = static_cast<float>(cdl.slope[c]) * y + static_cast<float>(cdl.offset[c]);
    if (cdl.power[c] != 1.0 && t > 0.0f) t = FastExp2(static_cast<float>(cdl.power[c]) * FastLog2(t));
    v[c] = t;
  }
  if (cdl.saturation != 1.0) {
    float sat = static_cast<float>(cdl.saturation);
    float luma = 0.2126f * v[0] + 0.7152f * v[1] + 0.0722f * v[2];
    for (int c = 0; c < 3; ++c) v[c] = luma + sat * (v[c] - luma);
  }
  for (int c = 0; c < 3; ++c) {
    float y = v[c];
    rgb[c] = (y <= kCctCut) ? (y - kB) / kA : FastExp2(y * 17.52f - 9.72f);
  }
}

}  // namespace CdlLogic
