// The incremental eviction order against a plain reference: every frame
// scored from scratch and sorted, and a cache model that rebuilds its batch
// of 64 by scanning every entry, over thousands of random contexts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "media/eviction_order.h"
#include "media/ram_cache.h"

namespace {

// --- reference scoring, written out rule by rule ---------------------------

std::int64_t RefCircular(std::int64_t f, std::int64_t q, std::int64_t m, bool backwards, bool wrap) {
  // The playhead is folded into 0..m-1, also when it is negative; f is not. Going forwards with m
  // = 10 and q = 8, frame 1 gives d = -7 and fwd = 3, so it scores 3. Frame 5 gives fwd = 7, at
  // least half the clip, and counts as behind: 10007 with wrap, 10003 without.
  const std::int64_t qm = ((q % m) + m) % m;
  const std::int64_t d = f - qm;
  const std::int64_t a = d < 0 ? -d : d;
  const std::int64_t dist = a < m - a ? a : m - a;
  const std::int64_t fwd = backwards ? (m - d) % m : (d + m) % m;
  // The test for zero matters in a one-frame clip, where m / 2 is 0 and the frame at the playhead
  // would otherwise count as behind. With wrap the score grows with the way still to go round, so
  // the frame just passed scores highest.
  if (fwd != 0 && fwd >= m / 2) return wrap ? (fwd < 9999 ? fwd : 9999) + 10000 : dist + 10000;
  return dist;
}

std::int64_t RefLinear(std::int64_t f, std::int64_t q, bool backwards) {
  const std::int64_t d = f > q ? f - q : q - f;
  const bool behind = backwards ? f > q : f < q;
  return behind ? d + 10000 : d;
}

// Squeezes distances of up to base into 0..9998, below the 10000 that marks frames behind. Integer
// division makes neighbours equal: with base 19999, both 10000 and 10001 become 4999.
std::int64_t Scale(std::int64_t v, std::int64_t base) { return base > 9998 ? v * 9998 / base : v; }

std::int64_t RefPlayOrder(std::int64_t f, std::int64_t q, std::int64_t m, const PlayOrder& o) {
  if (!o.playing) return m > 0 ? RefCircular(f, q, m, o.reverse, o.end_mode == 1) : RefLinear(f, q, o.reverse);
  if (m <= 0) return RefLinear(f, q, o.reverse);
  const std::int64_t last = m - 1;
  std::int64_t out = o.out_frame;
  if (out < 0 || out >= m) out = last;
  std::int64_t lo = o.in_frame > 0 ? o.in_frame : 0;
  std::int64_t hi, u;
  // An empty range, or a playhead outside it, falls back to the whole clip. With m = 100, in 5 and
  // out 90, a playhead at 95 is ranked over 0..99.
  if (out < lo || q < lo || q > out) {
    lo = 0;
    hi = last;
    u = q < 0 ? 0 : (q > last ? last : q);
  } else {
    hi = out;
    u = q;
  }
  // One above the highest score inside the range, 9998 + 10000, and one below the 20000 at which
  // another clip without a ring starts.
  if (f < lo || f > hi) return 19999;
  const std::int64_t span = hi - lo;
  // At most half the span is kept behind, so a short range still has frames to give up: a span of
  // 9 cuts a keep_behind of 24 to 4.
  const std::int64_t kb = std::min<std::int64_t>(o.keep_behind, span / 2);
  const std::int64_t ahead = f - u, back = u - f;
  if (o.end_mode == 2) {
    // Playback turns at the ends, so a frame behind is met again after the run to the end and
    // back. On 0..9 forwards with u = 4 and kb = 2, frame 1 scores 5 + 8 = 13. No frame in the
    // range gets the extra 10000, and twice the span bounds the distance, hence the base for
    // scaling.
    std::int64_t v;
    if (!o.reverse) {
      if (ahead >= 0) v = ahead;
      else if (back <= kb) v = back;
      else v = (hi - u) + (hi - f);
    } else {
      if (back >= 0) v = back;
      else if (ahead <= kb) v = ahead;
      else v = (u - lo) + (f - lo);
    }
    return Scale(v, 2 * span);
  }
  std::int64_t d = o.reverse ? back : ahead;
  if (o.end_mode == 1) {
    // The range has span + 1 frames. On 0..9 forwards with u = 4 and kb = 2, frame 1 folds from -3
    // to 7 and scores 7, the steps until it plays again. Frame 2 folds to 8, is only 2 behind, and
    // goes back to -2, so it scores 2.
    const std::int64_t p = span + 1;
    d = ((d % p) + p) % p;
    if (d > 0 && p - d <= kb) d -= p;
  }
  if (d >= 0) return Scale(d, span);
  if (-d <= kb) return Scale(-d, span);
  // Reached when playback does not come round and the frame lies further behind than kb. On 0..9
  // with u = 4 and kb = 2, frame 1 gives 10 - 3 = 7 and scores 10007, frame 0 scores 10006: the
  // one passed last goes first.
  std::int64_t h = span + 1 + d;
  if (span > 9998) h = h * 9998 / span;
  return std::min<std::int64_t>(h, 9998) + 10000;
}

// Owns its clips, rings and aliases, so a case can be built and changed freely; ToContext makes
// the form the tested code takes. reverse and order.reverse are separate because a ring clip
// outside the play order reads the first even during playback.
struct RefContext {
  std::string current_clip;
  std::set<std::string> screen;
  std::int32_t playhead = 0, frame_count = 0, current_layer = 0;
  bool reverse = false, loop_wrap = false;
  ClipRingMap rings;
  PlayOrder order;
  std::string order_clip, b_clip;
  std::int32_t b_layer = 0;
  std::map<std::string, std::string> aliases;
};

// Scores add up in bands: the place in the clip, the clip's standing, then 100000 for the wrong
// layer. A clip without a ring starts at 20000. On screen that makes 25000 while playing and 50000
// while paused; off screen it makes 1020000. The B clip returns before that surcharge.
std::int64_t RefPenalty(const std::string& clip, std::int32_t f, std::int32_t layer, const RefContext& c) {
  const bool is_b = !c.b_clip.empty() && c.b_clip == clip;
  if (clip == c.current_clip) {
    std::int64_t base;
    if (c.order.playing) base = RefPlayOrder(f, c.playhead, c.frame_count, c.order);
    else if (c.frame_count > 0) base = RefCircular(f, c.playhead, c.frame_count, c.reverse, c.loop_wrap);
    else base = RefLinear(f, c.playhead, c.reverse);
    return base + (layer != (is_b ? c.b_layer : c.current_layer) ? 100000 : 0);
  }
  std::int64_t base = 20000;
  auto ring = c.rings.find(clip);
  if (ring != c.rings.end() && c.order.playing && !c.order_clip.empty() && c.order_clip == clip) {
    PlayOrder o = c.order;
    // The range is given in the current clip's frames, so out is resolved against its frame_count
    // before the shift: in 5, out 90 and b_shift 4 become 9..94. Crossed ends become -1, which
    // RefPlayOrder reads as the whole clip.
    std::int32_t out = o.out_frame < 0 || o.out_frame >= c.frame_count ? c.frame_count - 1 : o.out_frame;
    std::int32_t in = std::max(o.in_frame, 0);
    if (out < in) {
      o.in_frame = o.out_frame = -1;
    } else {
      o.in_frame = std::max(in + o.b_shift, 0);
      o.out_frame = out + o.b_shift;
    }
    base = RefPlayOrder(f, ring->second.frame, ring->second.count, o);
  } else if (ring != c.rings.end()) {
    base = ring->second.count > 0 ? RefCircular(f, ring->second.frame, ring->second.count, c.reverse, false)
                                  : RefLinear(f, ring->second.frame, c.reverse);
  }
  if (is_b) return base + (layer != c.b_layer ? 100000 : 0);
  base += c.screen.count(clip) ? (c.order.playing ? 5000 : 30000) : 1000000;
  return base + (layer != c.current_layer ? 100000 : 0);
}

// Frames filed under an alias's target are also scored as the alias, and the lowest score counts.
// With /a current and aliased to /b, a /b frame 5 ahead of the playhead can score 5 instead of
// 20000 or more.
std::int64_t RefPenaltyFor(const std::string& clip, std::int32_t f, std::int32_t layer, const RefContext& c) {
  std::int64_t best = RefPenalty(clip, f, layer, c);
  for (const auto& [from, to] : c.aliases) {
    if (to == clip) best = std::min(best, RefPenalty(from, f, layer, c));
  }
  return best;
}

// --- random contexts and entries -------------------------------------------

const std::vector<std::string> kClips = {"/a.mov", "/b.exr", "/c.mov", "/d.exr"};

// The key tuples hold layer before frame, which gives the tie order of the walk, while FrameID
// takes the frame first. Swapping the two would still compile.
struct Case {
  RefContext ctx;
  std::vector<std::tuple<std::string, std::int32_t, std::int32_t>> keys;  // clip, layer, frame
  LockedFrames locks;
};

std::int32_t Pick(std::mt19937& rng, std::initializer_list<std::int32_t> v) {
  return *(v.begin() + rng() % v.size());
}

// Mixes frames just past both ends (-10 to span + 9), frames within 40 of centre, frames from 10
// spans below zero to 20 above, and, for a third of the draws, frames inside the clip. The modulo
// is unsigned and the shift comes after it, so negative frames come out evenly too.
std::int32_t RandomFrame(std::mt19937& rng, std::int32_t count, std::int32_t centre) {
  const std::int32_t span = count > 0 ? count : 200;
  switch (rng() % 6) {
    case 0:
      return std::int32_t(rng() % std::uint32_t(span + 20)) - 10;
    case 1:
    case 2:
      return centre + std::int32_t(rng() % 81) - 40;
    case 3:  // far outside the clip
      return std::int32_t(rng() % std::uint32_t(span * 30 + 1)) - span * 10;
    default:
      return std::int32_t(rng() % std::uint32_t(span));
  }
}

Case RandomCase(std::mt19937& rng) {
  Case k;
  RefContext& c = k.ctx;
  c.current_clip = rng() % 8 ? kClips[rng() % 3] : "";
  c.frame_count = Pick(rng, {0, -4, 1, 2, 5, 17, 100, 240, 12001, 20000, 30000});
  c.playhead = c.frame_count > 0 ? std::int32_t(rng() % std::uint32_t(c.frame_count + 10)) - 5
                                 : std::int32_t(rng() % 300) - 50;
  c.current_layer = std::int32_t(rng() % 2);
  c.order.playing = rng() % 3 != 0;
  c.order.end_mode = std::int32_t(rng() % 3);
  c.order.reverse = rng() % 2;
  // While playing the two flags agree; paused they may differ, which shows up code that reads the
  // wrong one.
  c.reverse = c.order.playing ? c.order.reverse : bool(rng() % 2);
  c.loop_wrap = rng() % 2;
  const std::int32_t span = c.frame_count > 0 ? c.frame_count : 100;
  c.order.in_frame = rng() % 2 ? -1 : std::int32_t(rng() % std::uint32_t(span + 5)) - 2;
  c.order.out_frame = rng() % 2 ? -1 : std::int32_t(rng() % std::uint32_t(span + 5)) - 2;
  c.order.keep_behind = Pick(rng, {0, 1, 5, 24, 300, 20000});
  c.order.b_shift = Pick(rng, {0, 0, 3, -7, 50});
  for (const std::string& clip : kClips) {
    if (rng() % 2) c.screen.insert(clip);
    if (rng() % 2) c.rings[clip] = ClipRing{std::int32_t(rng() % 400) - 20, Pick(rng, {0, -1, 7, 100, 250, 15000})};
  }
  c.order_clip = rng() % 2 ? kClips[rng() % kClips.size()] : "";
  c.b_clip = rng() % 2 ? kClips[rng() % kClips.size()] : "";
  c.b_layer = std::int32_t(rng() % 2);
  if (rng() % 3 == 0) c.aliases[kClips[rng() % kClips.size()]] = kClips[rng() % kClips.size()];
  if (rng() % 4 == 0) c.aliases[kClips[3]] = kClips[rng() % 3];
  const int n = 20 + int(rng() % 300);
  std::set<std::tuple<std::string, std::int32_t, std::int32_t>> seen;
  for (int i = 0; i < n; ++i) {
    const std::string& clip = kClips[rng() % kClips.size()];
    const std::int32_t layer = rng() % 4 == 0 ? 1 : 0;
    auto ring = c.rings.find(clip);
    const std::int32_t count = clip == c.current_clip ? c.frame_count : (ring != c.rings.end() ? ring->second.count : 100);
    const std::int32_t centre = clip == c.current_clip ? c.playhead : (ring != c.rings.end() ? ring->second.frame : 0);
    seen.emplace(clip, layer, RandomFrame(rng, count, centre));
  }
  if (rng() % 3 == 0) {  // a run of every frame around the playhead, as playback leaves it
    const std::int32_t from = c.playhead - std::int32_t(rng() % 40);
    const std::int32_t len = 10 + std::int32_t(rng() % 100);
    for (std::int32_t f = from; f < from + len; ++f) seen.emplace(c.current_clip, c.current_layer, f);
  }
  k.keys.assign(seen.begin(), seen.end());
  std::shuffle(k.keys.begin(), k.keys.end(), rng);
  if (!k.keys.empty() && rng() % 3 == 0) {
    // Locks are drawn from the filed keys so that they hit something. They name clip and frame but
    // no layer, so the frame is held on both layers.
    const auto& [clip, layer, frame] = k.keys[rng() % k.keys.size()];
    k.locks.a = true;
    k.locks.a_clip = clip;
    k.locks.a_frame = frame;
  }
  if (!k.keys.empty() && rng() % 3 == 0) {
    const auto& [clip, layer, frame] = k.keys[rng() % k.keys.size()];
    k.locks.b = true;
    k.locks.b_clip = clip;
    k.locks.b_frame = frame;
  }
  return k;
}

// screen_clips and clip_rings point into r, so r must outlive the result. Aliases are not part of
// PenaltyContext; begin_walk takes them separately.
PenaltyContext ToContext(const RefContext& r) {
  PenaltyContext c;
  c.current_clip = r.current_clip;
  c.screen_clips = &r.screen;
  c.playhead = r.playhead;
  c.frame_count = r.frame_count;
  c.current_layer = r.current_layer;
  c.reverse = r.reverse;
  c.clip_rings = &r.rings;
  c.loop_wrap = r.loop_wrap;
  c.play_order = r.order;
  c.order_clip = r.order_clip;
  c.b_clip = r.b_clip;
  c.b_layer = r.b_layer;
  return c;
}

std::string Describe(const RefContext& c) {
  std::string s = "clip=" + c.current_clip + " playhead=" + std::to_string(c.playhead) +
                  " count=" + std::to_string(c.frame_count) + " playing=" + std::to_string(c.order.playing) +
                  " end_mode=" + std::to_string(c.order.end_mode) + " reverse=" + std::to_string(c.order.reverse) +
                  "/" + std::to_string(c.reverse) + " wrap=" + std::to_string(c.loop_wrap) +
                  " in=" + std::to_string(c.order.in_frame) + " out=" + std::to_string(c.order.out_frame) +
                  " keep_behind=" + std::to_string(c.order.keep_behind) + " b=" + c.b_clip + "/" +
                  std::to_string(c.b_layer) + " order_clip=" + c.order_clip;
  for (const auto& [from, to] : c.aliases) s += " alias " + from + "->" + to;
  return s;
}

struct Ranked {
  std::int64_t penalty;
  std::string clip;
  std::int32_t layer, frame;
  bool operator==(const Ranked&) const = default;
};

}  // namespace

