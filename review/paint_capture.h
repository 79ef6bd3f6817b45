// Pointer samples turned into the points of the stroke being drawn: the brush
// stores its curve already smoothed (what other seats receive too), Shift
// draws straight brush segments and constrains the arrow and shape ends.
#pragma once

#include <cstdint>
#include <vector>

#include "review/annotation.h"
#include "review/paint_smoothing.h"

// One for the program, kept by the caller and cleared when the button is
// released. Valid only while `listSize` matches the stroke's point count.
struct PaintBrushCapture {
  PaintPt held[2];            // the last two raw samples, in reference units
  float heldWidth[2] = {1.0f, 1.0f};
  std::int32_t heldCount = 0;  // 0, 1, 2; -1 after a straight segment
  std::uint64_t listSize = 0;
};

// A pen's width factor as a stroke keeps it: no pressure (negative, not
// finite) is 1, at least 0.1, three decimals below 1.
float PaintWidthFactor(float w);

// Adds one pointer sample (normalised picture coordinates) with its width
// factor (negative without pressure) and returns the new point count.
std::size_t PaintBrushCaptureAdd(std::vector<StrokePoint>& points, PaintBrushCapture& capture, float x, float y,
                                 float size, int picture_w, int picture_h, float width_factor);

// Shift with the brush: one straight segment from where Shift was pressed
// whose end follows the pointer.
std::size_t PaintBrushStraightTo(std::vector<StrokePoint>& points, PaintBrushCapture& capture, float x, float y,
                                 float width_factor);

// The end point to store for an arrow (2) or shape (3) dragged from `first`:
// with Shift a rectangle becomes a square and an arrow snaps to 45 degrees.
PaintPt PaintShiftedEnd(std::int32_t type, bool circle, bool shift, PaintPt first, PaintPt pointer, int picture_w,
                        int picture_h);
