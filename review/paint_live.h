// The brush stroke being drawn: the part of its curve that can no longer
// change is kept as byte coverage that only grows, and only a short tail
// to the pointer is redrawn on each update, so an update costs the same
// however long the stroke is.
#pragma once

#include <cstdint>
#include <vector>

#include "review/paint_mask.h"

struct PaintRect {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
};

// x1, y1 exclusive; all zeros when nothing changed.
struct PaintDirty {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// At most this many pixels of coverage (2^26).
inline constexpr std::int64_t kPaintLiveMaxPixels = std::int64_t(1) << 26;

struct PaintLiveStroke {
  std::uint8_t active = 0;
  float size = 0.0f;
  float feather = 0.0f;
  PaintPicture picture;
  PaintClip clip;
  std::uint8_t tapered = 0;
  std::uint8_t sawTaper = 0;
  float halfWidth = 0.5f;
  float featherPx = 0.0f;
  float tolerance = 0.5f;
  std::vector<StrokePoint> consumed;
  std::vector<PaintPt> local;  // picture pixels without the origin
  std::vector<float> localWidths;
  std::uint64_t fixedPieces = 0;
  PaintPt direction;
  PaintPt chainEnd;  // surface pixels
  float chainRadius = 0.0f;
  PaintRect fixedRect;
  std::vector<std::uint8_t> fixed;
  PaintRect tailRect;
  std::vector<std::uint8_t> tail;
  PaintDirty dirty;
  std::uint64_t updates = 0;
  std::uint64_t piecesFixed = 0;
};

// Starts following a brush stroke drawn at `picture`, covering `clip`;
// false (and idle) for anything else, an empty clip, a side over 16384
// pixels or more than 2^26 pixels.
bool PaintLiveStrokeStart(PaintLiveStroke& live, const AnnotationStroke& stroke, const PaintPicture& picture,
                          const PaintClip& clip);

// Takes in the stroke as it is now; false when the live stroke cannot
// follow the change and must be started again.
bool PaintLiveStrokeUpdate(PaintLiveStroke& live, const AnnotationStroke& stroke);

// The live coverage of surface pixel (x, y) as a byte: the fixed part or
// the tail, whichever is larger; 0 outside the clip.
std::uint8_t PaintLiveCoverageAt(const PaintLiveStroke& live, std::int32_t x, std::int32_t y);

namespace paintlive {

// Appends smoothing piece `index` of `points` flattened, with the width
// factors along it (interpolated when tapered, else 1), one per point.
void Piece(std::size_t index, const std::vector<PaintPt>& points, const std::vector<float>& widths, bool tapered,
           PaintPt& direction, float tolerance, std::vector<PaintPt>& out_points, std::vector<float>& out_widths);

// The capsules from the chain's end through every point, as a float mask
// over their box; moves the chain's end to the last point.
PaintMask Chain(PaintLiveStroke& live, const std::vector<PaintPt>& points, const std::vector<float>& widths);

}  // namespace paintlive