TEST(EvictionOrderTest, FrameSetFindsNeighboursAcrossBlocks) {
  FrameSet s;
  // The frames lie on both sides of multiples of 64, below zero too (-65 and -64, -1 and 0, 63 and
  // 64), so a search has to cross from one block into another.
  for (int f : {-130, -65, -64, -1, 0, 63, 64, 200, 1000}) EXPECT_TRUE(s.insert(f));
  EXPECT_FALSE(s.insert(63));
  EXPECT_EQ(s.size(), 9u);
  EXPECT_EQ(s.first(), -130);
  EXPECT_EQ(s.last(), 1000);
  const struct {
    std::int64_t x, next, prev;
  } cases[] = {{-200, -130, FrameSet::kNone}, {-130, -130, -130}, {-100, -65, -130}, {-64, -64, -64},
               {-63, -1, -64},  {1, 63, 0},   {64, 64, 64},  {65, 200, 64},
               {201, 1000, 200}, {1001, FrameSet::kNone, 1000}};
  // Both searches include x itself: 64 finds 64 either way, while 65 finds 200 upwards and 64
  // downwards. Past the ends the answer is kNone.
  for (const auto& c : cases) {
    EXPECT_EQ(s.next_from(c.x), c.next) << c.x;
    EXPECT_EQ(s.prev_from(c.x), c.prev) << c.x;
  }
  EXPECT_TRUE(s.erase(64));
  EXPECT_FALSE(s.erase(64));
  EXPECT_FALSE(s.contains(64));
  EXPECT_EQ(s.next_from(64), 200);
  EXPECT_EQ(s.prev_from(199), 63);
}

