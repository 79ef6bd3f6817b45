// The pure pieces of selecting drawings on the picture: which stroke lies
// under the pointer, which handle of the selection box the pointer is on,
// the scale a handle drag means, carrying a stroke through an affine map of
// surface pixels, and the records of the selection and its gesture.
#pragma once

#include <cstdint>
#include <vector>

#include "review/annotation.h"
#include "review/paint_shape.h"

// 0 nothing, 1 body, 2 pivot, 3..10 corners and edges clockwise from the
// top-left corner, 11 rotate.
enum PaintHandle : std::int32_t {
  kHandleNone = 0,
  kHandleInside = 1,
  kHandlePivot = 2,
  kHandleTopLeft = 3,
  kHandleTop = 4,
  kHandleTopRight = 5,
  kHandleRight = 6,
  kHandleBottomRight = 7,
  kHandleBottom = 8,
  kHandleBottomLeft = 9,
  kHandleLeft = 10,
  kHandleRotate = 11,
};

// The automation name of a handle ("none", "inside", "pivot", "top_left"...).
const char* PaintHandleName(std::int32_t handle);

// x' = m00 x + m01 y + tx, y' = m10 x + m11 y + ty.
struct PaintAffine {
  float m00 = 1.0f, m01 = 0.0f, m10 = 0.0f, m11 = 1.0f, tx = 0.0f, ty = 0.0f;
};
bool operator==(const PaintAffine& a, const PaintAffine& b);
PaintPt PaintApply(const PaintAffine& m, PaintPt p);

struct PaintScale {
  float sx = 1.0f, sy = 1.0f;
  float anchorX = 0.0f, anchorY = 0.0f;
  PaintAffine affine;
};

// Gesture kinds; a pick is kept as a move once its press is done.
enum PaintGestureKind : std::int32_t {
  kGestureNone = 0,
  kGestureLetGo = 1,
  kGesturePivot = 2,
  kGestureScale = 3,
  kGestureRotate = 4,
  kGestureMove = 5,
  kGesturePick = 6,
  kGestureToggle = 7,
  kGestureMarquee = 8,
  kGestureMarqueeAdd = 9,
};
const char* PaintGestureName(std::int32_t kind);

struct PaintSelection {
  std::int32_t track = -1;
  std::int32_t frame = -1;
  std::int32_t row = -1;
  std::vector<std::int32_t> indices;  // sorted, unique
  bool dragging = false;
  bool changed = false;  // the drag changed the drawings and pushed its undo step
  const FrameAnnotationMap* map = nullptr;
  std::uint64_t undo_depth = 0;
  std::uint64_t redo_depth = 0;
  bool noted = false;
};

struct PaintSelectGesture {
  std::int32_t kind = kGestureNone;
  std::int32_t handle = kHandleNone;
  PaintPt press;
  PaintPt current;
  PaintBox box;
  PaintPt pivot;
  std::vector<AnnotationStroke> press_copy;  // every drag frame transforms these
  std::vector<PaintPt> lasso;
  PaintAffine affine;
  float angle = 0.0f;
};

// The handle's point on a box: corners and edge midpoints for 3..10, the
// centre otherwise.
PaintPt PaintHandlePos(const PaintBox& box, std::int32_t handle);

// The topmost stroke within `tolerance` pixels of the pointer, or -1. Text
// strokes are hit by their box in `text_boxes` (which may be shorter).
int PaintPickStroke(const std::vector<AnnotationStroke>& strokes, const PaintPicture& picture, PaintPt pointer,
                    float tolerance, const std::vector<PaintBox>& text_boxes);

// The handle under the pointer.
std::int32_t PaintHandleAt(const PaintBox& box, PaintPt pivot, PaintPt pointer, float handle_radius,
                           float rotate_radius, bool over_selected, bool custom_pivot);

// The scale a drag of a handle means; never mirrors, never below 2 %.
PaintScale PaintScaleFromDrag(std::int32_t handle, const PaintBox& box, PaintPt start, PaintPt now, bool free,
                              bool about_centre);

// The stroke carried through the map; rectangles and circles the map
// cannot keep become brush strokes.
AnnotationStroke PaintTransformStroke(const AnnotationStroke& stroke, const PaintAffine& m,
                                      const PaintPicture& picture);

// A surface pixel in normalised picture coordinates, flips undone.
PaintPt PaintUvOfPixel(const PaintPicture& picture, PaintPt p);

// Drops indices outside the frame, sorts, removes duplicates.
void PaintSelectionTidy(std::vector<std::int32_t>& indices, std::size_t stroke_count);

namespace paintdetail {
// Brush points drawing the closed polygon with sharp corners.
std::vector<StrokePoint> SharpPolygonUv(const std::vector<PaintPt>& corners, const PaintPicture& picture);
// Whether `p` lies inside the closed polygon by the even-odd rule.
bool InsideEvenOdd(const std::vector<PaintPt>& polygon, PaintPt p);
}  // namespace paintdetail
