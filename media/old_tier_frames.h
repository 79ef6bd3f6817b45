// Frames of a clip's old proxy tier stay in the RAM cache, and so on screen,
// until frames of the new tier replace them; only as many go as the cache is
// over its ceiling, farthest ahead of the playhead first.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class RAMCache;

struct OldTierFrame {
  std::int32_t frame = 0;
  std::int32_t layer = 0;
  std::uint64_t bytes = 0;
};

// Old-tier frames left in the cache and dropped, since start.
extern std::atomic<std::uint64_t> g_old_tier_kept_frames;
extern std::atomic<std::uint64_t> g_old_tier_dropped_frames;

// The scale whose frames a track keeps when the fixed proxy scale drops: a
// movie keeps its memoised scale (false when none is known), anything else
// the given scale.
bool TrackTierToKeep(const std::string& path, bool is_video, float scale, float& keep_scale);

// Drops old-tier frames of the clip (scale more than 0.001 from `new_scale`)
// only while the cache is over its ceiling; a frame count of 0 or less takes
// the largest old frame + 1. Returns the number dropped.
std::uint64_t KeepOldTierUntilReplaced(RAMCache& cache, const std::string& path, float new_scale,
                                       std::int32_t playhead, std::int32_t frame_count, bool reverse);

// The old frames in the order they go: farthest ahead in play direction first
// (equal distances keep their order; a count of 0 or less keeps all orders).
std::vector<OldTierFrame> OldTierFramesToDrop(std::vector<OldTierFrame> frames, std::int32_t playhead,
                                              std::int32_t frame_count, bool reverse);

namespace OldTierDetail {
// The steps that take the cache's lock, apart so that what happens between
// them can be tested: the old frames of a clip key, and the drop of those
// still old.
std::vector<OldTierFrame> Collect(RAMCache& cache, const std::string& clip_key, float new_scale);
std::uint64_t Drop(RAMCache& cache, const std::string& clip_key, const std::vector<OldTierFrame>& frames,
                   float new_scale);
}  // namespace OldTierDetail
