// Framing guides over the picture: an aspect mask that darkens what lies
// outside a target frame, the title-safe and action-safe rectangles and a
// centre cross. The guides belong to the playlist (its packed field); this
// file holds their JSON rules, their layout on a picture, the drawing, the
// "Guides" menu items and the automation commands' reply.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "playlist/playlist_file.h"

namespace FramingGuidesLogic {

using Guides = PlaylistGuides;

struct Mask {
  std::uint8_t kind;
  const char* name;
  double ratio;
};
// In menu order.
extern const Mask kMasks[5];

Guides Unpack(std::uint32_t packed);
std::uint32_t Pack(const Guides& guides);
bool Same(const Guides& a, const Guides& b);

nlohmann::json ToJson(const Guides& guides);
// Applies a request to `current`; on success the result is in `out`. On
// failure `out` is untouched and `error` (when given) says why. Strict mode
// refuses keys it does not know.
bool ApplyJson(const Guides& current, const nlohmann::json& request, Guides* out, std::string* error, bool strict);

struct GuideRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Layout {
  GuideRect picture;
  GuideRect frame;
  std::int32_t band_count = 0;
  GuideRect bands[2];
  bool has_safe_areas = false;
  GuideRect action_safe, title_safe;
  bool has_cross = false;
  float cross_x = 0, cross_y = 0, arm = 0;
  std::int32_t band_alpha = 0;
};

Layout ComputeLayout(const Guides& guides, float x, float y, float w, float h);
// round(opacity × 255 / 100), halves up.
std::int32_t BandAlpha(std::int32_t opacity);
nlohmann::json RectJson(const GuideRect& r);
nlohmann::json LayoutJson(const Layout& layout);

}  // namespace FramingGuidesLogic

// The guides now in force (the playlist's).
FramingGuidesLogic::Guides CurrentFramingGuides();
// Stores changed guides in the playlist, autosaves it and asks for a redraw.
void SetFramingGuides(const FramingGuidesLogic::Guides& guides);

// Draws the current guides over the picture (UI thread, inside the viewer).
void DrawFramingGuides(float x, float y, float w, float h);
// The items of an open "Guides" menu; applies the user's change.
void DrawGuidesMenuItems();

// The reply of "set-guides" and "get-guides" for `request`, with the layout
// over the picture of the last frame when it is larger than 1 × 1.
nlohmann::json FramingGuidesIpcReply(const std::string& command, const nlohmann::json& request);
