/*
 * Picks which neighbour versions of B's clip get their playhead frame decoded ahead, and reports
 * the same figures as JSON. PreloadTrackBNeighbourVersions gathers cache and request state into
 * BPreloadInputs, and PlanTrackBNeighbourPreload, which reads nothing but those inputs, returns
 * indices into the candidates. Candidates and slots are built in the same order, so an index means
 * the same frame in both. Each chosen frame is entered in g_requested_frames_b under g_req_mut_b
 * before it is queued.
 */
#include "app/compare/track_b_preload.h"
#include "app/prefs/panel_settings.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/core/text.h"
#include "app/playback_globals.h"
#include "app/compare/track_b_versions.h"
#include "compare/track_b_frames.h"
#include "media/clip_scale.h"
#include "media/decode_workers.h"
#include "media/frame_queues.h"
#include "media/movie_thread_b.h"
#include "media/ram_cache.h"
#include "media/sequence_layers.h"
#include "media/sequence_store.h"

// Walks the candidates in order, adding one frame's bytes for each until the cap would be passed.
// With max_bytes 1000 the cap is 100; held_bytes 40 and frame_bytes 30 give 70, then 100, so two
// are chosen, while held_bytes 50 gives 80, then 110, so only the first is.
std::vector<std::size_t> PlanTrackBNeighbourPreload(const BPreloadInputs& in) {
  std::vector<std::size_t> out;
  if (!in.ab_mode || !in.enabled || in.movie_b || in.frames_b <= 0 || in.max_bytes == 0) return out;
  // Reaching 92 % already stops the plan: of 1000 bytes, 920 used returns nothing and 919 goes on.
  if (in.used_bytes * 100 >= in.max_bytes * 92) return out;
  if (in.candidates.empty() || in.frame_bytes == 0) return out;
  const std::uint64_t cap = in.max_bytes / 10;
  std::uint64_t total = in.held_bytes;
  for (std::size_t i = 0; i < in.candidates.size(); ++i) {
    const BPreloadCandidate& c = in.candidates[i];
    // A frame still being decoded is not yet in the cache's byte counts, so its cost is added
    // here; otherwise repeated passes would overspend the cap.
    if (c.requested) {
      total += in.frame_bytes;
      continue;
    }
    // Every candidate is costed at the same size, so once one does not fit, no later one can.
    if (cap < total + in.frame_bytes) break;
    if (c.refused) continue;
    out.push_back(i);
    total += in.frame_bytes;
  }
  return out;
}

FrameID TrackBNeighbourSlot(const std::string& version_path, std::int32_t frame, std::int32_t layer) {
  return FrameID(NormalizePath(version_path), std::max(frame, 0), layer);
}

namespace {

float PassScale() {
  const float s = g_proxy_scale.load();
  return s > 0.0f ? s : 1.0f;
}

// The sum is made in 64 bits so a large shift cannot overflow, then held within the int32 range:
// frame 5 with a shift of -8 gives -3, which becomes 0. With starts aligned, A's frame number is
// used as it is.
std::int32_t NeighbourFrame(std::int32_t frame_a) {
  const std::int64_t f = g_align_start_frames.load() ? std::int64_t(frame_a) : std::int64_t(frame_a) + TrackBFrameShift();
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(f, 0, 0x7fffffff));
}

// Previous then next, each when it exists.
std::vector<std::int32_t> Neighbours(const TrackBVersions& v, bool next_first) {
  std::vector<std::int32_t> out;
  const std::int32_t first = next_first ? v.next : v.previous, second = next_first ? v.previous : v.next;
  for (const std::int32_t i : {first, second})
    if (i >= 0 && static_cast<std::size_t>(i) < v.paths.size() && !v.paths[size_t(i)].empty()) out.push_back(i);
  return out;
}

}  // namespace

