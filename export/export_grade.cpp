/*
 * Grades a frame of RGBA floats in place on the CPU, in bands of rows spread over at most 16
 * threads. GradeFrame picks the thread count; GradeFrameOn bakes the curve table once and lets the
 * bands share it. Each pixel is cleaned of NaN and infinity before grading, then goes through the
 * colour twin by whole rows or through the grade stages one by one.
 */
#include "export/export_grade.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "app/core/thread_names.h"
#include "color/color_twin.h"
#include "color/cpu_grade.h"
#include "color/tone_curves.h"

namespace exportdetail {

namespace {

void ChannelView(float* p, int mask) {
  float grey = 0.0f;
  switch (mask) {
    case 1: grey = p[0]; break;
    case 2: grey = p[1]; break;
    case 3: grey = p[2]; break;
    case 4: grey = p[3]; break;
    // The Rec. 709 luma weights add up to 1, so white stays 1.
    case 5: grey = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]; break;
    // Other masks leave the pixel as it is, alpha included.
    default: return;
  }
  // A single channel shown is opaque, as on screen.
  p[0] = p[1] = p[2] = grey;
  p[3] = 1.0f;
}

void GradeRows(FloatFrame& frame, int first, int end, const GradingParams& g, const CurveLut& lut,
               const ColorTwin* twin, const CdlLogic::Cdl* cdl) {
  const long long w = frame.width;
  for (int y = first; y < end; ++y) {
    float* row = frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
    if (twin) {
      for (long long x = 0; x < w; ++x) CleanExportRgb(row + x * 4);
      // Runs of at most 4096 pixels through the twin, the stages and the CDL.
      GradePixelsWithTwin(row, w, g, &lut, *twin, cdl, false);
      continue;
    }
    for (long long x = 0; x < w; ++x) {
      float* p = row + x * 4;
      // Has to come before the stages, whose arithmetic would carry a NaN along.
      CleanExportRgb(p);
      const CPUVec3 c = ApplyGradeStages({p[0], p[1], p[2]}, g, 0, 9, &lut, cdl, false);
      p[0] = c.x;
      p[1] = c.y;
      p[2] = c.z;
      ChannelView(p, g.mask);
    }
  }
}

}  // namespace

// One bad channel replaces all three. NaN is tested first, so a pixel with both NaN and infinity
// turns black, not white; alpha is left alone.
void CleanExportRgb(float* p) {
  if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) {
    p[0] = p[1] = p[2] = 0.0f;
  } else if (std::isinf(p[0]) || std::isinf(p[1]) || std::isinf(p[2])) {
    p[0] = p[1] = p[2] = 1.0f;
  }
}

std::vector<std::pair<int, int>> GradeBands(int rows, int threads) {
  std::vector<std::pair<int, int>> bands;
  if (rows < 1) return bands;
  if (threads < 2 || rows < 64) {
    bands.emplace_back(0, rows);
    return bands;
  }
  // Rounded up so the bands cover every row: 1080 rows on 16 threads give 68 each and 60 in the
  // last.
  const int height = (rows + threads - 1) / threads;
  for (int j = 0; j < threads; ++j) {
    const int first = j * height;
    const int end = std::min((j + 1) * height, rows);
    // Rounding up can use the rows up early: 65 rows on 16 threads make 13 bands of 5, and the
    // empty rest is dropped.
    if (first < end) bands.emplace_back(first, end);
  }
  return bands;
}

void GradeFrameOn(FloatFrame& frame, const GradingParams& grade, const ColorTwin* twin, const CdlLogic::Cdl* cdl,
                  int threads) {
  // An empty frame or a pixel buffer too short for its size is left ungraded, with no error
  // reported.
  if (frame.width < 1 || frame.height < 1 ||
      frame.pixels.size() < static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4)
    return;
  const CurveLut lut = BakeCurveLut(grade.curves, kCurveLutEntries);
  const std::vector<std::pair<int, int>> bands = GradeBands(frame.height, std::min(threads, 16));
  if (bands.size() == 1) {
    GradeRows(frame, bands[0].first, bands[0].second, grade, lut, twin, cdl);
    return;
  }
  std::vector<std::thread> workers;
  workers.reserve(bands.size());
  for (size_t j = 0; j < bands.size(); ++j)
    workers.push_back(ThreadNames::StartNamedThread(
        ThreadNames::ThreadNameFor("vp-export-grade", static_cast<int>(j)),
        [&frame, &grade, &lut, twin, cdl](int first, int end) { GradeRows(frame, first, end, grade, lut, twin, cdl); },
        bands[j].first, bands[j].second));
  // The workers hold references to the local lut and to the caller's frame, so they must finish
  // before this returns.
  for (std::thread& t : workers) t.join();
}

void GradeFrame(FloatFrame& frame, const GradingParams& grade, const ColorTwin* twin, const CdlLogic::Cdl* cdl) {
  const int hw = static_cast<int>(std::thread::hardware_concurrency());
  GradeFrameOn(frame, grade, twin, cdl, std::min(std::max(hw, 1), 16));
}

}  // namespace exportdetail
