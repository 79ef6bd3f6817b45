/*
 * Copies row facts out of the playlist so that decode and cache code can use them later without
 * its lock. Both copying functions release the playlist lock before they take the mutex of the map
 * they fill or search, so the two are not held together here.
 */
#include "playlist/decode_scale.h"

#include "app/core/text.h"
#include "media/clip_probe.h"
#include "media/frame_data.h"
#include "playlist/playlist_manager.h"

const char* ProxyTierLabel(int32_t tier) {
  switch (tier) {
    case 0: return "Full Res (1/1)";
    case 1: return "Half Res (1/2)";
    case 2: return "Quarter Res (1/4)";
    case 3: return "Eighth Res (1/8)";
    case 4: return "Smart RAM-Fit";
    default: return "";
  }
}

void RefreshClipProxyIdxMap(const PlaylistManager& playlist) {
  std::unordered_map<std::string, int32_t> fresh;
  {
    std::lock_guard<std::recursive_mutex> lk(playlist.lock);
    for (const auto& r : playlist.rows_unlocked()) fresh[NormalizePath(r.path)] = r.effective_proxy_idx;
  }
  // The map is built aside and swapped in whole, so clips that left the playlist drop out. Rows
  // sharing a normalized path share one entry, and the later row's tier wins.
  std::lock_guard<std::mutex> lk(g_clip_proxy_idx_mut);
  g_clip_proxy_idx.swap(fresh);
}

std::vector<RowCacheKeys> PlaylistRowCacheKeys() {
  std::vector<std::string> paths;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    for (const auto& r : g_playlist.rows_unlocked()) paths.push_back(r.path);
  }
  std::vector<RowCacheKeys> out;
  std::lock_guard<std::mutex> lk(g_sequence_cache_mut);
  for (const auto& p : paths) {
    RowCacheKeys k;
    k.clip_key = NormalizePath(p);
    if (!p.empty()) {
      auto it = g_sequence_cache.find(k.clip_key);
      if (it != g_sequence_cache.end() && !it->second.empty()) k.first_frame_key = FrameID(it->second.front(), 0, 0).path;
    }
    out.push_back(std::move(k));
  }
  return out;
}

namespace RelatedPaths {
uint64_t Memo::last_fingerprint() const {
  const uint64_t prime = 0x100000001B3ull;
  uint64_t h = 0x14650FB0739D0383ull;
  for (const auto& p : paths) {
    for (unsigned char b : p) h = (h ^ b) * prime;
    // The extra byte ends a path, so {"ab", "c"} and {"a", "bc"} feed different bytes to the hash.
    h = (h ^ 0x1Fu) * prime;
  }
  uint64_t n = paths.size();
  for (int i = 0; i < 8; ++i) {
    h = (h ^ (n & 0xFF)) * prime;
    n >>= 8;
  }
  return h;
}
}  // namespace RelatedPaths
