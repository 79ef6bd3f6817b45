// The colours of the drawings over the picture, by skin role number. The
// skin installs its palette here; until it does, the dark palette's values
// of the roles these drawings use answer.
#pragma once

#include <cstdint>
#include <functional>

struct PaletteColour {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

using ViewerPaletteSource = std::function<PaletteColour(std::int32_t role)>;
void InstallViewerPaletteSource(ViewerPaletteSource source);

PaletteColour ViewerPaletteRole(std::int32_t role);
// Packed as the UI toolkit wants it (ABGR bytes), alpha multiplied by `alpha`.
std::uint32_t PackPaletteColour(const PaletteColour& c, float alpha);
