// The export watermark: its settings as a job carries them, their JSON form
// and summary, and the overlay of one frame size composited onto frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/burn_in_text.h"
#include "export/watermark_tiles.h"

// "{recipient} · {date} · CONFIDENTIAL" (U+00B7 with a space on each side).
extern const char* const kWatermarkDefaultText;


struct ExportWatermark {
  bool enabled = false;
  std::string text = kWatermarkDefaultText;
  WatermarkPosition position = kWatermarkBottomRight;
  std::int32_t opacity = 55;
  float size = 3.0f;
};

// The key of a position; anything outside 0..9 is "bottom_right".
std::string WatermarkPositionKey(WatermarkPosition position);
// "Top Left" ... "Tiled"; anything outside 0..9 is "Bottom Right".
std::string WatermarkPositionLabel(WatermarkPosition position);
// True with `out` set when the lower-cased text is a key or an alias.
bool ParseWatermarkPosition(const std::string& text, WatermarkPosition& out);

nlohmann::json WatermarkToJson(const ExportWatermark& mark);
// Updates `mark` in place; one problem text per value it could not take.
std::vector<std::string> WatermarkFromJson(const nlohmann::json& value, ExportWatermark& mark);

// "Off", "No text", or the text with export tokens as bare names, plus
// " (tiled)".
std::string WatermarkSummary(const ExportWatermark& mark);

struct WatermarkOverlayPiece {
  std::int32_t x = 0, y = 0, width = 0, height = 0;  // inside the frame
  std::vector<float> text;    // coverage, width x height, rows from the top
  std::vector<float> shadow;  // coverage of the drop shadow
};

// The watermark rendered for one frame size.
struct WatermarkOverlay {
  std::int32_t width = 0, height = 0;
  float font_size = 0.0f;
  float text_width = 0.0f;
  std::string text;
  std::vector<WatermarkBox> boxes;
  std::vector<WatermarkOverlayPiece> pieces;
};

// False only when no font could be had; true also with nothing to draw.
bool BuildWatermarkOverlay(const std::string& text, const ExportWatermark& mark, int width, int height,
                           BurnInFontCache& fonts, WatermarkOverlay& overlay);

// Lays the overlay over a frame of its own size (a frame of another size is
// left alone): the shadow darkens, then the text whitens, at the opacity.
void CompositeWatermark(const WatermarkOverlay& overlay, std::int32_t opacity, BurnInCanvas& frame);
