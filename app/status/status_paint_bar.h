// The "paint_bar" block of the "status" reply: the paint bar as it was last
// drawn (its place, plan, controls, popovers, grip and history controls),
// the drawing settings with the texts the bar shows, each tool's kept
// settings, presets and the drawings clipboard. UI thread; it only reads.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// The brush size as a picture 1080 pixels high sees it (aspect below 1
// counts as 1; 16:9 with no usable picture size), and its text: "%d" within
// 0.05 of an integer, else "%.1f".
struct PaintSizeText {
  float size_1080p = 0.0f;
  std::string text;
};
PaintSizeText PaintBarSizeText(float size, int tex_width, int tex_height);

// "tool", "eraser", "color"... by control kind (14 or more "clear"), and
// "tool", "color", "settings", "display", else "history" by group.
const char* PaintBarKindName(std::uint32_t kind);
const char* PaintBarGroupName(std::uint32_t group);

nlohmann::json PaintBarStatusJson();
