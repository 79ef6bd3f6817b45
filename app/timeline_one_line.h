// The timeline folded into one scrub line with the toolbar.
#pragma once

struct PlayerContext;

// True when the panel is in its one-line form this frame (and it drew it);
// false when the caller draws the full panel. Only inside the panel's window.
bool DrawTimelineOneLine(PlayerContext& ctx);
