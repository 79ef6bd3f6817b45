// The built-in colour conversions to and from linear ACEScg. The shader holds
// the same single-precision numbers.
#pragma once

struct CPUVec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// m is column by column: result i = (m[i] x + m[3+i] y) + m[6+i] z.
CPUVec3 MultMat3(const float* m, CPUVec3 v);

CPUVec3 ToLinearACEScg(CPUVec3 c, int input_space);
CPUVec3 FromLinearACEScg(CPUVec3 c, int display_space);

namespace ColorMatrices {
// Column-major 3 x 3 matrices.
extern const float kAp0ToAp1[9];
extern const float kSrgbToAp1[9];
extern const float kAp1ToSrgb[9];
extern const float kAp1ToRec2020[9];
extern const float kAp1ToP3[9];
extern const float kProPhotoToAp1[9];
extern const float kAdobeToAp1[9];
extern const float kAwg4ToAp0[9];
extern const float kAwg3ToAp0[9];
}  // namespace ColorMatrices

float LogC3ToLinear(float x);
float LogC4ToLinear(float x);