// The walk yields every unlocked frame, highest penalty first and equal
// penalties in key order, with the reference's penalty.
TEST(EvictionOrderTest, WalkMatchesScoringEveryFrame) {
  std::mt19937 rng(20261219);
  for (int round = 0; round < 3000; ++round) {
    const Case k = RandomCase(rng);
    std::vector<Ranked> want;
    EvictionOrder order;
    for (const auto& [clip, layer, frame] : k.keys) {
      order.add(FrameID(clip, frame, layer));
      const std::int64_t p = RefPenaltyFor(clip, frame, layer, k.ctx);
      // EvictionPenalty gets no aliases, so it is held against RefPenalty. The walk does get them
      // and is held against p, the lowest score over the aliases.
      ASSERT_EQ(EvictionPenalty(FrameID(clip, frame, layer), ToContext(k.ctx)), RefPenalty(clip, frame, layer, k.ctx))
          << Describe(k.ctx) << " frame " << clip << "/" << layer << "/" << frame;
      if (!k.locks.holds(clip, frame)) want.push_back({p, clip, layer, frame});
    }
    std::sort(want.begin(), want.end(), [](const Ranked& l, const Ranked& r) {
      // l and r change places for the penalty alone: highest first, then clip, layer and frame
      // ascending.
      return std::tie(r.penalty, l.clip, l.layer, l.frame) < std::tie(l.penalty, r.clip, r.layer, r.frame);
    });
    const PenaltyContext ctx = ToContext(k.ctx);
    order.begin_walk(ctx, k.ctx.aliases, k.locks);
    // Frames filed after the walk began are not part of it.
    order.add(FrameID("/late.mov", 5, 0));
    // 2^20 lies beyond the frames RandomFrame can give, about 20 x 30000 at most, so this key is
    // new even though its clip is already in the walk.
    if (!k.keys.empty()) order.add(FrameID(std::get<0>(k.keys[0]), 1 << 20, 0));
    std::vector<Ranked> got;
    OrderedFrame o;
    // Lets through one frame more than expected, so a walk that gives too many fails on the count
    // below instead of running on.
    while (got.size() <= want.size() && order.peek(o)) {
      got.push_back({o.penalty, std::string(o.path), o.layer, o.frame});
      order.take();
      // Odd rounds also remove each frame they have taken, even rounds leave it filed. Neither may
      // disturb the rest of the walk.
      if (round % 2) order.remove(FrameID(got.back().clip, got.back().frame, got.back().layer));
    }
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
      ASSERT_EQ(got[i], want[i]) << "round " << round << " position " << i << ": " << Describe(k.ctx);
    }
    ASSERT_EQ(got.size(), want.size()) << "round " << round << ": " << Describe(k.ctx);
  }
}

