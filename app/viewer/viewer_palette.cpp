#include "app/viewer/viewer_palette.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

ViewerPaletteSource& Source() {
  static ViewerPaletteSource s;
  return s;
}

// The dark palette's values of the roles drawn over the picture.
PaletteColour DarkRole(std::int32_t role) {
  switch (role) {
    case 0: return {0.0f, 0.0f, 0.0f, 1.0f};         // shade over the picture
    case 2: return {0.11f, 0.12f, 0.14f, 1.0f};      // raised background
    case 4: return {0.26f, 0.28f, 0.32f, 1.0f};      // border
    case 6: return {0.34f, 0.36f, 0.40f, 1.0f};      // field border
    case 7: return {0.92f, 0.93f, 0.95f, 1.0f};      // text
    case 8: return {0.80f, 0.82f, 0.86f, 1.0f};      // button text
    case 9: return {0.60f, 0.62f, 0.66f, 1.0f};      // muted text
    case 11: return {0.42f, 0.68f, 1.0f, 1.0f};      // link
    case 12: return {0.24f, 0.50f, 0.92f, 1.0f};     // accent fill
    case 13: return {1.0f, 1.0f, 1.0f, 1.0f};        // text on accent
    case 23: return {0.86f, 0.56f, 0.20f, 1.0f};     // warning border
    case 45: return {0.98f, 0.68f, 0.24f, 1.0f};     // warning
    case 91: return {0.20f, 0.22f, 0.26f, 1.0f};     // hovered button
    case 303: return {0.90f, 0.92f, 0.95f, 1.0f};    // viewer overlay text
    case 304: return {1.0f, 0.45f, 0.40f, 1.0f};     // paint banner
    case 330: return {0.18f, 0.10f, 0.06f, 1.0f};    // precision window
    case 331: return {0.85f, 0.45f, 0.20f, 0.8f};
    case 332: return {1.0f, 0.72f, 0.40f, 1.0f};
    case 333: return {0.16f, 0.12f, 0.05f, 1.0f};    // memory window
    case 334: return {0.75f, 0.55f, 0.20f, 0.8f};
    case 335: return {0.98f, 0.75f, 0.31f, 1.0f};
    case 336: return {0.95f, 0.85f, 0.55f, 1.0f};
    default: return {1.0f, 1.0f, 1.0f, 1.0f};
  }
}

}  // namespace

void InstallViewerPaletteSource(ViewerPaletteSource source) { Source() = std::move(source); }

PaletteColour ViewerPaletteRole(std::int32_t role) {
  const ViewerPaletteSource& s = Source();
  return s ? s(role) : DarkRole(role);
}

std::uint32_t PackPaletteColour(const PaletteColour& c, float alpha) {
  auto byte = [](float v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16 | byte(c.a * alpha) << 24;
}
