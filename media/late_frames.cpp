#include "media/late_frames.h"

#include <algorithm>
#include <cmath>

double FramesPerPicture(double decode_ms, double rate) {
  return std::max(decode_ms, 0.0) * (rate > 0 ? rate : 24.0) / 1000.0;
}

namespace {

// A picture made early waits in RAM for its turn, one made late is lost with
// the time it took: the lead is taken half as long again.
std::int32_t LeadFrames(double x) { return static_cast<std::int32_t>(std::min(std::ceil(1.5 * x), 36.0)) + 1; }

}  // namespace

std::int32_t LateReadLead(double decode_ms, double rate) { return LeadFrames(FramesPerPicture(decode_ms, rate)); }

LateRead PlanLateRead(const LateReadInputs& in) {
  LateRead out;
  const std::int32_t last = in.frame_count - 1;
  if (in.frame_count <= 0 || in.playhead > last) return out;
  const double x = FramesPerPicture(in.decode_ms, in.rate);
  // A frame past the playhead, begun now, is ready about x frames on, half a
  // frame into the playhead's own: shown only when that is before the frame
  // after it. The playhead's own frame is always read: the clock may be
  // holding for it.
  const bool slow_intra = in.intra_only && x > 1.0;
  const bool late = in.next < in.playhead - 1 ||
                    (slow_intra && in.next > in.playhead && in.next + 1 - in.playhead < x + 0.5);
  if (!late) return out;
  const std::int32_t first_in_time = in.playhead + LeadFrames(x);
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

std::int32_t PlayheadWatchMargin(std::int32_t base, double decode_ms, double rate, bool intra_only) {
  const double x = FramesPerPicture(decode_ms, rate);
  if (!intra_only || x <= 1.0) return base;
  // The jump's target, and the frame after it once that is read.
  return std::max(base, LeadFrames(x) + 1);
}
