// Reading ahead, while paused in A/B, the frame under the playhead of the
// previous and the next version of B's shot, so the version keys show the new
// version at once. Bounded to a tenth of the RAM budget (shared with the
// other layers of track A) and off above 92 % of it. UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "media/frame_data.h"

class RAMCache;

struct BPreloadCandidate {
  bool requested = false;  // already among the decoders' requests
  bool refused = false;    // the cache refuses it now
};
struct BPreloadInputs {
  bool ab_mode = false;
  bool enabled = false;
  bool movie_b = false;
  std::int64_t frames_b = 0;
  std::uint64_t used_bytes = 0;
  std::uint64_t max_bytes = 0;
  std::uint64_t frame_bytes = 0;  // B's frame on screen; 0 when not cached
  std::uint64_t held_bytes = 0;   // other layers of A plus what the neighbours hold
  std::vector<BPreloadCandidate> candidates;  // next version first
};
// The candidates to ask for, in order.
std::vector<std::size_t> PlanTrackBNeighbourPreload(const BPreloadInputs& in);

// The cache slot of a version's frame; `frame` already follows the start
// alignment.
FrameID TrackBNeighbourSlot(const std::string& version_path, std::int32_t frame, std::int32_t layer);

// The frame loop's turn, paused only.
void PreloadTrackBNeighbourVersions(RAMCache& cache, std::int32_t frame_a, std::int32_t frames_b,
                                    const std::string& key_a, const std::string& key_b);

// The "version_preload" member of the "track_b" status block.
nlohmann::json TrackBVersionPreloadJson(RAMCache& cache, std::int32_t playhead, const std::string& key_a);
