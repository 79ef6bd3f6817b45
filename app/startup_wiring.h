// What the player's own layers lend the media threads before they start:
// where their notices go, the memory report of playback and the refresh of
// the cache's system ceiling.
#pragma once

#include <string>

class RAMCache;

namespace Startup {
void ConnectMediaServices(RAMCache* cache);
// The proxy tiers, the RAM fit, the slow-decode tier and the preload and
// background fills: what they read of the loop and where they notify.
void ConnectTierAndFillServices();
// UI thread, each pass: the input spaces the decoders found in the clips
// they opened go into the grades of the tracks still showing those clips.
void ApplyDetectedInputSpaces(const std::string& shown_clip_a);
}  // namespace Startup
