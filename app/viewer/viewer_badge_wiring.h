// The viewer badge decided once a frame from the frame on screen and what the
// loop and the clip-scale rules published; its record and tooltip are kept in
// g_viewer_badge and g_viewer_badge_tooltip for the viewer's overlay and the
// memory block ("smart" > "badge") of "status" and "ram-info".
#pragma once

#include <string>

#include <nlohmann/json.hpp>

struct FrameData;

// `source_width` and `source_height`: the shown texture's size divided by the
// frame's proxy scale; `shortcut`: the key of "Full Quality for the Clip on
// Screen" ("" while none is bound).
void UpdateViewerBadge(const FrameData* shown, float source_width, float source_height, const std::string& shortcut);

// The badge and its tooltip as the memory block reports them.
nlohmann::json ViewerBadgeJson();
