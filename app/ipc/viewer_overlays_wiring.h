// Connects the viewer's overlays to the player: their settings read from the
// session configuration at start, "set-ab-label-mode", and their members of
// the viewport block of "status".
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

class IpcCommandHandlers;
struct StatusBlockBuilders;

// The reply of "set-ab-label-mode"; an accepted mode is kept, re-shows the
// labels at once and is saved through `save`.
nlohmann::json SetAbLabelModeReply(const nlohmann::json& request, double now,
                                   const std::function<void(const nlohmann::json&)>& save);

// The overlay settings of a session configuration; members missing or of the
// wrong type keep their values.
void ReadViewerOverlaySettings(const nlohmann::json& config);

void WireViewerOverlays(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks);
