// While the player rests on a frame, the VRAM frame ring is filled outward
// from the playhead from what the RAM cache holds; while the RAM cache is
// still filling and its limit would be exceeded, the ring yields: it keeps
// to the playhead's neighbours, stops uploading while playing and gives
// parked and far entries back. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "render/vram_ring.h"

class RAMCache;

// The outward search of the pre-upload, kept between calls.
struct NeighbourSearch {
  std::string clip;
  std::int32_t playhead = -1;
  std::int32_t distance = 1;
};

// The next frame to pre-upload: distances from the kept one outward, the +1
// side first, frames wrapped into 0 .. n − 1; `held` skips frames the ring
// holds, `candidate` accepts a frame. At most 32 distances a call; -1 when
// nothing was found. `reach` is the largest distance.
std::int32_t NextNeighbourFrame(NeighbourSearch& search, const std::string& clip, std::int32_t playhead,
                                std::int32_t frame_count, std::int32_t reach,
                                const std::function<bool(std::int32_t)>& held,
                                const std::function<bool(std::int32_t)>& candidate);

// Uploads at most one not-yet-held neighbour of the playhead, taken from the
// RAM cache at `scale`, offered with the clip's facts; never evicts.
void PreUploadNeighboursToVRamRing(RAMCache* cache, const std::string& clip, std::int32_t playhead,
                                   std::int32_t frame_count, float scale, const RingClipFacts& facts);

// Frees up to `count` entries: parked rings first (the longest parked first),
// then the active ring's entries farthest from the playhead beyond 4 frames.
std::int32_t GiveVRamRingBackToFill(std::int32_t playhead, std::int32_t frame_count, std::int32_t count);

// The yield's estimate of one tick, pure.
struct YieldEstimate {
  bool active = false;
  bool hold = false;
  std::int32_t uploads_left = 0;
  bool size_known = false;
  std::int32_t give_back = 0;  // entries to give back, 0 none
};
YieldEstimate EstimateRingYield(std::uint64_t limit85, std::uint64_t held, std::uint64_t missing,
                                std::uint64_t frame_size);

// Once per loop turn (acts at most every 0.5 s). `after_give_back` runs when
// entries were given back (the memory ledger's tick).
void RingFillYieldTick(RAMCache* cache, bool playing, std::int32_t playhead, double now,
                       const std::function<void()>& after_give_back);
