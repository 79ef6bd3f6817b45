/*
 * Scores cached frames for eviction, where a higher score goes out sooner. PenaltyPlanFor turns
 * the context into a plan for one clip and layer: plain distance, distance around a ring of
 * frames, or playback order. PlanPenalty then evaluates that plan for a frame number and adds the
 * plan's fixed surcharge, which ranks whole clips and layers against each other. A plan doesn't
 * depend on the frame, so one can be built per group and reused.
 */
#include "media/eviction_penalty.h"

#include <algorithm>
#include <cstdlib>

namespace {

// x mod m into [0, m), without a division when x is within one period of
// it (always, for frames of the clip): scoring runs on every playhead step.
std::int64_t Wrap(std::int64_t x, std::int64_t m) {
  if (x >= 0 && x < m) return x;
  if (x < 0 && x >= -m) return x + m;
  if (x >= m && x < 2 * m) return x - m;
  return ((x % m) + m) % m;
}

// C++'s x % m (the sign of x), skipping the division when |x| < m.
std::int64_t Rem(std::int64_t x, std::int64_t m) {
  if (x > -m && x < m) return x;
  return x % m;
}

PenaltyPlan Linear(std::int64_t q, bool backwards) {
  PenaltyPlan p;
  p.kind = PenaltyPlan::Kind::kLinear;
  p.centre = q;
  p.backwards = backwards;
  return p;
}

// The period must be above zero, since Wrap may divide by it; callers use Linear for a clip
// without a frame count.
PenaltyPlan Circular(std::int64_t q, std::int64_t m, bool backwards, bool wrap) {
  PenaltyPlan p;
  p.kind = PenaltyPlan::Kind::kCircular;
  p.centre = Wrap(q, m);
  p.period = m;
  p.backwards = backwards;
  p.wrap = wrap;
  return p;
}

// With period 100 and centre 10, frame 5 lies 95 ahead and so counts as behind: 10095 with wrap,
// 10005 without.
std::int32_t CircularAt(const PenaltyPlan& p, std::int64_t f) {
  const std::int64_t m = p.period;
  const std::int64_t d = f - p.centre;
  const std::int64_t a = std::llabs(d);
  const std::int64_t dist = std::min(a, m - a);
  const std::int64_t fwd = p.backwards ? Rem(m - d, m) : Rem(d + m, m);
  // In a one-frame clip m / 2 is 0, and without the zero test the centre itself would score as
  // behind.
  if (fwd != 0 && fwd >= m / 2) {
    return std::int32_t(p.wrap ? std::min<std::int64_t>(fwd, 9999) + 10000 : dist + 10000);
  }
  return std::int32_t(dist);
}

std::int32_t LinearAt(const PenaltyPlan& p, std::int64_t f) {
  const std::int64_t d = std::llabs(f - p.centre);
  const bool behind = p.backwards ? f > p.centre : f < p.centre;
  return std::int32_t(d + (behind ? 10000 : 0));
}

std::int32_t PlayOrderAt(const PenaltyPlan& p, std::int64_t f) {
  // Scores inside the range stay at 19998 or less, so frames outside it go first.
  if (f < p.lo || f > p.hi) return 19999;
  const std::int64_t lo = p.lo, hi = p.hi, u = p.centre;
  const std::int64_t span = hi - lo;
  const std::int64_t kb = p.kb;
  const std::int64_t ahead = f - u;
  const std::int64_t back = u - f;
  auto scaled = [](std::int64_t v, std::int64_t base) { return base > 9998 ? v * 9998 / base : v; };
  // Playback turns round at the end: with range 0 to 10, centre 4 and kb 2, frame 1 scores (10 -
  // 4) + (10 - 1) = 15, while frame 3 scores 1.
  if (p.end_mode == 2) {
    const std::int64_t base = 2 * span;
    std::int64_t v;
    if (!p.backwards) {
      v = ahead >= 0 ? ahead : (back <= kb ? back : (hi - u) + (hi - f));
    } else {
      v = back >= 0 ? back : (ahead <= kb ? ahead : (u - lo) + (f - lo));
    }
    return std::int32_t(scaled(v, base));
  }
  std::int64_t d = p.backwards ? back : ahead;
  if (p.end_mode == 1) {
    const std::int64_t period = span + 1;
    d = Wrap(d, period);
    // A frame just behind gets its short negative distance back: with period 100 and kb 8, d = 95
    // becomes -5 and scores 5 below.
    if (d > 0 && period - d <= kb) d -= period;
  }
  if (d >= 0) return std::int32_t(scaled(d, span));
  if (-d <= kb) return std::int32_t(scaled(-d, span));
  // Frames further behind score lower here: with span 99, d = -10 gives 10090 and d = -50 gives
  // 10050, so the start of the range outlasts frames just played.
  std::int64_t h = span + 1 + d;
  if (span > 9998) h = h * 9998 / span;
  h = std::min<std::int64_t>(h, 9998);
  return std::int32_t(h + 10000);
}

}  // namespace

