/*
 * Finds the frames with held strokes and gathers what a given frame shows, searching that index
 * instead of the whole map.
 */
#include "review/paint_hold.h"

#include <algorithm>

namespace PaintHold {

std::vector<HeldFrame> IndexHeld(const FrameAnnotationMap& map) {
  std::vector<HeldFrame> out;
  for (const auto& [frame, fa] : map) {
    std::int32_t hold = 1;
    for (const AnnotationStroke& s : fa.strokes) hold = std::max(hold, s.hold);
    if (hold > 1) out.push_back({frame, hold});
  }
  // StrokesShownOn searches this by frame and draws the oldest first, so the order matters.
  std::sort(out.begin(), out.end(), [](const HeldFrame& a, const HeldFrame& b) { return a.frame < b.frame; });
  return out;
}

std::vector<AnnotationStroke> StrokesShownOn(const FrameAnnotationMap& map, const std::vector<HeldFrame>& held,
                                             std::int32_t key) {
  std::vector<AnnotationStroke> out;
  // No hold reaches past 999 frames.
  const std::int64_t from = std::int64_t(key) - 998;
  auto it = std::lower_bound(held.begin(), held.end(), from,
                             [](const HeldFrame& h, std::int64_t f) { return h.frame < f; });
  for (; it != held.end() && it->frame < key; ++it) {
    const std::int64_t distance = std::int64_t(key) - it->frame;
    // A hold counts its own frame: 3 on frame 10 shows on 10, 11 and 12.
    if (distance >= it->hold) continue;
    const auto fa = map.find(it->frame);
    // The index may be older than the map.
    if (fa == map.end()) continue;
    for (const AnnotationStroke& s : fa->second.strokes)
      if (s.hold > distance) out.push_back(s);
  }
  const auto own = map.find(key);
  if (own != map.end()) out.insert(out.end(), own->second.strokes.begin(), own->second.strokes.end());
  return out;
}

}  // namespace PaintHold
