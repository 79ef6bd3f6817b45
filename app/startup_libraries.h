// Start-up configuration of the decoding libraries: OpenImageIO keeps to one
// thread per call (the player runs its own workers), FFmpeg's own log is
// silenced. Returns the "FFmpeg ..." version line to log.
#pragma once

#include <string>

std::string ConfigureMediaLibraries();