PenaltyPlan PlayOrderPlan(std::int32_t q, std::int32_t m, const PlayOrder& o) {
  if (!o.playing) return m > 0 ? Circular(q, m, o.reverse, o.end_mode == 1) : Linear(q, o.reverse);
  if (m <= 0) return Linear(q, o.reverse);
  PenaltyPlan p;
  p.kind = PenaltyPlan::Kind::kPlayOrder;
  p.backwards = o.reverse;
  p.end_mode = o.end_mode;
  const std::int64_t last = std::int64_t(m) - 1;
  std::int64_t out = o.out_frame;
  if (out < 0 || out >= m) out = last;
  std::int64_t lo = std::max<std::int64_t>(o.in_frame, 0);
  // An empty range, or a playhead outside it, falls back to the whole clip.
  if (out < lo || q < lo || q > out) {
    p.lo = 0;
    p.hi = last;
    p.centre = std::clamp<std::int64_t>(q, 0, last);
  } else {
    p.lo = lo;
    p.hi = out;
    p.centre = q;
  }
  // At most half the range is kept behind, so a range of 0 to 9 allows 4.
  p.kb = std::min<std::int64_t>(o.keep_behind, (p.hi - p.lo) / 2);
  return p;
}

std::int32_t PlanPenalty(const PenaltyPlan& p, std::int64_t f) {
  std::int32_t base = p.base;
  switch (p.kind) {
    case PenaltyPlan::Kind::kConstant:
      break;
    case PenaltyPlan::Kind::kLinear:
      base = LinearAt(p, f);
      break;
    case PenaltyPlan::Kind::kCircular:
      base = CircularAt(p, f);
      break;
    case PenaltyPlan::Kind::kPlayOrder:
      base = PlayOrderAt(p, f);
      break;
  }
  return std::int32_t(std::int64_t(base) + p.add);
}

std::int32_t PlayOrderPenalty(std::int32_t f, std::int32_t q, std::int32_t m, const PlayOrder& o) {
  return PlanPenalty(PlayOrderPlan(q, m, o), f);
}

PenaltyPlan PenaltyPlanFor(const std::string& path, std::int32_t layer, const PenaltyContext& c) {
  const bool is_b = !c.b_clip.empty() && c.b_clip == path;
  if (path == c.current_clip) {
    PenaltyPlan p;
    if (c.play_order.playing) {
      p = PlayOrderPlan(c.playhead, c.frame_count, c.play_order);
    } else if (c.frame_count > 0) {
      p = Circular(c.playhead, c.frame_count, c.reverse, c.loop_wrap);
    } else {
      p = Linear(c.playhead, c.reverse);
    }
    // When both tracks show this clip, B's layer is the one favoured.
    const std::int32_t want_layer = is_b ? c.b_layer : c.current_layer;
    p.add = layer != want_layer ? 100000 : 0;
    return p;
  }
  PenaltyPlan p;  // no ring: a fixed base
  const ClipRing* ring = nullptr;
  if (c.clip_rings) {
    auto it = c.clip_rings->find(path);
    if (it != c.clip_rings->end()) ring = &it->second;
  }
  if (ring && c.play_order.playing && !c.order_clip.empty() && c.order_clip == path) {
    PlayOrder o = c.play_order;
    std::int32_t out = o.out_frame;
    // The range is checked against the current clip's length before the shift; PlayOrderPlan
    // checks the result against the ring's own count.
    if (out < 0 || out >= c.frame_count) out = c.frame_count - 1;
    std::int32_t in = std::max(o.in_frame, 0);
    // An empty range becomes -1 and -1, which PlayOrderPlan reads as the whole clip.
    if (out < in) {
      in = -1;
      out = -1;
    } else {
      in = std::max(in + o.b_shift, 0);
      out = out + o.b_shift;
    }
    o.in_frame = in;
    o.out_frame = out;
    p = PlayOrderPlan(ring->frame, ring->count, o);
  } else if (ring) {
    p = ring->count > 0 ? Circular(ring->frame, ring->count, c.reverse, false) : Linear(ring->frame, c.reverse);
  }
  if (is_b) {
    p.add = layer != c.b_layer ? 100000 : 0;
    return p;
  }
  const bool on_screen = c.screen_clips && c.screen_clips->count(path) > 0;
  // While playing, a frame 3 ahead in an on-screen clip scores 5003 and outlasts the current
  // clip's frames at 10000 and up; otherwise it scores 30003 and goes before them. Without a
  // screen_clips set, the clip counts as off screen.
  p.add = (on_screen ? (c.play_order.playing ? 5000 : 30000) : 1000000) + (layer != c.current_layer ? 100000 : 0);
  return p;
}

std::int32_t EvictionPenalty(const FrameID& key, const PenaltyContext& c) {
  return PlanPenalty(PenaltyPlanFor(key.path, key.layer, c), key.frame);
}
