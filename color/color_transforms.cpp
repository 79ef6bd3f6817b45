/*
 * Converts pixels between the numbered input or display spaces and linear ACEScg on the CPU. Input
 * goes through a transfer curve where the space has one and then matrices; output takes a matrix
 * first and the curve or tone mapping last. The sRGB curve has an exact form and a faster one
 * backed by tables, which are built on first use and only read afterwards. Space numbers without a
 * case return the colour unchanged.
 */
#include "color/color_transforms.h"

#include "app/core/unit_bytes.h"
#include "color/builtin_matrices.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>
#include <cmath>

namespace ColorMatrices {
// Looked up once: the CPU grade runs these per pixel.
const float* AP0ToAP1() {
  static const float* const m = BuiltinMatrices::ColumnMajor("AP0_TO_AP1").data();
  return m;
}
const float* SrgbToAp1() {
  static const float* const m = BuiltinMatrices::ColumnMajor("SRGB_TO_AP1").data();
  return m;
}
const float* Ap1ToSrgb() {
  static const float* const m = BuiltinMatrices::ColumnMajor("AP1_TO_SRGB").data();
  return m;
}
const float* Ap1ToRec2020() {
  static const float* const m = BuiltinMatrices::ColumnMajor("AP1_TO_REC2020").data();
  return m;
}
const float* Ap1ToDciP3() {
  static const float* const m = BuiltinMatrices::ColumnMajor("AP1_TO_DCI_P3").data();
  return m;
}
const float* Ap1ToDisplayP3() {
  static const float* const m = BuiltinMatrices::ColumnMajor("AP1_TO_DISPLAY_P3").data();
  return m;
}
const float* ProPhotoToAp1() {
  static const float* const m = BuiltinMatrices::ColumnMajor("PROPHOTO_TO_AP1").data();
  return m;
}
const float* AdobeToAp1() {
  static const float* const m = BuiltinMatrices::ColumnMajor("ADOBE_TO_AP1").data();
  return m;
}
const float* Awg4ToAp0() {
  static const float* const m = BuiltinMatrices::ColumnMajor("AWG4_TO_AP0").data();
  return m;
}
const float* Awg3ToAp0() {
  static const float* const m = BuiltinMatrices::ColumnMajor("AWG3_TO_AP0").data();
  return m;
}
}  // namespace ColorMatrices

CPUVec3 MultMat3(const float* m, CPUVec3 v) {
  CPUVec3 r;
  r.x = (m[0] * v.x + m[3] * v.y) + m[6] * v.z;
  r.y = (m[1] * v.x + m[4] * v.y) + m[7] * v.z;
  r.z = (m[2] * v.x + m[5] * v.y) + m[8] * v.z;
  return r;
}

float LogC3ToLinear(float x) {
  const float cut = 0.010591f, a = 5.555556f, b = 0.052272f, c = 0.247190f, d = 0.385537f, e = 5.367655f,
              f = 0.092809f;
  // The cut is given in linear light, so it is first carried to the encoded side: 5.367655 *
  // 0.010591 + 0.092809 is about 0.1497. Below that the straight segment is inverted, which also
  // takes negative input.
  if (x >= e * cut + f) return (std::pow(10.0f, (x - d) / c) - b) / a;
  return (x - f) / e;
}

float LogC4ToLinear(float x) {
  const float a = (262144.0f - 16.0f) / 117.45f;
  const float b = (1023.0f - 95.0f) / 1023.0f;
  const float c = 95.0f / 1023.0f;
  // s is the slope of the curve below at x = 0 and t its value there, so the straight line for x
  // <= 0 joins it without a step or a kink.
  const float s = (7.0f * std::log(2.0f) * std::exp2(7.0f - 14.0f * c / b)) / (a * b);
  const float t = (std::exp2(6.0f - 14.0f * c / b) - 64.0f) / a;
  if (x <= 0.0f) return x * s + t;
  return (std::exp2(14.0f * (x - c) / b + 6.0f) - 64.0f) / a;
}

namespace {

template <typename F>
CPUVec3 PerChannel(CPUVec3 v, F f) {
  return {f(v.x), f(v.y), f(v.z)};
}

}  // namespace

