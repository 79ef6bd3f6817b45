// A player context for panels drawn outside the frame loop's own pass (the
// Preferences, the cache view): the RAM cache, the pixel pool, the frames on
// screen, and the upload marks, so a change of the decoded form they ask
// for uploads the pictures on screen again.
#pragma once

#include "app/player_context.h"

class RAMCache;
class MemoryPool;
struct PictureUploader;

PlayerContext LoopPictureContext(const PlayerContext& base, RAMCache* cache, MemoryPool* pool,
                                 PictureUploader& pictures);
