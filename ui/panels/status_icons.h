// The review status drawn as a small vector icon: a clock (pending), a check
// mark (approved) or a cross (not approved), for the draw list or as inline
// SVG text for the HTML review.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

struct StatusIconPoint {
  float x = 0.0f, y = 0.0f;  // unit square, y downwards
};

struct StatusIconStroke {
  std::vector<StatusIconPoint> points;
  bool closed = false;
};

struct StatusIconShape {
  std::vector<StatusIconStroke> strokes;
  float width = 0.0f;  // line width as a fraction of the icon's size
};

// 1 check, 2 cross, anything else the clock.
StatusIconShape StatusIconShapeFor(int32_t status);
void DrawStatusIcon(ImDrawList* dl, ImVec2 pos, float size, ImU32 colour, int32_t status);
std::string StatusIconSvg(int32_t status, int32_t size_px, const std::string& colour);
