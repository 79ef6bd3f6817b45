/*
 * Decides which cached frames of a clip survive a change of proxy scale. KeepOldTierUntilReplaced
 * collects the clip's frames at other scales, measures how far the cache exceeds its ceiling,
 * orders the frames by distance from the playhead and erases just enough from the front of that
 * order. Each step that reads or changes the cache takes its mutex separately and the sort runs
 * without it, so the cache can change in between and Drop tests each entry again.
 */
#include "media/old_tier_frames.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <utility>

#include "media/clip_scale.h"
#include "media/ram_cache.h"

std::atomic<std::uint64_t> g_old_tier_kept_frames{0};
std::atomic<std::uint64_t> g_old_tier_dropped_frames{0};

namespace {

bool OtherTier(float scale, float new_scale) { return std::fabs(scale - new_scale) > 0.001f; }

}  // namespace

bool TrackTierToKeep(const std::string& path, bool is_video, float scale, float& keep_scale) {
  if (!is_video) {
    keep_scale = scale;
    return true;
  }
  float memo = 0.0f;
  if (!TryGetMemoizedClipScale(path, memo)) return false;
  keep_scale = memo > 0.0f ? memo : scale;
  return true;
}

std::vector<OldTierFrame> OldTierFramesToDrop(std::vector<OldTierFrame> frames, std::int32_t playhead,
                                              std::int32_t frame_count, bool reverse) {
  if (frame_count <= 0) return frames;
  const std::int64_t m = frame_count;
  auto distance = [&](const OldTierFrame& f) {
    const std::int64_t d = reverse ? std::int64_t(playhead) - f.frame : std::int64_t(f.frame) - playhead;
    // A C++ remainder keeps the dividend's sign, so adding m and reducing again gives 0 to m - 1.
    // Playing forward from 90 of 100, frame 5 gives -85, then 15, while frame 89 gives 99 and goes
    // first.
    return ((d % m) + m) % m;
  };
  std::stable_sort(frames.begin(), frames.end(),
                   [&](const OldTierFrame& a, const OldTierFrame& b) { return distance(a) > distance(b); });
  return frames;
}

namespace OldTierDetail {

std::vector<OldTierFrame> Collect(RAMCache& cache, const std::string& clip_key, float new_scale) {
  std::vector<OldTierFrame> out;
  std::lock_guard<std::mutex> lock(cache.mutex());
  cache.visit_entries_locked([&](const FrameID& key, const SharedFrame& frame) {
    if (key.path == clip_key && frame && OtherTier(frame->scale, new_scale)) {
      out.push_back({key.frame, key.layer, frame->byte_count});
    }
  });
  return out;
}

std::uint64_t Drop(RAMCache& cache, const std::string& clip_key, const std::vector<OldTierFrame>& frames,
                   float new_scale) {
  std::set<std::pair<std::int32_t, std::int32_t>> taken;
  for (const OldTierFrame& f : frames) taken.insert({f.frame, f.layer});
  std::lock_guard<std::mutex> lock(cache.mutex());
  // A decoder may have replaced a frame by one of the new tier meanwhile.
  return cache.erase_entries_locked([&](const FrameID& key, const SharedFrame& frame) {
    return key.path == clip_key && frame && OtherTier(frame->scale, new_scale) &&
           taken.count({key.frame, key.layer}) > 0;
  });
}

}  // namespace OldTierDetail

std::uint64_t KeepOldTierUntilReplaced(RAMCache& cache, const std::string& path, float new_scale,
                                       std::int32_t playhead, std::int32_t frame_count, bool reverse) {
  // Takes the path in the form FrameID holds it, because Collect and Drop compare it with the
  // paths of cached keys.
  const std::string key = FrameID(path, 0, 0).path;
  std::vector<OldTierFrame> old = OldTierDetail::Collect(cache, key, new_scale);
  if (old.empty()) return 0;
  std::int32_t count = frame_count;
  if (count <= 0) {
    for (const OldTierFrame& f : old) count = std::max(count, f.frame + 1);
  }
  std::uint64_t over = 0;
  {
    std::lock_guard<std::mutex> lock(cache.mutex());
    const std::uint64_t ceiling = std::min(cache.max_bytes_locked(), cache.system_cap());
    const std::uint64_t held = cache.used_bytes_locked();
    over = held > ceiling ? held - ceiling : 0;
  }
  if (over == 0) {
    g_old_tier_kept_frames.fetch_add(old.size());
    return 0;
  }
  std::vector<OldTierFrame> order = OldTierFramesToDrop(std::move(old), playhead, count, reverse);
  std::vector<OldTierFrame> take;
  std::uint64_t sum = 0;
  for (const OldTierFrame& f : order) {
    // Stops once the chosen bytes cover the excess, so the last frame may overshoot it: 10 bytes
    // over with 8-byte frames takes two, 16 bytes.
    if (sum >= over) break;
    take.push_back(f);
    sum += f.bytes;
  }
  const std::uint64_t dropped = OldTierDetail::Drop(cache, key, take, new_scale);
  g_old_tier_kept_frames.fetch_add(order.size() - dropped);
  g_old_tier_dropped_frames.fetch_add(dropped);
  return dropped;
}
