// How the playlist decides that two references name the same media: media
// keys, movie extensions, clip keys and ids, and row lookups by path.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "media/media_kind.h"

class PlaylistManager;

std::string NormalizeClipKey(const std::string& path);

// Dense ids of clip keys for per-clip tables, never reused during a run.
struct ClipIdRegistry {
  std::mutex lock;
  std::unordered_map<std::string, int32_t> ids;
  uint32_t next_id = 0;
  uint32_t InternNormalized(const std::string& key);
};
// The process-wide ids live with the decode workers (g_clip_ids under
// g_clip_ids_mut, media/decode_workers.h); this interns into them.
uint32_t InternClipId(const std::string& normalized_key);

int32_t FindPlaylistIndexForPath(const PlaylistManager& playlist, const std::string& path);
int32_t PlaylistRowOfPath(const std::string& path);
std::vector<std::string> PlaylistRowPaths();
int32_t MatchClipIndex(const std::vector<std::string>& paths, const std::string& path, const std::string& name);
std::string PathFolderOf(const std::string& path, bool both_separators);
