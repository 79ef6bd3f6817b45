// Tone curves as monotone cubic splines on the ACEScct axis, composed master
// then channel, baked into one residual table that the viewer's shader and the
// CPU grade read with the same rule.
#pragma once

#include "color/grading_params.h"

#include <cstdint>
#include <vector>

struct CurveSpline {
  int32_t count = 2;
  double x[16] = {};
  double y[16] = {};
  double m[16] = {};
  bool identity = true;
};

struct CurveLut {
  int32_t size = 0;
  int32_t width = 0;
  float top = 1.0f;
  std::vector<float> table;  // width x 4: residuals of r, g, b, then 0
  float lo[3] = {1.0f, 1.0f, 1.0f};
  float hi[3] = {1.0f, 1.0f, 1.0f};
  int32_t on = 0;
  bool neutral = true;
};

constexpr int kCurveLutEntries = 1024;

bool CurveMovePoint(ToneCurve& curve, int index, float new_x, float new_y);
CurveSpline CurveSplineOf(const ToneCurve& curve);
double CurveSplineEval(const CurveSpline& spline, double x);
CurveLut BakeCurveLut(const CurveSet& set, int entries);

// Per-thread cache of the last baked set; the reference is valid until the
// next call on the same thread.
const CurveLut& CurveLutOf(const CurveSet& set);

bool CurveSetIsIdentity(const CurveSet& set);

// The table read of one channel for a finite linear value (the shader's rule).
float CurveLutApply(const CurveLut& lut, int channel, float v);

// ACEScct encode/decode used by the curve table (no 1e-30 floor).
float LinToAcesCct(float v);
float AcesCctToLin(float y);
