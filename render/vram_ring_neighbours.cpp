/*
 * Grows the active ring by at most one cached frame a call and shrinks the rings when the RAM
 * cache is short of room. RingFillYieldTick measures the cache, EstimateRingYield turns the sums
 * into a decision, and the result stays in g_vram_ring_yield, where PreUploadNeighboursToVRamRing
 * reads it on later calls. The pre-upload finds its frame through NextNeighbourFrame, checks the
 * budget and hands over to MaybeUploadToVRamRing. Textures given back lower
 * g_vram_ring_bytes_used, the same total the budget check reads.
 */
#include "render/vram_ring_neighbours.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "media/memory_ceiling.h"
#include "media/ram_cache.h"
#include "media/sequence_layers.h"
#include "render/vram_ring.h"

namespace {

NeighbourSearch g_neighbour_search;
double g_last_yield_action = -1e30;

// The remainder takes the sign of f, so a negative one is lifted by n: f = -1 with n = 100 gives
// 99. n must not be zero.
std::int32_t Wrap(std::int64_t f, std::int32_t n) {
  std::int64_t r = f % n;
  if (r < 0) r += n;
  return static_cast<std::int32_t>(r);
}

// The shorter way round the loop: frame 98 with the playhead on 1 of 100 is 97 apart directly but
// 3 across the end. Without a frame count the direct distance stands.
std::int64_t RingDistance(std::int32_t frame, std::int32_t playhead, std::int32_t frame_count) {
  std::int64_t d = std::llabs(std::int64_t(frame) - playhead);
  if (frame_count > 0) d = std::min<std::int64_t>(d, std::int64_t(frame_count) - d);
  return d;
}

// The subtraction is clamped so that the shared total cannot wrap below zero. The caller still has
// to erase the entry from its map.
void DeleteTexture(VRamRingEntry& e) {
  if (e.texture && glDeleteTextures_ext) glDeleteTextures_ext(1, &e.texture);
  e.texture = 0;
  g_vram_ring_bytes_used -= std::min(g_vram_ring_bytes_used, e.bytes);
}

}  // namespace

std::int32_t NextNeighbourFrame(NeighbourSearch& s, const std::string& clip, std::int32_t playhead,
                                std::int32_t frame_count, std::int32_t reach,
                                const std::function<bool(std::int32_t)>& held,
                                const std::function<bool(std::int32_t)>& candidate) {
  if (clip != s.clip || playhead != s.playhead) {
    s.clip = clip;
    s.playhead = playhead;
    s.distance = 1;
  }
  if (frame_count <= 1 || clip.empty()) return -1;
  for (int examined = 0; s.distance <= reach && examined < 32; ++examined) {
    for (int dir : {1, -1}) {
      const std::int32_t f = Wrap(std::int64_t(playhead) + std::int64_t(dir) * s.distance, frame_count);
      if (held(f)) continue;
      if (candidate(f)) return f;
    }
    // Reached when neither side could be used. A found frame leaves the distance alone, so the
    // next call starts there again and, once that frame is held, tries the other side.
    ++s.distance;
  }
  return -1;
}

