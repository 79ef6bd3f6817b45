// Connects the dock host to the main loop: the panels of the factory
// arrangement and the frame's dock pass.
#pragma once

#include <nlohmann/json.hpp>

#include "ui/dock/dock_host.h"

// Registers the panel windows the player has (once, at start-up).
void InstallDockPanels();

// The dock pass at the start of the interface frame: a rebuild asked
// through g_trigger_dock_rebuild puts the factory arrangement back, then the
// regions are laid out. The viewer's rectangle for this frame.
DockArea DockFrameBegin(bool fullscreen);

// Back to the factory arrangement at the next frame (the "reset-layout"
// command and the Window menu).
void ResetLayoutToFactoryDefault();

// The dock space as the last frame laid it out: the space, each region's
// rectangle (null when folded), each panel's place and rectangle.
nlohmann::json DockStatusJson();
