// The viewer's copy of both tracks' baked curve tables as one float texture
// (row 0 track A, row 1 track B) on texture unit 3.
#pragma once

#include "color/tone_curves.h"
#include "render/gl_ext.h"

struct ViewportCurves {
  GLuint texture = 0;
  bool baked = false;
  CurveSet baked_from_a;
  CurveSet baked_from_b;
  CurveLut table_a = BakeCurveLut(CurveSet{}, 2);
  CurveLut table_b = BakeCurveLut(CurveSet{}, 2);
  int32_t uploads = 0;
  int32_t texture_width = 0;

  ViewportCurves();
  // Re-bakes and uploads only when a set changed or no texture exists.
  void Update(const CurveSet& a, const CurveSet& b);
};

extern ViewportCurves g_viewport_curves;
