// The pixel geometry of a stroke on a drawing surface (the viewport, an export
// frame, a screenshot): where the picture lies, how wide a stroke is, the
// shape it becomes, the box it can touch and the points along its outline.
#pragma once

#include <cstdint>
#include <vector>

#include "review/annotation.h"
#include "review/paint_smoothing.h"

// Where the picture lies on the surface; a surface without a placement
// passes origin (0, 0) and the frame size.
struct PaintPicture {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  std::uint8_t flipX = 0;
  std::uint8_t flipY = 0;
};

struct PaintBox {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  std::uint8_t valid = 0;
};

struct PaintShape {
  std::int32_t kind = 0;  // 0 none, 1 path, 2 arrow, 3 rectangle, 4 circle
  std::vector<PaintPt> points;  // path; arrow: the shaft's ends or empty
  PaintPt tip;
  PaintPt wingA;
  PaintPt wingB;
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x0, y0, x1, y1
  PaintPt centre;
  float radius = 0.0f;
  float halfWidth = 0.5f;
  float featherPx = 0.0f;
  std::vector<float> halfWidths;  // path: one per point, or empty when all factors are 1
};

namespace paintdetail {

// A stroke's size is measured against an 800-pixel picture side.
float StrokeScale(const PaintPicture& picture);
// The full width L of a stroke of `size` in pixels.
float StrokeFullWidth(float size, const PaintPicture& picture);
// A sample's half width for its width factor.
float PointHalfWidth(float factor, float size, const PaintPicture& picture);
// The normalised point (u, v) in surface pixels, flips applied; the origin
// only when `with_origin`.
PaintPt MapPoint(const PaintPicture& picture, float u, float v, bool with_origin);
// The arrow head's length for a stroke of full width L.
float ArrowHeadLength(const PaintPicture& picture, float full_width);

// PaintShapeOf with the origin folded into every point as it is mapped.
PaintShape ShapeAtOrigin(const AnnotationStroke& stroke, const PaintPicture& picture);

}  // namespace paintdetail

PaintShape PaintShapeOf(const AnnotationStroke& stroke, const PaintPicture& picture);

// The pixel box the shape's drawing can cover (left inverted for a path
// without points).
void PaintShapeBounds(const PaintShape& shape, float& minX, float& minY, float& maxX, float& maxY);

// A cheap box of the pixels a stroke can touch, from its raw points; false
// for a stroke without geometry (text, no points, too few for its kind).
bool PaintStrokeReach(const AnnotationStroke& stroke, const PaintPicture& picture, float& minX, float& minY,
                      float& maxX, float& maxY);

// Points along the outline, consecutive ones at most `step` pixels apart
// (at least 0.5); `box` is a text stroke's measured box.
std::vector<PaintPt> PaintStrokeOutline(const AnnotationStroke& stroke, const PaintPicture& picture,
                                        const PaintBox& box, float step);
