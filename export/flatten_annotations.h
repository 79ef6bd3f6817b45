// Drawings burnt into pictures: a frame's strokes drawn into a float RGBA
// canvas the way the viewport shows them, and the same for 8-bit pictures
// such as automation screenshots.
#pragma once

#include <cstdint>
#include <vector>

#include "export/burn_in_text.h"
#include "review/annotation.h"

// Draws the strokes in order into the whole canvas, mirrored by the flips.
// False when a text stroke was left out for want of a font (the others are
// still drawn).
bool FlattenAnnotations(BurnInCanvas& canvas, const std::vector<AnnotationStroke>& strokes, BurnInFontCache& fonts,
                        bool flipX, bool flipY);

struct ScreenshotBurnIn {
  int strokes = 0;            // how many strokes were burnt in
  bool missing_font = false;  // a text stroke could not be drawn
};

// Burns `strokes` into 8-bit RGBA pixels (rows from the top) through a float
// canvas; pixels nothing was drawn over come back unchanged. Nothing is done
// (0 strokes) for no strokes, a size below 1 or a short buffer.
ScreenshotBurnIn FlattenRgba8Annotations(std::vector<std::uint8_t>& rgba, int width, int height,
                                         const std::vector<AnnotationStroke>& strokes, BurnInFontCache& fonts,
                                         bool flipX, bool flipY, std::vector<float>* canvas = nullptr);
