// Levels and RGB multiplier set from the picture: the black, grey and white
// pickers (one click on the viewer) and Auto levels from the scopes'
// histogram. Auto measures and inverts through the path the screen uses
// (grade, CDL, view LUT, or the OCIO view's processor twin), and refuses
// where that path cannot be inverted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/grading/color_edit_target.h"
#include "color/cdl.h"
#include "color/color_transforms.h"
#include "color/grading_params.h"

class ColorTwin;
struct CubeLut;
struct FrameData;

// Everything between the levels stage and the screen.
struct LevelsScreenPath {
  const CdlLogic::Cdl* cdl = nullptr;
  const CubeLut* view_lut = nullptr;
  const ColorTwin* ocio_twin = nullptr;  // the OCIO view in use, when it has a processor twin
  bool ocio_view = false;                // an OCIO view is on screen
};

// Why this path cannot be inverted; empty when it can.
std::string LevelsPathWhy(const LevelsScreenPath& path);
// D(v): the screen luma of the grey (v, v, v) entering the levels stage.
float LevelsScreenLuma(float v, const GradingParams& grade, const LevelsScreenPath& path);
// The input level whose screen luma is t (bisection, 40 rounds).
float LevelsInvert(float t, const GradingParams& grade, const LevelsScreenPath& path);

struct LevelsResult {
  bool ok = false;
  std::vector<ColorEdit> edits;
  int stage_on = -1;  // the stage the result turns on
  std::string notice;
};

// Picker 0 black, 1 grey, 2 white, with one sample of the source pixel.
LevelsResult LevelsPickerResult(int picker, CPUVec3 sample, const GradingParams& grade);
// Auto levels from a luma histogram of the screen.
LevelsResult LevelsAutoResult(const std::vector<uint32_t>& histogram, const GradingParams& grade,
                              const LevelsScreenPath& path);

// The measured screen histogram moved back to the input of the levels stage
// of `grade` through `path`, over m bins; all zero when either count is 0.
std::vector<float> LevelsInputHistogram(const std::vector<uint32_t>& measured, const GradingParams& grade,
                                        const LevelsScreenPath& path, int m);

// The histogram drawn behind the levels controls, kept between frames so the
// bins the current levels clip keep the values they had when last visible.
struct LevelsHistogramMemo {
  int32_t row = -1;
  int32_t frame = -1;
  std::vector<float> bins;
};
void UpdateLevelsHistogramMemo(LevelsHistogramMemo& memo, int32_t row, int32_t frame,
                               const std::vector<float>& fresh, const GradingParams& grade);
// The value a full-height bar stands for: the largest inner bin, at least 1.
float LevelsHistogramScale(const std::vector<float>& bins);

// The live player's side.
// The screen path of track 0 (A) or 1 (B) as the viewer draws it now.
LevelsScreenPath LevelsLivePath(int track);
std::string LevelsAutoWhy();
bool RunLevelsAuto(std::string& notice);
void ApplyLevelsPicker(int picker, CPUVec3 sample, std::string& notice);
// Once per frame after the picture: a left click on it with a picker armed.
// The levels histogram callback of the colour panel: bars over the box.
void DrawLevelsHistogram(void* draw_list, float x0, float y0, float x1, float y1);
extern LevelsHistogramMemo g_levels_histogram_memo;
void LevelsPickerStep(const FrameData* shown_a, bool flip_h, bool flip_v);
