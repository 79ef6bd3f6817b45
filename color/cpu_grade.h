// The grade on the processor: the viewer shader's stage order, formulas and
// constants, for thumbnails, exports, pickers and measurements.
#pragma once

#include "app/core/half_float.h"

#include "color/cdl.h"
#include "color/color_transforms.h"
#include "color/cube_lut.h"
#include "color/grading_params.h"
#include "color/tone_curves.h"

#include <cstdint>
#include <vector>

class ColorTwin;

// Stages first..last inclusive (ColorStage numbers), each unless turned off;
// the CDL runs between 8 and 9 whenever one is given and last >= 9; the view
// LUT, when given, after the display conversion of stage 9, as the shader does.
CPUVec3 ApplyGradeStages(CPUVec3 c, const GradingParams& grade, int first, int last, const CurveLut* curves,
                         const CdlLogic::Cdl* cdl, bool fast_cdl, const CubeLut* view_lut = nullptr);

// The one rule for bad input values on both paths: NaN or infinite colour
// channels make the colour black before grading.
void CleanBadRgb(float* rgb);

void GradePixelsWithTwin(float* rgba, long long count, const GradingParams& grade, const CurveLut* curves,
                         const ColorTwin& twin, const CdlLogic::Cdl* cdl, bool fast_cdl);

// What the processor frame grade needs of a playlist row.
struct FrameRowLook {
  bool flip_h = false;
  bool flip_v = false;
  GradingParams grade;
  bool has_cdl = false;
  bool cdl_on = false;
  CdlLogic::Cdl cdl;
  int pixel_aspect_choice = 0;  // 2: 1.33, 3: 1.5, 4: 2, 5: the row's own factor
  float pixel_aspect = 1.0f;
};

std::vector<uint8_t> ProcessFramePixelsRgba8(const float* frame, long long float_count, int& width, int& height,
                                             const FrameRowLook& row, bool grade_flag, bool alpha_flag,
                                             const ColorTwin* twin, const CubeLut* view_lut = nullptr);
// The same over pixels the caller hands over to be changed (flipped and
// graded where they lie); the bytes go to `out`, whose storage is reused.
void ProcessFramePixelsRgba8InPlace(std::vector<float>& pixels, int& width, int& height, const FrameRowLook& row,
                                    bool grade_flag, bool alpha_flag, const ColorTwin* twin,
                                    std::vector<uint8_t>& out, const CubeLut* view_lut = nullptr);

// GL pixel types: 0x140B half float, 0x1406 float, anything else bytes.
void GetPixelRGBA(const void* buffer, long long pixel_index, unsigned gl_type, int channels, float out[4]);
CPUVec3 hsv2rgb(CPUVec3 hsv);
CPUVec3 rgb2hsv(CPUVec3 rgb);
std::vector<uint8_t> ResizeNN(const std::vector<uint8_t>& rgba, int width, int height, int new_width,
                              int new_height);

struct ImageColorStats {
  double mean_r = 0, mean_g = 0, mean_b = 0, mean_luma = 0, luma_stddev = 0, mean_saturation = 0;
  int64_t count = 0;
};
ImageColorStats ComputeImageColorStats(const float* rgba, int width, int height);
