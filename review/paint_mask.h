// Soft-edged coverage masks of strokes: the viewport draws them as tinted
// textures, the burn-in blends them into frames, the live stroke starts
// from them.
#pragma once

#include <cstdint>
#include <vector>

#include "review/paint_shape.h"

// A pixel rectangle (x1, y1 exclusive); an empty one means no clipping.
struct PaintClip {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Coverage 0..1 of the pixels of a rectangle, rows from the top.
struct PaintMask {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  std::vector<float> coverage;
};

// No mask side is larger than this.
inline constexpr std::int32_t kPaintMaskMaxSide = 16384;

namespace paintdetail {

// Coverage of a pixel whose centre lies `d` pixels inside an edge with a
// feather of `f` pixels; 0 or less means nothing to write.
float EdgeCoverage(float d, float f);
// The round-ended segment of constant radius from a to b (a disc for a = b).
void Capsule(PaintMask& mask, PaintPt a, PaintPt b, float radius, float feather);
// The segment whose radius runs linearly from ra at a to rb at b.
void TaperedCapsule(PaintMask& mask, PaintPt a, PaintPt b, float ra, float rb, float feather);

}  // namespace paintdetail

PaintMask PaintStrokeMask(const AnnotationStroke& stroke, const PaintPicture& picture, const PaintClip& clip);
