// The versions of the media libraries the player is linked with, for the
// system facts (About window, "system-info").
#pragma once

#include "app/core/system_info.h"

// Fills the FFmpeg, OpenEXR and OpenImageIO facts of `sources`.
void AddMediaLibraryVersions(SystemInfoSources& sources);