// Long clips scale distances down, so neighbouring frames share a penalty:
// those go in frame order whichever way the penalty runs.
TEST(EvictionOrderTest, EqualPenaltiesGoInFrameOrder) {
  struct Row {
    bool reverse;
    std::int32_t end_mode;
  };
  for (const Row row : {Row{false, 0}, Row{true, 0}, Row{false, 1}, Row{true, 2}}) {
    RefContext ref;
    ref.current_clip = "/long.exr";
    ref.frame_count = 20000;
    ref.playhead = 10000;
    ref.order.playing = true;
    ref.order.reverse = row.reverse;
    ref.reverse = row.reverse;
    ref.order.end_mode = row.end_mode;
    ref.order.keep_behind = 24;
    EvictionOrder order;
    std::vector<Ranked> want;
    // With a span of 19999 and forward play, distances 0, 1 and 2 scale to 0, and 3 and 4 to 1.
    // Frames enter want in ascending order, and stable_sort keeps that order inside a tie.
    for (std::int32_t f = 9900; f < 10100; ++f) {
      order.add(FrameID("/long.exr", f));
      want.push_back({RefPenaltyFor("/long.exr", f, 0, ref), "/long.exr", 0, f});
    }
    std::stable_sort(want.begin(), want.end(), [](const Ranked& l, const Ranked& r) { return l.penalty > r.penalty; });
    ASSERT_NE(std::adjacent_find(want.begin(), want.end(),
                                 [](const Ranked& l, const Ranked& r) { return l.penalty == r.penalty; }),
              want.end());  // the case holds ties
    order.begin_walk(ToContext(ref), ref.aliases, LockedFrames{});
    std::vector<Ranked> got;
    OrderedFrame o;
    while (order.peek(o)) {
      got.push_back({o.penalty, std::string(o.path), o.layer, o.frame});
      order.take();
    }
    EXPECT_EQ(got, want) << "reverse " << row.reverse << " end_mode " << row.end_mode;
  }
}