void PreUploadNeighboursToVRamRing(RAMCache* cache, const std::string& clip, std::int32_t playhead,
                                   std::int32_t frame_count, float scale, const RingClipFacts& facts) {
  if (!cache) return;
  const bool ring_clip = clip == g_vram_ring_clip_id;
  std::int32_t reach = frame_count / 2 + 1;
  if (frame_count > 1 && !clip.empty()) {
    if (g_vram_ring_refused && ring_clip) return;
    if (g_vram_ring_neighbours_only && ring_clip) reach = std::min(reach, 4);
  }
  SharedFrame found;
  auto held = [&](std::int32_t f) { return ring_clip && g_vram_ring_a.count(f) != 0; };
  auto candidate = [&](std::int32_t f) {
    const FrameID id(clip, f, 0);
    if (!cache->contains_at_scale(id, scale)) return false;
    SharedFrame fr = cache->get(id);
    if (!fr || !fr->complete() || !fr->pixels) return false;
    {
      std::lock_guard<std::mutex> lock(cache->mutex());
      for (int t = 0; t < 2; ++t) {
        const RAMCache::ShownTrack& tr = cache->track_locked(t);
        if (tr.path == id.path && tr.layer == 0 && tr.shown_scale > 0.0f) {
          if (std::fabs(tr.shown_scale - fr->scale) > 0.01f) return false;
          break;
        }
      }
    }
    found = std::move(fr);
    return true;
  };
  if (NextNeighbourFrame(g_neighbour_search, clip, playhead, frame_count, reach, held, candidate) < 0) return;

  const RingFrame rf = RingFrameOf(*found);
  const std::uint64_t k = VRamRingBytesOf(rf);
  const std::uint64_t budget = g_vram_ring_budget_bytes.load();
  if (k == 0 || g_vram_ring_bytes_used + k > budget) return;
  if (g_vram_ring_yield.active) {
    if (g_gpu_shares_ram.load()) return;
    // Counts the entries as if they had this frame's size. With 8 held a ninth passes, as 9k is
    // not above 9k; with 9 held a tenth is refused. Nine frames are the playhead and four on
    // either side.
    const std::uint64_t held_bytes = std::uint64_t(g_vram_ring_a.size()) * k;
    if (held_bytes + k > std::min(budget, std::max(held_bytes, 9 * k))) return;
  }
  MaybeUploadToVRamRing(rf, clip, playhead, frame_count, facts);
}

std::int32_t GiveVRamRingBackToFill(std::int32_t playhead, std::int32_t frame_count, std::int32_t count) {
  std::int32_t freed = 0;
  while (freed < count && !g_vram_rings_parked.empty()) {
    auto oldest = std::min_element(g_vram_rings_parked.begin(), g_vram_rings_parked.end(),
                                   [](const auto& a, const auto& b) { return a.second.parked_at < b.second.parked_at; });
    VRamClipRing& ring = oldest->second;
    while (freed < count && !ring.entries.empty()) {
      auto it = ring.entries.begin();
      ring.bytes -= std::min(ring.bytes, it->second.bytes);
      DeleteTexture(it->second);
      ring.entries.erase(it);
      ++freed;
    }
    // Erased last, since ring refers into this element. An empty ring has to go, or the outer loop
    // would keep picking it.
    if (ring.entries.empty()) g_vram_rings_parked.erase(oldest);
  }
  while (freed < count) {
    auto far = g_vram_ring_a.end();
    // Starting at 4 with a strict comparison keeps distances 0 to 4 out of the choice, so fewer
    // than count may be freed.
    std::int64_t far_d = 4;
    for (auto it = g_vram_ring_a.begin(); it != g_vram_ring_a.end(); ++it) {
      const std::int64_t d = RingDistance(it->first, playhead, frame_count);
      if (d > far_d) {
        far_d = d;
        far = it;
      }
    }
    if (far == g_vram_ring_a.end()) break;
    DeleteTexture(far->second);
    g_vram_ring_a.erase(far);
    ++freed;
  }
  return freed;
}

// Counting in MB, limit85 = 850, held = 600 and frame_size = 10 give n = 850 / 10 / 10 = 8. With
// missing = 200, 800 + 80 exceeds 850, so the yield is active and 8 - 2 = 6 entries go back. With
// missing = 100, 700 + 80 fits and uploads_left is 15 + 1 - 8 = 8.
YieldEstimate EstimateRingYield(std::uint64_t limit85, std::uint64_t held, std::uint64_t missing,
                                std::uint64_t frame_size) {
  YieldEstimate e;
  const std::uint64_t need = held + missing;
  e.size_known = frame_size != 0;
  std::uint64_t n = 10;
  if (!e.size_known) {
    e.active = e.hold = limit85 < need;
    e.uploads_left = e.active ? 0 : 9;
  } else {
    n = std::clamp<std::uint64_t>(limit85 / 10 / frame_size, 2, 10);
    if (limit85 < need + n * frame_size) {
      e.active = e.hold = true;
      e.uploads_left = 0;
    } else {
      // Cannot wrap: this branch has room for at least n frames, so the result is 1 or more.
      e.uploads_left =
          static_cast<std::int32_t>(std::min<std::uint64_t>((limit85 - need) / frame_size + 1 - n, 1048576));
    }
  }
  // Frames still to come while the ring yields: give some entries back.
  if (missing > 0 && e.active) e.give_back = static_cast<std::int32_t>(std::max<std::uint64_t>(n - 2, 1));
  return e;
}

