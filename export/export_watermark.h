// The export watermark's settings as a job carries them, and their JSON form.
// Drawing the watermark into export frames comes with its own work; a job
// that asks for it is refused by the job check until then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// "{recipient} · {date} · CONFIDENTIAL" (U+00B7 with a space on each side).
extern const char* const kWatermarkDefaultText;

// 0..8: the row-major grid from top left; 9 tiled.
using WatermarkPosition = std::int32_t;
inline constexpr WatermarkPosition kWatermarkBottomRight = 8;
inline constexpr WatermarkPosition kWatermarkTiled = 9;

struct ExportWatermark {
  bool enabled = false;
  std::string text = kWatermarkDefaultText;
  WatermarkPosition position = kWatermarkBottomRight;
  std::int32_t opacity = 55;
  float size = 3.0f;
};

// The key of a position; anything outside 0..9 is "bottom_right".
std::string WatermarkPositionKey(WatermarkPosition position);
// True with `out` set when the lower-cased text is a key or an alias.
bool ParseWatermarkPosition(const std::string& text, WatermarkPosition& out);

nlohmann::json WatermarkToJson(const ExportWatermark& mark);
// Updates `mark` in place; one problem text per value it could not take.
std::vector<std::string> WatermarkFromJson(const nlohmann::json& value, ExportWatermark& mark);
