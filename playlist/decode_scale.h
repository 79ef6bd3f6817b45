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

class PlaylistManager;

// The player-wide tier: 0 "Full Res (1/1)" ... 3 "Eighth Res (1/8)", 4 "Smart RAM-Fit".
extern std::atomic<int32_t> g_proxy_idx;
// True while the interface is at the essential level: every clip reads as tier 4.
extern std::atomic<bool> g_essential_decides_decoding;
extern std::mutex g_clip_proxy_idx_mut;
extern std::unordered_map<std::string, int32_t> g_clip_proxy_idx;

const char* ProxyTierLabel(int32_t tier);
int32_t SavedProxyIdxForClip(const std::string& path);
int32_t ProxyIdxForClip(const std::string& path);
void SetClipProxyIdx(const std::string& path, int32_t tier);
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