void PreloadTrackBNeighbourVersions(RAMCache& cache, std::int32_t frame_a, std::int32_t frames_b,
                                    const std::string& key_a, const std::string& key_b) {
  BPreloadInputs in;
  in.ab_mode = g_ab_mode_on.load();
  in.enabled = g_preload_b_versions.load();
  in.movie_b = g_is_video_b.load();
  in.frames_b = frames_b;
  in.used_bytes = cache.used_bytes();
  in.max_bytes = cache.get_max_bytes();
  // The cheap tests first: most passes stop here.
  if (!in.ab_mode || !in.enabled || in.movie_b || frames_b <= 0 || in.max_bytes == 0 ||
      in.used_bytes * 100 >= in.max_bytes * 92)
    return;
  const TrackBVersions v = CurrentTrackBVersions();
  const std::int32_t layer = g_active_layer_idx_b.load();
  // B's frame on screen serves as the size estimate for a neighbour's frame. While it is absent or
  // incomplete the estimate is 0 and the pass ends without asking for anything.
  const SharedFrame shown =
      cache.get(FrameID(key_b, TrackBFrameOf(frame_a, frames_b, g_align_start_frames.load()), layer));
  in.frame_bytes = shown && shown->complete() ? shown->byte_count : 0;
  const float scale = PassScale();
  const std::string b_clip = ClipKeyOf(key_b);
  std::vector<FrameID> slots;
  for (const std::int32_t i : Neighbours(v, true)) {
    const FrameID slot = TrackBNeighbourSlot(v.paths[size_t(i)], NeighbourFrame(frame_a), layer);
    if (ClipKeyOf(slot.path) == b_clip) continue;
    // Both tests use the current proxy scale, so a copy held at another scale need not count as
    // present.
    if (cache.contains_at_scale(slot, scale) || cache.stands_refused(slot, scale)) continue;
    slots.push_back(slot);
  }
  if (slots.empty() || in.frame_bytes == 0) return;
  in.held_bytes = key_a.empty() ? 0 : cache.bytes_off_layer(key_a, g_active_layer_idx.load());
  for (const std::int32_t i : Neighbours(v, true)) {
    const std::string clip = ClipKeyOf(NormalizePath(v.paths[size_t(i)]));
    // B's own clip is left out, so the frames being watched do not use up the read-ahead budget.
    if (clip != b_clip) in.held_bytes += cache.bytes_of_clip(clip);
  }
  for (const FrameID& slot : slots) {
    BPreloadCandidate c;
    {
      std::lock_guard<std::mutex> lock(g_req_mut_b);
      c.requested = g_requested_frames_b.count({ClipIdFor(slot.path), slot.frame, slot.layer}) > 0;
    }
    c.refused = cache.refused_now(slot, scale);
    in.candidates.push_back(c);
  }
  for (const std::size_t i : PlanTrackBNeighbourPreload(in)) {
    const FrameID& slot = slots[i];
    {
      std::lock_guard<std::mutex> lock(g_req_mut_b);
      // The lock was released while planning, so another thread may have entered this frame
      // meanwhile; a failed insert means it is already asked for and must not be queued twice.
      if (!g_requested_frames_b.insert({ClipIdFor(slot.path), slot.frame, slot.layer}).second) continue;
    }
    EnqueueDecodeRequest(slot, 0);
  }
}

nlohmann::json TrackBVersionPreloadJson(RAMCache& cache, std::int32_t playhead, const std::string& key_a) {
  using nlohmann::json;
  json out = json::object();
  out["enabled"] = g_preload_b_versions.load();
  const std::uint64_t max = cache.get_max_bytes();
  out["cap_bytes"] = static_cast<std::uint64_t>(double(max) * 0.1);
  out["other_layers_bytes"] = key_a.empty() ? std::uint64_t(0) : cache.bytes_off_layer(key_a, g_active_layer_idx.load());
  const TrackBVersions v = CurrentTrackBVersions();
  json list = json::array();
  std::uint64_t held = 0;
  for (const std::int32_t i : Neighbours(v, false)) {
    json e = {{"version", v.names[size_t(i)]}};
    const std::string& path = v.paths[size_t(i)];
    const FrameID slot = TrackBNeighbourSlot(path, NeighbourFrame(playhead), g_active_layer_idx_b.load());
    // Counts the whole clip, while "resident" asks about the single playhead frame at the current
    // scale, so bytes can be above zero with "resident" false.
    const std::uint64_t bytes = cache.bytes_of_clip(ClipKeyOf(slot.path));
    e["frame"] = slot.frame;
    e["resident"] = cache.contains_at_scale(slot, PassScale());
    e["bytes"] = bytes;
    held += bytes;
    list.push_back(e);
  }
  out["versions"] = list;
  out["held_bytes"] = held;
  return out;
}
