/*
 * Switches the proxy tier in use: it sets the global tier, records it on the current playlist row
 * and its path, then forgets the requested frames and last uploads of both sides, and lastly saves
 * the session if a callback was given.
 */
#include "playlist/clip_tier_choice.h"

#include <mutex>

#include "media/clip_scale.h"
#include "media/decode_workers.h"
#include "playlist/playlist_manager.h"

void ApplyClipProxyTier(const ClipTierTargets& targets, std::int32_t index) {
  g_proxy_idx = index;
  // An index outside 0 to 3 is still stored, but the scale stays as it was.
  if (index >= 0 && index < 4) g_proxy_scale = RamFitTierScales::kTiers[index];
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    const std::int32_t row = g_current_playlist_idx.load();
    if (row >= 0 && std::size_t(row) < g_playlist.size()) {
      PlaylistItem& item = g_playlist[std::size_t(row)];
      item.effective_proxy_idx = index;
      SetClipProxyIdx(item.path, index);
    }
  }
  // Frames asked for at the old tier are asked for again.
  std::lock_guard<std::mutex> lock_a(g_req_mut);
  std::lock_guard<std::mutex> lock_b(g_req_mut_b);
  g_requested_frames.clear();
  g_requested_frames_b.clear();
  if (targets.last_uploaded_a) *targets.last_uploaded_a = -1;
  if (targets.last_uploaded_b) *targets.last_uploaded_b = -1;
  if (targets.save_session) targets.save_session();
}