namespace {

using Key = std::tuple<std::string, std::int32_t, std::int32_t>;  // clip, layer, frame

// The cache as the batch rule reads when every refill scores every entry:
// entries in key order, a batch of the 64 highest penalties that lives while
// its context does, locks, thresholds and the shown-track tie rule.
struct CacheModel {
  RefContext ctx;
  std::int32_t generation = 0;  // the cache's context generation, read back
  std::set<Key> entries;
  // Sorted highest first. The scores stay as they were at the refill, even if the context has
  // since changed in a way now() does not show.
  std::vector<std::pair<Key, std::int64_t>> batch;
  std::tuple<std::int32_t, std::int32_t, std::string, std::int32_t, bool> batch_ctx{INT32_MIN, INT32_MIN, "", 0, false};
  std::size_t capacity = 0;
  bool lock_a = false, lock_b = false;
  std::string lock_a_clip, lock_b_clip;
  std::int32_t lock_a_frame = 0, lock_b_frame = 0;
  std::pair<std::string, std::int32_t> track_a{"", 0}, track_b{"", 0};

  // What the life of a batch depends on. reverse, frame_count and the play order are left out, so
  // a change to those alone leaves a live batch in use with its old scores.
  auto now() const {
    return std::make_tuple(ctx.playhead, ctx.current_layer, ctx.current_clip, generation, ctx.loop_wrap);
  }
  // A lock holds the frame on any layer. Lock B also holds it under the clip its own clip is
  // aliased to; lock A has no such rule.
  bool locked(const Key& k) const {
    const auto& [clip, layer, frame] = k;
    if (lock_a && frame == lock_a_frame && clip == lock_a_clip) return true;
    if (lock_b && frame == lock_b_frame) {
      if (clip == lock_b_clip) return true;
      auto al = ctx.aliases.find(lock_b_clip);
      if (al != ctx.aliases.end() && clip == al->second) return true;
    }
    return false;
  }
  bool shown(const Key& k) const {
    const std::pair<std::string, std::int32_t> g{std::get<0>(k), std::get<1>(k)};
    return (!track_a.first.empty() && g == track_a) || (!track_b.first.empty() && g == track_b);
  }
  std::int64_t penalty(const Key& k) const { return RefPenaltyFor(std::get<0>(k), std::get<2>(k), std::get<1>(k), ctx); }
  // Keeps the 64 highest scores by insertion. Entries come in key order and both comparisons are
  // strict, so the earlier key stays ahead among equals: when a full batch ends at 50, another 50
  // is skipped, while a 51 replaces the last and moves up.
  void refill() {
    batch.clear();
    for (const Key& k : entries) {
      if (locked(k)) continue;
      const std::int64_t p = penalty(k);
      std::size_t pos;
      if (batch.size() < 64) {
        batch.emplace_back(k, p);
        pos = batch.size() - 1;
      } else if (p > batch.back().second) {
        batch.back() = {k, p};
        pos = batch.size() - 1;
      } else {
        continue;
      }
      for (; pos > 0 && batch[pos - 1].second < batch[pos].second; --pos) std::swap(batch[pos - 1], batch[pos]);
    }
    batch_ctx = now();
  }
  // threshold is the arrival's penalty, scored now, while p dates from the refill. A front entry
  // with a lower p stays and the arrival is refused. On equal scores the entry goes, unless it and
  // the arrival both belong to shown tracks. A negative threshold skips the comparison, and a
  // refusal leaves the entry in the batch.
  bool evict(std::int64_t threshold, bool shown_arrival) {
    if (entries.empty()) return false;
    if (batch_ctx != now()) batch.clear();
    bool refilled = false;
    if (batch.empty()) {
      refill();
      refilled = true;
    }
    for (;;) {
      // Entries locked or cleared since the refill fall out of the batch here. If that empties it,
      // one refill is tried; empty after a refill means that what is left is locked, and scanning
      // again would find the same.
      while (!batch.empty() && (locked(batch.front().first) || !entries.count(batch.front().first))) {
        batch.erase(batch.begin());
      }
      if (!batch.empty()) break;
      if (refilled) return false;
      refill();
      refilled = true;
    }
    const auto [key, p] = batch.front();
    if (threshold >= 0 && (p < threshold || (p == threshold && shown_arrival && shown(key)))) return false;
    batch.erase(batch.begin());
    entries.erase(key);
    return true;
  }
  void put(const Key& k) {
    if (entries.count(k)) return;
    // Scored once, before room is made. If evict refuses, the loop ends with the cache still full
    // and the arrival is not stored.
    const std::int64_t p = penalty(k);
    const bool s = shown(k);
    while (entries.size() + 1 > capacity && !entries.empty()) {
      if (!evict(p, s)) break;
    }
    if (entries.size() + 1 <= capacity || entries.empty()) entries.insert(k);
  }
};

// The visit runs under the cache's mutex, which is taken here. The fields are put in Key's order,
// so the result compares directly with the model's entries.
std::set<Key> CachedKeys(RAMCache& cache) {
  std::set<Key> keys;
  std::lock_guard<std::mutex> lock(cache.mutex());
  cache.visit_entries_locked([&](const FrameID& k, const SharedFrame&) { keys.emplace(k.path, k.layer, k.frame); });
  return keys;
}

}  // namespace

