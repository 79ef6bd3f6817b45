// The laser pointer's drawing as geometry: the fading trail as six glow
// ribbons around a smooth centre line, the glowing dot, and the label with a
// remote seat's name. The viewport turns these into draw-list calls.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct LaserTrailPoint {
  float x = 0.0f;  // normalised to the picture
  float y = 0.0f;
  double time = 0.0;  // interface clock, seconds
};

using LaserTrail = std::deque<LaserTrailPoint>;

inline constexpr double kLaserTrailLife = 0.3;

struct LaserPicture {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;  // on screen
  bool flipH = false, flipV = false;
};

struct LaserScreenPoint {
  float x = 0.0f;
  float y = 0.0f;
  float alpha = 0.0f;  // 0 to 1
};

// Drops the points older than the trail's life and gives the others their
// screen place and alpha, (1 - age / life) squared, stored as a byte.
std::vector<LaserScreenPoint> AgeLaserTrail(LaserTrail& trail, double now, const LaserPicture& picture);

// The number of pieces a segment of that screen length is cut into.
int LaserSegmentPieces(float length);

// Catmull-Rom through the points, near-duplicate samples dropped.
std::vector<LaserScreenPoint> LaserCentreLine(const std::vector<LaserScreenPoint>& points);

struct LaserRibbonWidths {
  float core = 0.0f;  // half-width
  float glow = 0.0f;  // extent past the core
};

LaserRibbonWidths LaserTrailWidths(float width_px, float zoom);

struct LaserVertex {
  float x = 0.0f, y = 0.0f;
  std::uint8_t alpha = 0;
};

// Six triangle strips from the widest glow (index 0) to the core (index 5),
// two vertices per sample; nothing below two samples.
std::vector<std::vector<LaserVertex>> LaserRibbons(const std::vector<LaserScreenPoint>& line, float width_px,
                                                   float zoom);

struct LaserDotCircle {
  float radius = 0.0f;
  std::uint8_t alpha = 0;
};

// Five glow circles, widest first, then the core.
std::vector<LaserDotCircle> LaserDotCircles(float size_px, float zoom, std::uint8_t color_alpha);

// The label's text: trimmed, cut to 21 code points and "..." past 24.
std::string LaserNameLabelText(const std::string& name);

struct LaserRgb {
  float r = 0.0f, g = 0.0f, b = 0.0f;
};

// Dark colours are moved halfway to white so the name reads on the box.
LaserRgb LaserLabelTextColor(LaserRgb participant);

struct LaserLabelBox {
  bool shown = false;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  float textX = 0.0f, textY = 0.0f;
  float rounding = 0.0f;
};

struct LaserClip {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

// The box beside the dot at (x, y), on its left when the right has no room,
// kept inside the clip; not shown when the dot's square misses the clip.
LaserLabelBox PlaceLaserLabel(float x, float y, float size_px, float zoom, float text_w, float text_h, float scale,
                              const LaserClip& clip);
