#include "app/playback_toolbar.h"

// Placeholder until the toolbar lands.
void RenderPlaybackToolbar(PlayerContext&, float) {}