// Playback drives the cache with a playhead that moves before most arrivals;
// locks, aliases, clip drops and context changes the batch does not notice
// come in between. Every step the cache holds exactly the model's frames.
TEST(EvictionOrderTest, CacheEvictsWhatAFullRebuildWould) {
  const std::vector<std::string> clips = {"/a.mov", "/b.exr", "/c.mov"};
  constexpr std::uint64_t kBytes = 100;
  std::mt19937 rng(42);
  for (int scenario = 0; scenario < 40; ++scenario) {
    CacheModel m;
    // 24 to 83 frames, so a full cache fits into one batch of 64 in some scenarios and not in
    // others. Each frame has kBytes bytes, so the cache's byte limit and the model's frame count
    // agree.
    m.capacity = 24 + rng() % 60;
    RAMCache cache(m.capacity * kBytes, nullptr);
    RefContext& c = m.ctx;
    c.current_clip = clips[0];
    c.frame_count = Pick(rng, {0, 50, 120, 400, 20000});
    c.order.playing = rng() % 3 != 0;
    c.order.end_mode = std::int32_t(rng() % 3);
    c.order.keep_behind = Pick(rng, {0, 6, 24});
    c.order.in_frame = rng() % 2 ? -1 : 5;
    c.order.out_frame = rng() % 2 ? -1 : 90;
    c.order.b_shift = Pick(rng, {0, 4});
    c.loop_wrap = c.order.playing && c.order.end_mode == 1;
    for (const std::string& clip : clips) {
      if (rng() % 2) c.screen.insert(clip);
    }
    cache.set_screen_clips(c.screen, 1);
    ClipRingMap rings;
    rings[clips[1]] = ClipRing{std::int32_t(rng() % 50), Pick(rng, {0, 60, 300})};
    const ClipRing order_ring{std::int32_t(rng() % 50), Pick(rng, {0, 80})};
    c.order_clip = rng() % 2 ? clips[2] : "";
    cache.set_clip_rings_kept(rings, 1, c.order_clip, order_ring);
    c.rings = rings;
    // The cache takes the order clip's ring as a separate argument. The model scores from a single
    // map, so the ring is merged in here.
    if (!c.order_clip.empty()) c.rings[c.order_clip] = order_ring;
    auto push_context = [&] {
      RAMCache::PlaybackContext p;
      p.playhead = c.playhead;
      p.reverse = c.reverse;
      p.loop_wrap = c.loop_wrap;
      p.play_order = c.order;
      p.frame_count = c.frame_count;
      p.current_layer = c.current_layer;
      p.current_clip = c.current_clip;
      cache.set_playback_context(p);
      // Read back and not predicted: the model only needs to know whether the value has changed
      // since its batch was filled.
      m.generation = cache.context_generation();
    };
    push_context();
    const std::int32_t span = c.frame_count > 0 ? c.frame_count : 200;
    // Half the runs play; in the others the playhead rests, so one batch
    // serves many arrivals and what happens between them matters.
    const unsigned moves = scenario % 2 ? 70 : 6;
    for (int step = 0; step < 1500; ++step) {
      // One draw picks the event. With moves at 70 the quiet branch is never reached; with 6 it
      // takes 64 draws in a hundred.
      const unsigned op = rng() % 100;
      if (op < moves) {
        c.playhead += c.order.reverse ? -1 : 1;
        if (rng() % 40 == 0) c.playhead = std::int32_t(rng() % std::uint32_t(span));
        push_context();
      } else if (op < 70) {
        // No change: the next arrival files under the same batch.
      } else if (op < 74) {
        // Changes the scores without a new generation: a live batch keeps its own.
        if (rng() % 2) {
          c.reverse = !c.reverse;
          c.order.reverse = c.order.playing ? c.reverse : false;
        } else {
          c.frame_count = Pick(rng, {0, 50, 120, 400});
        }
        push_context();
      } else if (op < 77) {
        // A lock on a cached frame, often one the batch holds near its front.
        std::string clip = clips[rng() % clips.size()];
        std::int32_t frame = c.playhead + std::int32_t(rng() % 20) - 10;
        if (!m.entries.empty() && rng() % 2) {
          const Key& k = *std::next(m.entries.begin(), std::ptrdiff_t(rng() % m.entries.size()));
          clip = std::get<0>(k);
          frame = std::get<2>(k);
        }
        if (rng() % 2) {
          m.lock_a = rng() % 3 != 0;
          m.lock_a_clip = clip;
          m.lock_a_frame = frame;
          cache.set_lock_a(m.lock_a, clip, frame);
        } else {
          m.lock_b = rng() % 3 != 0;
          m.lock_b_clip = clip;
          m.lock_b_frame = frame;
          cache.set_lock_b(m.lock_b, clip, frame);
        }
      } else if (op < 80) {
        const std::string& clip = clips[rng() % 2 ? 0 : rng() % clips.size()];
        cache.clear_clip(clip);
        for (auto it = m.entries.begin(); it != m.entries.end();) {
          it = std::get<0>(*it) == clip ? m.entries.erase(it) : std::next(it);
        }
        // The alias that starts at the cleared clip goes with it; one that leads to the clip
        // stays.
        c.aliases.erase(clip);
        m.generation = cache.context_generation();
      } else if (op < 81) {
        const std::string& from = clips[rng() % clips.size()];
        const std::string& to = clips[rng() % clips.size()];
        if (from != to && rng() % 2) {
          cache.set_alias(from, to);
          c.aliases[from] = to;
        } else {
          cache.remove_alias(from);
          c.aliases.erase(from);
        }
        m.generation = cache.context_generation();
      } else if (op < 83) {
        // One draw in four passes an empty name, which shown() takes as no track. Track B also
        // feeds the scores through b_clip and b_layer, while track A bears only on the tie rule in
        // evict.
        const std::string clip = rng() % 4 ? clips[rng() % clips.size()] : "";
        const std::int32_t layer = std::int32_t(rng() % 2);
        if (rng() % 2) {
          cache.set_track_a(clip, layer, c.playhead, span);
          m.track_a = {clip, layer};
        } else {
          cache.update_track_b(clip, layer, c.playhead, span);
          m.track_b = {clip, layer};
          c.b_clip = clip;
          c.b_layer = layer;
        }
        m.generation = cache.context_generation();
      }
      // An arrival: mostly just ahead of the playhead, some anywhere.
      const std::string& clip = rng() % 4 ? clips[0] : clips[1 + rng() % 2];
      const std::int32_t layer = rng() % 8 == 0 ? 1 : 0;
      // Other clips come back to a few frames, so dropped keys arrive again.
      const std::int32_t frame = clip != clips[0] ? std::int32_t(rng() % 12)
                                 : rng() % 3     ? c.playhead + std::int32_t(rng() % 30) - 5
                                                 : std::int32_t(rng() % std::uint32_t(span));
      SharedFrame f = MakeFrame();
      f->id = FrameID(clip, frame, layer);
      f->byte_count = kBytes;
      f->state = 2;
      cache.put(f->id, f);
      m.put(Key{clip, layer, frame});
      // Compared after each arrival, so a failure names the step at which cache and model first
      // part.
      ASSERT_EQ(CachedKeys(cache), m.entries) << "scenario " << scenario << " step " << step << ": " << Describe(c);
    }
  }
}

