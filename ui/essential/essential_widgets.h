// Widgets the essential panels share: a flat button with its own colours and
// a picture fitted by its ratio into a box, plus the rectangle encoding the
// automation status uses for what these panels drew.
#pragma once

#include <cstdint>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "ui/shell/session_ui_rect.h"

// round(n * s) with s the interface scale (1 when not above 0).
float EssentialPx(float n, float scale);

// A picture of `aspect` (width over height; 16:9 when not above 0.01) fitted
// into [min, max] and centred, corner and size on whole pixels.
struct FittedBox {
  ImVec2 min, max;
};
FittedBox FitPictureInBox(ImVec2 min, ImVec2 max, float aspect);

// [x0, y0, x1, y1] for a drawn rectangle, null otherwise.
nlohmann::json EssentialRectJson(const SessionUiRect& r);
nlohmann::json EssentialRectsJson(const std::vector<SessionUiRect>& rects);

namespace EssentialViewDetail {

// True when clicked while enabled. A fill of alpha 0 shows raised_bg only
// while hovered; the label stops at "##".
bool FlatButton(const char* id, const char* label, ImVec2 size, ImU32 fill, ImU32 text, ImU32 border, float rounding,
                bool enabled, SessionUiRect* rect = nullptr);

// Fills the box with thumb_placeholder and draws `texture` (0 none) fitted
// into it; the fitted rectangle goes to the optional outputs.
void DrawFittedImage(ImDrawList* dl, ImVec2 min, ImVec2 max, std::uint64_t texture, float aspect, const ImU32* tint,
                     float rounding, ImVec2* out_min = nullptr, ImVec2* out_max = nullptr);

}  // namespace EssentialViewDetail
