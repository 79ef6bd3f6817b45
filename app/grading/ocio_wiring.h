// Puts the OCIO configuration, the view choice and the input spaces of the
// colour layer into the running player: the hooks into the playlist, the
// notices and the redraw, the start-up choice kept in "session_config.json",
// and the per-frame colour step.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Installs the hooks of the loader, the view choice, the program cache and
// the shown input space. Call once, on the UI thread, before the loop starts.
void InstallOcioWiring();

// Restores the kept view and configuration of the session configuration
// (the profile's "session_config.json") and starts the configuration's
// load, so that it is in use from the first frames.
void RestoreOcioFromSessionConfig();
// The same from a session configuration already read (tests, other callers).
void RestoreOcioFromSessionConfigJson(const nlohmann::json& config);

// Writes the kept choice ("ocio_config", "ocio_view") into the session
// configuration file at `path`, keeping every other member as it is.
// Sets the colour choice's keys in a session configuration being written.
void OcioChoiceInto(nlohmann::json& config);
bool SaveOcioChoiceInto(const std::string& path, std::string* error);

// The per-frame colour step: OCIO viewer programs, landing of loads.
void OcioFrameStep(bool playing);
