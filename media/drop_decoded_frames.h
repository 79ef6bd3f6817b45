// The reset of every decoded frame after a setting that shapes them changed
// (cache depth, alpha loading, the preferences written).
#pragma once

#include <atomic>

class RAMCache;

// Forgets every outstanding frame request of both tracks and empties the RAM
// cache, holding the request locks (A, then B) across the clear so no result
// of an old request is registered in between. The last-uploaded frame
// numbers become -1 so the loop uploads the next frames again.
void DropDecodedFrames(RAMCache* cache, std::atomic<int>* last_uploaded_a, std::atomic<int>* last_uploaded_b);
