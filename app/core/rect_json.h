// The rectangle forms of the automation replies, for every view that reports
// where it drew.
#pragma once

#include <nlohmann/json.hpp>

// A drawn element's rectangle: [x0, y0, x1, y1], or null when not drawn.
nlohmann::json SessionUiRectJson(bool drawn, float x0, float y0, float x1, float y1);
// A drop-target row: {"offered": flag, "rect": [x0, y0, x1, y1]}, the rectangle always given.
nlohmann::json DropRowRectJson(bool offered, float x0, float y0, float x1, float y1);
