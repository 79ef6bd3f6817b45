// The edit band: the whole playlist as one continuous edit with its cuts.
#pragma once

#include "app/core/screen_rect.h"

struct PlayerContext;

// Draws the band in `rect` and applies a click or drag to the playhead.
void DrawEditBandAt(PlayerContext& ctx, const ScreenRect& rect, bool compact);
// Extra height panels above the picture keep for the band (0 when hidden).
float EditBandExtraPx();
