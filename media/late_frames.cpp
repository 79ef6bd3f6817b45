#include "media/late_frames.h"

#include <algorithm>
#include <cmath>

LateRead PlanLateRead(const LateReadInputs& in) {
  LateRead out;
  const std::int32_t last = in.frame_count - 1;
  if (in.frame_count <= 0 || in.next >= in.playhead - 1 || in.playhead > last) return out;
  // Frames of playback that pass while one picture is made. A picture made
  // early waits in RAM for its turn, one made late is lost with the time it
  // took: the lead is taken half as long again.
  const double rate = in.rate > 0 ? in.rate : 24.0;
  const double x = std::max(in.decode_ms, 0.0) * rate / 1000.0;
  const double per_picture = std::min(std::ceil(1.5 * x), 36.0);
  const std::int32_t first_in_time = in.playhead + static_cast<std::int32_t>(per_picture) + 1;
  std::int32_t target = first_in_time;
  const std::vector<std::int32_t> none;
  const std::vector<std::int32_t>& keys = in.keyframes ? *in.keyframes : none;
  if (!in.intra_only) {
    // Reading on without conversion meets the clock at j when the reader is
    // faster than playback: j - playhead = x (j - next).
    double meets = -1;
    if (x < 0.95) meets = std::ceil((in.playhead - x * in.next) / (1.0 - x)) + 1;
    // A keyframe far enough ahead is decoded alone, in time.
    std::int32_t key_ahead = -1;
    for (std::int32_t k : keys)
      if (k >= first_in_time) {
        key_ahead = k;
        break;
      }
    if (key_ahead >= 0 && (meets < 0 || key_ahead < meets)) target = key_ahead;
    else if (meets >= 0) target = static_cast<std::int32_t>(std::min<double>(meets, last));
  }
  target = std::min(target, last);
  if (target <= in.next) return out;
  out.jump = true;
  out.target = target;
  if (in.intra_only) {
    out.seek = true;
  } else {
    // A seek pays off when it lands on a keyframe past the reader.
    std::int32_t key_below = -1;
    for (std::int32_t k : keys) {
      if (k > target) break;
      key_below = k;
    }
    out.seek = key_below > in.next;
  }
  return out;
}