// Playback as the cache sees it: each step the playhead moves one frame, a
// walk begins, its first frame goes and the next frame ahead arrives. The
// first frame of a fresh walk (found without seeding every piece) and the
// one after it are the reference's two highest, for each way of playing,
// with a lock on the frame that would go first and with a clip read through
// an alias, where the walk must fall back on its seeded pieces.
TEST(EvictionOrderTest, PlaybackStepsTakeTheReferencesHighestFrames) {
  struct Row {
    const char* name;
    bool playing;
    std::int32_t end_mode;
    bool reverse;
    std::int32_t frame_count;
    std::int32_t keep_behind;
    bool lock_first;
    bool alias;
    bool second_clip;
  };
  const Row rows[] = {
      {"loop forward", true, 1, false, 400, 24, false, false, false},
      {"loop backward", true, 1, true, 400, 24, false, false, false},
      {"ping-pong forward", true, 2, false, 300, 6, false, false, false},
      {"ping-pong backward", true, 2, true, 300, 6, false, false, false},
      {"stop at the end", true, 0, false, 250, 0, false, false, false},
      {"paused, circular", false, 1, false, 400, 0, false, false, false},
      {"no frame count", true, 1, false, 0, 24, false, false, false},
      {"long clip, shared penalties", true, 1, false, 60000, 24, false, false, false},
      {"first frame locked", true, 1, false, 400, 24, true, false, false},
      {"read through an alias", true, 1, false, 400, 24, false, true, false},
      {"a second clip on screen", true, 1, false, 400, 24, false, false, true},
  };
  constexpr std::int32_t kHeld = 120;
  for (const Row& row : rows) {
    RefContext ref;
    ref.current_clip = "/a.mov";
    ref.frame_count = row.frame_count;
    ref.order.playing = row.playing;
    ref.order.end_mode = row.end_mode;
    ref.order.reverse = row.reverse;
    ref.reverse = row.reverse;
    ref.order.keep_behind = row.keep_behind;
    ref.loop_wrap = row.end_mode == 1;
    ref.screen = {"/a.mov", "/b.exr"};
    if (row.alias) ref.aliases["/a.mov"] = "/b.exr";
    // Without a frame count the scoring does not wrap, so the test's own wrap gets a range that
    // 300 steps from frame 30 cannot leave.
    const std::int32_t span = row.frame_count > 0 ? row.frame_count : 100000;
    const int step = row.reverse ? -1 : 1;
    ref.playhead = row.reverse ? span - 1 - 30 : 30;
    EvictionOrder order;
    std::set<Key> held;
    auto file = [&](const std::string& clip, std::int32_t f) {
      if (held.emplace(clip, 0, f).second) order.add(FrameID(clip, f));
    };
    auto wrap = [&](std::int64_t f) { return std::int32_t(((f % span) + span) % span); };
    // Held from keep-behind behind the playhead to as far ahead as there is room.
    for (std::int32_t i = 0; i < kHeld; ++i) file("/a.mov", wrap(ref.playhead + step * (i - row.keep_behind)));
    if (row.second_clip || row.alias) {
      // Frames 0 to 273 in steps of 7. As a plain second clip they have no ring and score 25000
      // each, so frame order decides. Through the alias they are scored as /a.mov too and fall in
      // among its frames.
      for (std::int32_t f = 0; f < 40; ++f) file("/b.exr", f * 7);
    }
    for (int n = 0; n < 300; ++n) {
      // In the first row frames 6 to 125 are held and the playhead moves to 31. Frame 6 is now 25
      // behind, outside the 24 kept, and scores 400 - 25 = 375; frame 125 is next with 94. Frame
      // 126 arrives at the end of the step.
      ref.playhead = wrap(ref.playhead + step);
      LockedFrames locks;
      std::vector<Ranked> want;
      for (const auto& [clip, layer, frame] : held) want.push_back({RefPenaltyFor(clip, frame, layer, ref), clip, layer, frame});
      std::sort(want.begin(), want.end(), [](const Ranked& l, const Ranked& r) {
        return std::tie(r.penalty, l.clip, l.layer, l.frame) < std::tie(l.penalty, r.clip, r.layer, r.frame);
      });
      // The lock goes on the frame the reference ranks first, so the walk has to pass over it and
      // start with the second.
      if (row.lock_first) {
        locks.a = true;
        locks.a_clip = want.front().clip;
        locks.a_frame = want.front().frame;
        want.erase(want.begin());
      }
      ASSERT_GE(want.size(), 2u);
      order.begin_walk(ToContext(ref), ref.aliases, locks);
      OrderedFrame o;
      ASSERT_TRUE(order.peek(o)) << row.name << " step " << n;
      ASSERT_EQ((Ranked{o.penalty, std::string(o.path), o.layer, o.frame}), want[0]) << row.name << " step " << n;
      order.take();
      // Every fifth step the frame stays filed (a frame the cache could not
      // drop): the walk goes on without it.
      const bool keep = n % 5 == 4;
      if (!keep) {
        order.remove(FrameID(want[0].clip, want[0].frame, want[0].layer));
        held.erase({want[0].clip, want[0].layer, want[0].frame});
      }
      ASSERT_TRUE(order.peek(o)) << row.name << " step " << n;
      ASSERT_EQ((Ranked{o.penalty, std::string(o.path), o.layer, o.frame}), want[1]) << row.name << " step " << n;
      // The walk ends before the arrival is filed; the next step begins a new one with the
      // playhead moved on.
      order.end_walk();
      file("/a.mov", wrap(ref.playhead + step * (kHeld - 1 - row.keep_behind)));
    }
  }
}
