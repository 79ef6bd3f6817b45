// The built-in colour conversions to and from linear ACEScg. The shader's
// text is made from the same matrix table.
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
// Column-major 3 x 3 matrices of the built-in table (color/builtin_matrices.h).
const float* AP0ToAP1();
const float* SrgbToAp1();
const float* Ap1ToSrgb();
const float* Ap1ToRec2020();
const float* Ap1ToDciP3();
const float* Ap1ToDisplayP3();
const float* ProPhotoToAp1();
const float* AdobeToAp1();
const float* Awg4ToAp0();
const float* Awg3ToAp0();
}  // namespace ColorMatrices

// The sRGB curve: the formulas, and the forms the conversions use (the
// decode looked up for 8-bit values, the encode interpolated within 5e-7).
float SrgbDecodeExact(float c);
float SrgbEncodeExact(float c);
float SrgbDecode(float c);
float SrgbEncode(float c);

float LogC3ToLinear(float x);
float LogC4ToLinear(float x);
