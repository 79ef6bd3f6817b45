// What the player's own layers lend the media threads before they start:
// where their notices go, the memory report of playback and the refresh of
// the cache's system ceiling.
#pragma once

class RAMCache;

namespace Startup {
void ConnectMediaServices(RAMCache* cache);
// The proxy tiers, the RAM fit, the slow-decode tier and the preload and
// background fills: what they read of the loop and where they notify.
void ConnectTierAndFillServices();
}  // namespace Startup
