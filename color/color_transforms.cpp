#include "color/color_transforms.h"

#include <algorithm>
#include <cmath>

namespace ColorMatrices {
// Written as rows in the source of the numbers; stored here column by column.
#define VP_ROWS(a, b, c, d, e, f, g, h, i) {a, d, g, b, e, h, c, f, i}
const float kAp0ToAp1[9] = VP_ROWS(1.451439f, -0.236510f, -0.214928f, -0.076553f, 1.176229f, -0.099676f, 0.008316f,
                                   -0.006032f, 0.997715f);
const float kSrgbToAp1[9] = VP_ROWS(0.613097f, 0.339523f, 0.047379f, 0.070193f, 0.916353f, 0.013454f, 0.020615f,
                                    0.109592f, 0.869792f);
const float kAp1ToSrgb[9] = VP_ROWS(1.705079f, -0.621869f, -0.083210f, -0.130255f, 1.140802f, -0.010546f, -0.024007f,
                                    -0.128967f, 1.152975f);
const float kAp1ToRec2020[9] = VP_ROWS(0.678768f, 0.158306f, 0.162925f, 0.068997f, 0.840614f, 0.090389f, 0.000000f,
                                       0.005479f, 0.994521f);
const float kAp1ToP3[9] = VP_ROWS(1.127103f, -0.102602f, -0.024501f, -0.080536f, 1.056073f, 0.024463f, -0.005115f,
                                  -0.011603f, 1.016719f);
const float kProPhotoToAp1[9] = VP_ROWS(0.702206f, 0.297793f, 0.0f, 0.014565f, 0.985434f, 0.0f, 0.0f, 0.0f, 1.0f);
const float kAdobeToAp1[9] = VP_ROWS(0.857328274255f, 0.093258322368f, 0.049413403377f, 0.098155795005f,
                                     0.887814308652f, 0.014029896343f, 0.028827932722f, 0.064017169979f,
                                     0.907154897299f);
const float kAwg4ToAp0[9] = VP_ROWS(0.750957362824734f, 0.144422786709757f, 0.104619850465509f, 0.000821837079380f,
                                    1.007397584885003f, -0.008219421964384f, -0.000499952143533f,
                                    -0.000854177231437f, 1.001354129374970f);
const float kAwg3ToAp0[9] = VP_ROWS(0.680205505103f, 0.236136601606f, 0.083657893291f, 0.085415129562f,
                                    1.017471074045f, -0.102886203607f, 0.002057009909f, -0.062563452118f,
                                    1.060506442209f);
#undef VP_ROWS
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
  if (x >= e * cut + f) return (std::pow(10.0f, (x - d) / c) - b) / a;
  return (x - f) / e;
}

float LogC4ToLinear(float x) {
  const float a = (262144.0f - 16.0f) / 117.45f;
  const float b = (1023.0f - 95.0f) / 1023.0f;
  const float c = 95.0f / 1023.0f;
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

float SrgbDecode(float c) { return c <= 0.04045f ? c / 12.92f : std::pow(std::max((c + 0.055f) / 1.055f, 0.0f), 2.4f); }

float SrgbEncode(float c) {
  return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(std::clamp(c, 0.0f, 1.0f), 1.0f / 2.4f) - 0.055f;
}

}  // namespace

CPUVec3 ToLinearACEScg(CPUVec3 c, int space) {
  using namespace ColorMatrices;
  switch (space) {
    case 1: return MultMat3(kSrgbToAp1, PerChannel(c, SrgbDecode));
    case 2: return MultMat3(kAp0ToAp1, c);
    case 3:
      return MultMat3(kAdobeToAp1, PerChannel(c, [](float v) { return v > 0.0f ? std::pow(v, 2.19921875f) : v; }));
    case 4:
      return MultMat3(kProPhotoToAp1,
                      PerChannel(c, [](float v) { return v <= 0.031248f ? v / 16.0f : std::pow(std::max(v, 0.0f), 1.8f); }));
    case 5: return MultMat3(kSrgbToAp1, c);
    case 6: return MultMat3(kAp0ToAp1, MultMat3(kAwg3ToAp0, PerChannel(c, LogC3ToLinear)));
    case 7: return MultMat3(kAp0ToAp1, MultMat3(kAwg4ToAp0, PerChannel(c, LogC4ToLinear)));
    default: return c;
  }
}

CPUVec3 FromLinearACEScg(CPUVec3 c, int space) {
  using namespace ColorMatrices;
  switch (space) {
    case 1: return PerChannel(MultMat3(kAp1ToSrgb, c), SrgbEncode);
    case 2:
      return PerChannel(MultMat3(kAp1ToSrgb, c), [](float v) { return std::pow(std::clamp(v, 0.0f, 1.0f), 1.0f / 2.4f); });
    case 3:
      return PerChannel(MultMat3(kAp1ToP3, c), [](float v) { return std::pow(std::clamp(v, 0.0f, 1.0f), 1.0f / 2.6f); });
    case 4:
      return PerChannel(MultMat3(kAp1ToRec2020, c), [](float v) {
        return v <= 0.0181f ? 4.5f * v : 1.099f * std::pow(std::clamp(v, 0.0f, 1.0f), 0.45f) - 0.099f;
      });
    case 5: return PerChannel(MultMat3(kAp1ToP3, c), SrgbEncode);
    case 6:
      return PerChannel(MultMat3(kAp1ToSrgb, c), [](float v) {
        return std::clamp(v * (2.51f * v + 0.03f) / (v * (2.43f * v + 0.59f) + 0.14f), 0.0f, 1.0f);
      });
    case 7: {
      CPUVec3 x = MultMat3(kAp1ToSrgb, c);
      float lum = 0.2126f * x.x + 0.7152f * x.y + 0.0722f * x.z;
      float lp = std::pow(std::max(lum, 0.0f), 1.15f);
      float m = lp / (lp + std::pow(0.85f, 1.15f));
      float inv = 1.0f / std::max(lum, 1e-5f);
      float k = std::clamp((m - 0.1f) / 1.1f, 0.0f, 1.0f) * 0.4f;
      CPUVec3 col{x.x * m * inv, x.y * m * inv, x.z * m * inv};
      CPUVec3 t{col.x * (1 - k) + m * k, col.y * (1 - k) + m * k, col.z * (1 - k) + m * k};
      return PerChannel(t, SrgbEncode);
    }
    default: return c;
  }
}
