// What the player's own layers lend the media threads before they start:
// where their notices go, the memory report of playback and the refresh of
// the cache's system ceiling.
#pragma once

class RAMCache;

namespace Startup {
void ConnectMediaServices(RAMCache* cache);
}  // namespace Startup
