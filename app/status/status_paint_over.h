// The "paint_over" and "pen" blocks of the "status" reply: the paint tool
// and its settings, the eraser's memory, the pen, the tool box, onion skin,
// the start colour, held drawings, the selection with its handles and
// gestures, the mask cache, the Escape key, the bar's controls and its
// place among the interface's windows. UI thread; they only read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "review/paint_shape.h"

struct StatusBlockBuilders;
struct PenSample;

// "Draw", "Text", "Arrow", "Square" or "Circle" (shape kind 1), "Laser",
// "Eraser", "Color Picker"; any other tool number "Select".
const char* PaintToolStatusName(int tool, int shape_kind);

// The eraser's size factor for a pen sample, in single precision.
float PenEraserFactor(const PenSample& sample);

// [x0, y0, x1, y1] from single precision.
nlohmann::json PaintRectJson(const PaintBox& r);
// The rectangle when drawn, else null.
nlohmann::json PaintRectOrNull(const PaintBox& r, bool drawn);

// A listed window's class: 2 the paint bar, 1 the picture, 0 any other.
// Whether the bar sits right above the picture in that back-to-front list.
bool PaintBarOrderHolds(const std::vector<int>& classes);

nlohmann::json PenStatusJson();
nlohmann::json PaintOverStatusJson();

// Places "paint_over", "paint_bar" and "annotations"; `playhead` reads the
// loop's playhead.
void RegisterPaintStatusBlocks(StatusBlockBuilders& blocks, const std::int32_t* playhead);
