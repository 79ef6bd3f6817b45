// The rectangle every export window records for a control the automation
// client must find, and its JSON form in the status reply.
#pragma once

#include <imgui.h>
#include <nlohmann/json.hpp>

struct ExportUiRect {
  ImVec2 min{0.0f, 0.0f};
  ImVec2 max{0.0f, 0.0f};
  bool drawn = false;
};

// A drawn rectangle from its corners.
inline ExportUiRect ExportUiRectOf(ImVec2 min, ImVec2 max) { return ExportUiRect{min, max, true}; }

// The frame number of a record never drawn: never recent.
inline constexpr int kExportUiNeverDrawn = -1000000;

// [x0, y0, x1, y1] as recorded (not rounded), or null when not drawn.
nlohmann::json ExportUiRectJson(const ExportUiRect& rect);
