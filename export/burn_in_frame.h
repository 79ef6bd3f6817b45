// The burn-in of export frames: up to three texts along the top and three
// along the bottom, each row on a darkened band, with drop shadows and the
// review status icon in front of the status word.
#pragma once

#include "export/burn_in.h"
#include "export/burn_in_text.h"
#include "export/export_frame_source.h"

inline constexpr float kBurnInShadow[4] = {0.0f, 0.0f, 0.0f, 0.85f};
inline constexpr float kBurnInWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// One slot at anchor x with its text top at y; align as BurnInDrawText.
void BurnInDrawSlot(BurnInCanvas& canvas, const BurnInFont& font, const BurnInSlotLine& line, float x, float y,
                    float size, int align);

namespace exportdetail {

// Draws the spec with the facts into the frame in place. False only when no
// TrueType font is found and the plain fallback could not draw either;
// `fallback` (may be null) tells that the plain fallback drew the
// bottom-left text alone.
bool BurnInFrame(FloatFrame& frame, const BurnInSpec& spec, const BurnInInfo& info, BurnInFontCache& fonts,
                 bool* fallback = nullptr);
// The same with the export road's font cache.
bool BurnInFrame(FloatFrame& frame, const BurnInSpec& spec, const BurnInInfo& info);

}  // namespace exportdetail