void RingFillYieldTick(RAMCache* cache, bool playing, std::int32_t playhead, double now,
                       const std::function<void()>& after_give_back) {
  VRamRingYield& y = g_vram_ring_yield;
  if (!(now - g_last_yield_action >= 0.5 || y.grew_while_paused)) return;
  g_last_yield_action = now;
  RefreshSystemCap(false);
  const std::int32_t layer = g_active_layer_idx.load();
  if (g_vram_ring_clip_id != y.clip || layer != y.layer) {
    y.clip = g_vram_ring_clip_id;
    y.layer = layer;
    y.hold_while_playing = false;
  }
  y.grew_while_paused = false;
  const bool was_active = y.active;
  // While playing the last estimate stands, so a hold decided at rest carries into playback until
  // the clip or layer changes.
  if (!playing && cache) {
    std::uint64_t held = 0, limit85 = 0, missing = 0, size[2] = {0, 0};
    std::int32_t frames[2] = {0, 0};
    {
      // One lock covers the limit, the counts and the sizes so that they belong together. It is
      // released before textures are freed or after_give_back runs.
      std::lock_guard<std::mutex> lock(cache->mutex());
      held = cache->used_bytes_locked();
      limit85 = static_cast<std::uint64_t>(double(cache->max_bytes_locked()) * double(0.85f));
      std::string clip[2], shared[2];
      std::int32_t track_layer[2] = {0, 0};
      std::uint64_t count[2] = {0, 0};
      for (int t = 0; t < 2; ++t) {
        const RAMCache::ShownTrack& tr = cache->track_locked(t);
        clip[t] = tr.path;
        track_layer[t] = tr.layer;
        frames[t] = tr.count;
        const auto& aliases = cache->aliases_locked();
        const auto a = aliases.find(tr.path);
        if (a != aliases.end()) shared[t] = a->second;
      }
      cache->visit_entries_locked([&](const FrameID& key, const SharedFrame& f) {
        if (!f || f->placeholder) return;
        for (int t = 0; t < 2; ++t) {
          if (clip[t].empty() || key.layer != track_layer[t]) continue;
          // An entry may be stored under the path its clip is aliased to, so either spelling
          // counts for the track.
          if (key.path != clip[t] && (shared[t].empty() || key.path != shared[t])) continue;
          ++count[t];
          size[t] = std::max(size[t], f->byte_count);
        }
      });
      // 100 frames with 60 cached at 10 MB leave 400 MB to come. A track with nothing cached has
      // size 0 and adds nothing.
      for (int t = 0; t < 2; ++t)
        if (count[t] < std::uint64_t(std::max(0, frames[t]))) missing += (std::uint64_t(frames[t]) - count[t]) * size[t];
    }
    const std::uint64_t s = size[0] ? size[0] : size[1];
    const YieldEstimate e = EstimateRingYield(limit85, held, missing, s);
    y.active = e.active;
    y.hold_while_playing = e.hold;
    y.uploads_left = e.uploads_left;
    y.frame_size_known = e.size_known;
    if (e.give_back > 0 && GiveVRamRingBackToFill(playhead, frames[0], e.give_back) > 0 && after_give_back)
      after_give_back();
  }
  if (was_active && !y.active) g_vram_ring_neighbours_only = false;
}