float SrgbDecodeExact(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow(std::max((c + 0.055f) / 1.055f, 0.0f), 2.4f);
}

// Values above 1 are held to 1, while negative ones take the linear branch and stay negative.
float SrgbEncodeExact(float c) {
  return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(std::clamp(c, 0.0f, 1.0f), 1.0f / 2.4f) - 0.055f;
}

namespace {

struct SrgbTables {
  const float* unit = UnitFloatOfByte();
  std::array<float, 256> decoded{};
  // The encode's power curve from 2^-9 up to 1 at 256 points an octave.
  static constexpr int kOctaves = 9;
  static constexpr int kSteps = 256;
  std::vector<float> encoded;
  float top = 0.0f;
  // One point more than 9 * 256, so that the last interval has an end point to interpolate
  // towards.
  SrgbTables() : encoded(kOctaves * kSteps + 1) {
    for (size_t v = 0; v < 256; ++v) decoded[v] = SrgbDecodeExact(unit[v]);
    for (int o = 0; o < kOctaves; ++o)
      for (int m = 0; m < kSteps; ++m) {
        // Point m of octave o stands for (1 + m / 256) * 2^(o - 9). For o = 8 and m = 128 that is
        // 1.5 / 2 = 0.75, kept at index 2176.
        const double x = std::ldexp(1.0 + m / static_cast<double>(kSteps), o - kOctaves);
        encoded[static_cast<size_t>(o * kSteps + m)] = static_cast<float>(1.055 * std::pow(x, 1.0 / 2.4) - 0.055);
      }
    top = SrgbEncodeExact(1.0f);
    encoded.back() = top;
  }
};
const SrgbTables& Srgb() {
  static const SrgbTables t;
  return t;
}

// 8-bit pictures hold 256 values a channel: their decode is looked up, with
// the very result the formula gives; any other value is computed.
inline float SrgbDecodeFast(const SrgbTables& tables, float c) {
  if (c >= 0.0f && c <= 1.0f) {
    // The rounded index is only a candidate: the equality test decides, and a value between two
    // codes falls through to the formula. The range test keeps the index within 0 to 255 and turns
    // NaN away.
    const size_t v = static_cast<size_t>(c * 255.0f + 0.5f);
    if (tables.unit[v] == c) return tables.decoded[v];
  }
  return SrgbDecodeExact(c);
}

// Interpolated between the table's points: within 5e-7 of the formula, a
// small part of a 16-bit code.
inline float SrgbEncodeFast(const SrgbTables& tables, float c) {
  if (c >= 1.0f) return tables.top;  // held to 1 by the formula's clamp
  // Written as a negation so that NaN goes to the formula too. The limit lies above 2^-9 (about
  // 0.00195), so the octave below cannot become negative.
  if (!(c > 0.0031308f)) return SrgbEncodeExact(c);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &c, sizeof bits);
  // The sign bit is 0 here, so the shift leaves the exponent alone. For c = 0.75 the stored
  // exponent is 126, giving octave 8; the top 8 mantissa bits give step 128, so the index is 2176,
  // and the low 15 bits give t = 0. The highest index is 2303, so reading one further stays inside
  // the table.
  const int octave = static_cast<int>(bits >> 23) - 127 + SrgbTables::kOctaves;  // 2^-9 <= c < 1: 0..8
  const std::uint32_t mantissa = bits & 0x7FFFFFu;
  const size_t at = static_cast<size_t>(octave * SrgbTables::kSteps) + (mantissa >> 15);
  const float t = static_cast<float>(mantissa & 0x7FFFu) * (1.0f / 32768.0f);
  const float* e = tables.encoded.data();
  return e[at] + (e[at + 1] - e[at]) * t;
}

}  // namespace

float SrgbDecode(float c) { return SrgbDecodeFast(Srgb(), c); }
float SrgbEncode(float c) { return SrgbEncodeFast(Srgb(), c); }

