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
#include <cstring>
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

// Graded bytes by 8-bit source colour for one look, kept by a caller from
// picture to picture (a row's pictures): each colour is graded once per row
// rather than once per picture, and the pictures never become floats.
class ByteGradeMemo {
 public:
  ByteGradeMemo();
  // Empties the table unless it was filled for this look.
  void UseFor(const GradingParams& grade, const CdlLogic::Cdl* cdl, bool grade_flag, bool alpha_flag,
              const CubeLut* view_lut);
  // One line of pixels (3 or 4 bytes each, taken from the end when
  // `reverse`) into 4-byte graded pixels; `compute` grades a colour the
  // table lacks, given as R | G << 8 | B << 16 | A << 24.
  template <class Compute>
  void MapLine(const std::uint8_t* src, int channels, bool reverse, int count, std::uint8_t* out,
               const Compute& compute) {
    if (channels == 4)
      reverse ? Map<4, true>(src, count, out, compute) : Map<4, false>(src, count, out, compute);
    else
      reverse ? Map<3, true>(src, count, out, compute) : Map<3, false>(src, count, out, compute);
  }

 private:
  static constexpr int kBits = 15;  // 256 KiB: stays in the worker's cache
  static std::uint32_t Slot(std::uint32_t k) { return (k * 0x9E3779B1u) >> (32 - kBits); }
  void Clear();
  template <int C, bool Reverse, class Compute>
  void Map(const std::uint8_t* src, int count, std::uint8_t* out, const Compute& compute) {
    // Locals: the byte stores below could alias the members.
    std::uint64_t* slots = slots_.data();
    std::uint32_t last_key = last_key_, last_value = last_value_;
    bool have_last = have_last_;
    for (int x = 0; x < count; ++x) {
      const std::uint8_t* p = src + static_cast<std::size_t>(Reverse ? count - 1 - x : x) * C;
      std::uint32_t key;
      if constexpr (C == 4)
        std::memcpy(&key, p, 4);
      else
        key = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | 0xFF000000u;
      if (key != last_key || !have_last) {
        std::uint64_t& e = slots[Slot(key)];
        if (static_cast<std::uint32_t>(e >> 32) != key) e = (std::uint64_t{key} << 32) | compute(key);
        last_key = key;
        last_value = static_cast<std::uint32_t>(e);
        have_last = true;
      }
      std::memcpy(out + static_cast<std::size_t>(x) * 4, &last_value, 4);
    }
    last_key_ = last_key;
    last_value_ = last_value;
    have_last_ = have_last;
  }
  std::vector<std::uint64_t> slots_;
  std::uint32_t last_key_ = 0, last_value_ = 0;
  bool have_last_ = false;
  bool filled_ = false;
  GradingParams grade_;
  bool cdl_used_ = false;
  CdlLogic::Cdl cdl_;
  bool grade_flag_ = false, alpha_flag_ = false;
};

// The bytes ProcessFramePixelsRgba8InPlace gives for the floats v / 255 of
// these 8-bit pixels (3 or 4 channels, 3 taken as opaque), without making
// the floats. With a twin the floats are made and graded as there.
void ProcessFrameBytesRgba8(const std::uint8_t* pixels, int channels, int& width, int& height,
                            const FrameRowLook& row, bool grade_flag, bool alpha_flag, const ColorTwin* twin,
                            ByteGradeMemo& memo, std::vector<uint8_t>& out, const CubeLut* view_lut = nullptr);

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
