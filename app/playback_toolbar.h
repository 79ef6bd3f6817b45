// The playback toolbar under the timeline's tab bar.
#pragma once

struct PlayerContext;

// Draws the toolbar at the cursor across the available width and applies
// what was pressed. `total_frames`: track A's current clip's frame count.
void RenderPlaybackToolbar(PlayerContext& ctx, float total_frames);