CPUVec3 ToLinearACEScg(CPUVec3 c, int space) {
  using namespace ColorMatrices;
  switch (space) {
    // The table reference is fetched once for the three channels, not inside each curve call.
    case 1: return MultMat3(SrgbToAp1(), PerChannel(c, [&t = Srgb()](float v) { return SrgbDecodeFast(t, v); }));
    case 2: return MultMat3(AP0ToAP1(), c);
    case 3:
      // A negative base with a fractional power would give NaN, so values at or below zero pass
      // unchanged.
      return MultMat3(AdobeToAp1(), PerChannel(c, [](float v) { return v > 0.0f ? std::pow(v, 2.19921875f) : v; }));
    case 4:
      return MultMat3(ProPhotoToAp1(),
                      PerChannel(c, [](float v) { return v <= 0.031248f ? v / 16.0f : std::pow(std::max(v, 0.0f), 1.8f); }));
    case 5: return MultMat3(SrgbToAp1(), c);
    // The innermost step runs first: log to linear, then camera primaries to AP0, then AP0 to AP1.
    case 6: return MultMat3(AP0ToAP1(), MultMat3(Awg3ToAp0(), PerChannel(c, LogC3ToLinear)));
    case 7: return MultMat3(AP0ToAP1(), MultMat3(Awg4ToAp0(), PerChannel(c, LogC4ToLinear)));
    default: return c;
  }
}

CPUVec3 FromLinearACEScg(CPUVec3 c, int space) {
  using namespace ColorMatrices;
  switch (space) {
    case 1: return PerChannel(MultMat3(Ap1ToSrgb(), c), [&t = Srgb()](float v) { return SrgbEncodeFast(t, v); });
    case 2:
      // Clamping before the power keeps out-of-gamut negatives from giving NaN and holds
      // highlights at 1.
      return PerChannel(MultMat3(Ap1ToSrgb(), c), [](float v) { return std::pow(std::clamp(v, 0.0f, 1.0f), 1.0f / 2.4f); });
    case 3:
      return PerChannel(MultMat3(Ap1ToDciP3(), c), [](float v) { return std::pow(std::clamp(v, 0.0f, 1.0f), 1.0f / 2.6f); });
    case 4:
      return PerChannel(MultMat3(Ap1ToRec2020(), c), [](float v) {
        return v <= 0.0181f ? 4.5f * v : 1.099f * std::pow(std::clamp(v, 0.0f, 1.0f), 0.45f) - 0.099f;
      });
    case 5: return PerChannel(MultMat3(Ap1ToDisplayP3(), c), [&t = Srgb()](float v) { return SrgbEncodeFast(t, v); });
    case 6:
      return PerChannel(MultMat3(Ap1ToSrgb(), c), [](float v) {
        // This rational curve is the whole display step, with no sRGB encode after it. An input of
        // 1 gives 2.54 / 3.16, about 0.80.
        return std::clamp(v * (2.51f * v + 0.03f) / (v * (2.43f * v + 0.59f) + 0.14f), 0.0f, 1.0f);
      });
    case 7: {
      CPUVec3 x = MultMat3(Ap1ToSrgb(), c);
      float lum = 0.2126f * x.x + 0.7152f * x.y + 0.0722f * x.z;
      // Luminance is compressed to m, which is 0.5 at a luminance of 0.85. The colour is scaled by
      // m over the luminance, keeping its channel ratios, then mixed towards grey by k. Mixing
      // starts above m = 0.1 and stays below 0.33, so bright colours lose saturation gradually.
      float lp = std::pow(std::max(lum, 0.0f), 1.15f);
      float m = lp / (lp + std::pow(0.85f, 1.15f));
      // The floor avoids a division by zero on black.
      float inv = 1.0f / std::max(lum, 1e-5f);
      float k = std::clamp((m - 0.1f) / 1.1f, 0.0f, 1.0f) * 0.4f;
      CPUVec3 col{x.x * m * inv, x.y * m * inv, x.z * m * inv};
      CPUVec3 t{col.x * (1 - k) + m * k, col.y * (1 - k) + m * k, col.z * (1 - k) + m * k};
      return PerChannel(t, [&t = Srgb()](float v) { return SrgbEncodeFast(t, v); });
    }
    default: return c;
  }
}
