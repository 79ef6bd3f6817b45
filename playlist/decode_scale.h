// Decode scale tier of each clip, kept per clip key for decode and cache code
// that must not take the playlist lock; the RAM-cache keys of rows; the
// fingerprint of the related clips of the clip on screen.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The per-clip map itself, g_proxy_idx and the lookups live with the clip
// scales (media/clip_scale.h), below the decoders that read them.
#include "media/clip_scale.h"

class PlaylistManager;

// The menu names of the tiers: 0 "Full Res (1/1)" ... 3 "Eighth Res (1/8)", 4 "Smart RAM-Fit".
const char* ProxyTierLabel(int32_t tier);
void RefreshClipProxyIdxMap(const PlaylistManager& playlist);

struct RowCacheKeys {
  std::string clip_key;
  std::string first_frame_key;
};
std::vector<RowCacheKeys> PlaylistRowCacheKeys();

namespace RelatedPaths {
struct Memo {
  bool valid = false;
  uint64_t matrix_generation = 0;
  uint64_t playlist_generation = 0;
  std::string clip_path;
  std::vector<std::string> paths;
  uint64_t computes = 0;
  uint64_t last_fingerprint() const;
};
}  // namespace RelatedPaths
