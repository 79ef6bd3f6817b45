// Track A's first shot number, for views that also see PlayerContext (the
// numbering header and player_context.h both define OncePerFrame).
#pragma once

#include <cstdint>

std::int32_t TrackAFirstNumber();
