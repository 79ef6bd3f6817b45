// Freehand strokes are drawn as a chain of quadratic pieces through the
// midpoints of the samples, flattened into short chords; the shapes, the live
// stroke and the pointer capture all flatten with these two functions.
#pragma once

#include <vector>

struct PaintPt {
  float x = 0.0f;
  float y = 0.0f;
};

namespace paintdetail {

// Appends the piece from a (already emitted, not repeated) through control b
// to c, always ending with c. `direction` is the last emitted chord, carried
// from piece to piece; (0, 0) means none yet. `params` (optional) receives
// each emitted point's curve parameter in 0 < t <= 1.
void AppendQuad(std::vector<PaintPt>& out, PaintPt& direction, PaintPt a, PaintPt b, PaintPt c, float tolerance,
                std::vector<float>* params = nullptr);

// The smoothed path through `points`. With both width lists given and one
// input width per point, `widths_out` receives one width per output point;
// otherwise the widths are left alone.
std::vector<PaintPt> SmoothBrushPath(const std::vector<PaintPt>& points, float tolerance,
                                     const std::vector<float>* widths_in = nullptr,
                                     std::vector<float>* widths_out = nullptr);

// Whether b lies within 0.001 of a: such a point adds nothing to a path.
bool PaintNearSame(PaintPt a, PaintPt b);

// Piece `i` of the smoothing of `points` (count > 2): its start, control and
// end, and the same for the widths when `widths` is given. Piece 0 is the
// straight half segment from the first point, the last piece the one to the
// last point, the others run from midpoint to midpoint.
struct PaintPiece {
  PaintPt a, b, c;
  float wa = 1.0f, wb = 1.0f, wc = 1.0f;
};
PaintPiece PieceOfPath(const std::vector<PaintPt>& points, const std::vector<float>* widths, std::size_t i);

}  // namespace paintdetail
