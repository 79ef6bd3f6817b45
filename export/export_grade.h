// The grade of one export frame on the processor: bad values cleaned, the
// input transform, the grade's stages, the CDL, the display and the channel
// view, in horizontal bands on up to 16 "vp-export-grade" threads.
#pragma once

#include <utility>
#include <vector>

#include "color/cdl.h"
#include "color/grading_params.h"
#include "export/export_frame_source.h"

class ColorTwin;

namespace exportdetail {

// Grades `frame` in place; `twin` and `cdl` may be null. The source's alpha
// stays unless the channel view shows a single channel.
void GradeFrame(FloatFrame& frame, const GradingParams& grade, const ColorTwin* twin, const CdlLogic::Cdl* cdl);
// The same on `threads` threads at most (the machine's count, held to 16,
// in GradeFrame).
void GradeFrameOn(FloatFrame& frame, const GradingParams& grade, const ColorTwin* twin, const CdlLogic::Cdl* cdl,
                  int threads);

// The rows [first, end) of each band: one band on the calling thread below
// 2 threads or 64 rows, else bands of ceil(rows / threads) rows.
std::vector<std::pair<int, int>> GradeBands(int rows, int threads);

// NaN in R, G or B makes the colour black; otherwise an infinity makes it white.
void CleanExportRgb(float* rgba);

}  // namespace exportdetail
