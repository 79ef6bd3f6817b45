#include "media/eviction_order.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Frames where a plan's penalty may stop being monotone: every piece between
// two cuts is scored by one branch of the penalty, which is monotone in the
// frame. A few extra cuts cost nothing but a piece.
void AddCuts(const PenaltyPlan& p, const FrameSet& frames, std::int64_t fmin, std::int64_t fmax,
             std::vector<std::int64_t>& cuts) {
  // Only cuts inside (fmin, fmax] start a piece; most of a plan's lie
  // outside the held frames.
  auto cut = [&](std::int64_t f) {
    if (f > fmin && f <= fmax) cuts.push_back(f);
    if (f + 1 > fmin && f + 1 <= fmax) cuts.push_back(f + 1);
  };
  switch (p.kind) {
    case PenaltyPlan::Kind::kConstant:
      return;
    case PenaltyPlan::Kind::kLinear:
      cut(p.centre);
      return;
    case PenaltyPlan::Kind::kCircular: {
      const std::int64_t m = p.period;
      const std::int64_t offsets[] = {0, m / 2, m - m / 2, 9999, m - 9999};
      auto period = [&](std::int64_t k) {
        const std::int64_t start = p.centre + k * m;
        for (std::int64_t o : offsets) {
          if (o >= 0 && o < m) cut(start + o);
        }
        // Periods without frames are skipped below: close this one, so the
        // stretch up to the next held period is a piece without frames.
        cut(start + m);
      };
      const std::int64_t kmin = FloorDiv(fmin - p.centre, m);
      const std::int64_t kmax = FloorDiv(fmax - p.centre, m);
      if (kmax - kmin <= 8) {
        for (std::int64_t k = kmin; k <= kmax; ++k) period(k);
        return;
      }
      // Frames far outside the clip: only the periods that hold frames.
      for (std::int64_t k = kmin; k <= kmax;) {
        period(k);
        const std::int64_t next = frames.next_from(p.centre + (k + 1) * m);
        if (next == FrameSet::kNone) break;
        k = FloorDiv(next - p.centre, m);
      }
      return;
    }
    case PenaltyPlan::Kind::kPlayOrder: {
      cut(p.lo - 1);
      cut(p.hi);
      // The turns at 0, +-kb and +-(period - kb) from the centre.
      const std::int64_t period = p.hi - p.lo + 1;
      cut(p.centre);
      for (std::int64_t t : {p.kb, period - p.kb}) {
        cut(p.centre + t);
        cut(p.centre - t);
      }
      return;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------

bool FrameSet::insert(std::int32_t f) {
  std::uint64_t& bits = blocks_[std::int64_t(f) >> 6];
  const std::uint64_t bit = 1ull << (std::int64_t(f) & 63);
  if (bits & bit) return false;
  bits |= bit;
  ++count_;
  return true;
}

bool FrameSet::erase(std::int32_t f) {
  auto it = blocks_.find(std::int64_t(f) >> 6);
  if (it == blocks_.end()) return false;
  const std::uint64_t bit = 1ull << (std::int64_t(f) & 63);
  if (!(it->second & bit)) return false;
  it->second &= ~bit;
  if (it->second == 0) blocks_.erase(it);
  --count_;
  return true;
}

bool FrameSet::contains(std::int32_t f) const {
  auto it = blocks_.find(std::int64_t(f) >> 6);
  return it != blocks_.end() && (it->second >> (std::int64_t(f) & 63) & 1);
}

std::int64_t FrameSet::first() const {
  if (blocks_.empty()) return kNone;
  const auto& [blk, bits] = *blocks_.begin();
  return blk * 64 + std::countr_zero(bits);
}

std::int64_t FrameSet::last() const {
  if (blocks_.empty()) return kNone;
  const auto& [blk, bits] = *blocks_.rbegin();
  return blk * 64 + 63 - std::countl_zero(bits);
}

std::int64_t FrameSet::next_from(std::int64_t x) const {
  const std::int64_t blk = x >> 6;
  auto it = blocks_.lower_bound(blk);
  if (it == blocks_.end()) return kNone;
  if (it->first == blk) {
    const std::uint64_t mask = it->second & (~0ull << (x & 63));
    if (mask) return blk * 64 + std::countr_zero(mask);
    if (++it == blocks_.end()) return kNone;
  }
  return it->first * 64 + std::countr_zero(it->second);
}

std::int64_t FrameSet::prev_from(std::int64_t y) const {
  const std::int64_t blk = y >> 6;
  auto it = blocks_.upper_bound(blk);
  if (it == blocks_.begin()) return kNone;
  --it;
  if (it->first == blk) {
    const std::uint64_t mask = it->second & ((2ull << (y & 63)) - 1);
    if (mask) return blk * 64 + 63 - std::countl_zero(mask);
    if (it == blocks_.begin()) return kNone;
    --it;
  }
  return it->first * 64 + 63 - std::countl_zero(it->second);
}

bool LockedFrames::holds(std::string_view path, std::int32_t frame) const {
  if (a && frame == a_frame && path == a_clip) return true;
  if (b && frame == b_frame && (path == b_clip || (!b_alias.empty() && path == b_alias))) return true;
  return false;
}

// ---------------------------------------------------------------------------

void EvictionOrder::add(const FrameID& key) {
  auto it = groups_.find(std::pair<std::string_view, std::int32_t>(key.path, key.layer));
  if (it == groups_.end()) it = groups_.try_emplace({key.path, key.layer}).first;
  if (it->second.frames.insert(key.frame)) ++size_;
  if (walking_) late_.emplace_back(&it->second, key.frame);
}

void EvictionOrder::remove(const FrameID& key) {
  auto it = groups_.find(std::pair<std::string_view, std::int32_t>(key.path, key.layer));
  if (it == groups_.end()) return;
  if (it->second.frames.erase(key.frame)) --size_;
  // A walk holds on to its groups; empty ones go when the next walk begins.
  if (it->second.frames.empty() && !walking_) groups_.erase(it);
}

void EvictionOrder::clear() {
  end_walk();
  groups_.clear();
  size_ = 0;
}

void EvictionOrder::end_walk() {
  walking_ = false;
  seeded_ = false;
  first_ready_ = false;
  heap_.clear();
  late_.clear();
}

bool EvictionOrder::After(const Node& l, const Node& r) {
  if (l.penalty != r.penalty) return l.penalty < r.penalty;
  if (l.group != r.group) return l.group > r.group;
  if (l.frame != r.frame) return l.frame > r.frame;
  return l.exact && !r.exact;
}

std::int32_t EvictionOrder::score(std::uint32_t group, std::int64_t f) const {
  const WalkGroup& g = walk_groups_[group];
  std::int32_t best = PlanPenalty(plans_[g.first_plan], f);
  for (std::uint32_t i = g.first_plan + 1; i < g.end_plan; ++i) best = std::min(best, PlanPenalty(plans_[i], f));
  return best;
}

void EvictionOrder::begin_walk(const PenaltyContext& ctx, const std::map<std::string, std::string>& aliases,
                               const LockedFrames& locked) {
  walking_ = true;
  seeded_ = false;
  first_ready_ = false;
  late_.clear();
  taken_ = 0;
  locked_ = locked;
  plans_.clear();
  walk_groups_.clear();
  pieces_.clear();
  heap_.clear();
  for (auto it = groups_.begin(); it != groups_.end();) {
    if (it->second.frames.empty()) {
      it = groups_.erase(it);
      continue;
    }
    const std::string& path = it->first.first;
    const std::int32_t layer = it->first.second;
    WalkGroup wg;
    wg.group = it;
    wg.first_plan = std::uint32_t(plans_.size());
    plans_.push_back(PenaltyPlanFor(path, layer, ctx));
    // A frame that another clip key reads through an alias keeps the value
    // it has for that key when it is higher.
    for (const auto& [from, to] : aliases) {
      if (to == path) plans_.push_back(PenaltyPlanFor(from, layer, ctx));
    }
    wg.end_plan = std::uint32_t(plans_.size());
    walk_groups_.push_back(wg);
    ++it;
  }
}

// The pieces are seeded only when a walk goes past its first frame: on a
// playhead step the cache mostly takes one frame and begins anew.
void EvictionOrder::seed() {
  seeded_ = true;
  building_ = true;
  for (std::uint32_t rank = 0; rank < walk_groups_.size(); ++rank) {
    const FrameSet& frames = walk_groups_[rank].group->second.frames;
    if (!frames.empty()) add_pieces(rank, frames.first(), frames.last());
  }
  building_ = false;
  std::make_heap(heap_.begin(), heap_.end(), After);
}

void EvictionOrder::make_cuts(std::uint32_t group, std::int64_t fmin, std::int64_t fmax) {
  const WalkGroup& g = walk_groups_[group];
  const FrameSet& frames = g.group->second.frames;
  cuts_.clear();
  for (std::uint32_t i = g.first_plan; i < g.end_plan; ++i) AddCuts(plans_[i], frames, fmin, fmax, cuts_);
  std::sort(cuts_.begin(), cuts_.end());
  cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
}

// The monotone pieces of a one-plan group between the cuts:
// visit(a, b, rising, bound), bound the highest score of the piece.
template <class Visit>
void EvictionOrder::one_plan_pieces(const PenaltyPlan& plan, std::int64_t fmin, std::int64_t fmax, Visit visit) const {
  auto c = cuts_.begin();
  std::int64_t a = fmin;
  for (;;) {
    std::int64_t b = c == cuts_.end() ? fmax : *c - 1;
    const std::int32_t pa = PlanPenalty(plan, a);
    std::int32_t pb = pa;
    if (a != b) {
      pb = PlanPenalty(plan, b);
    } else if (b < fmax) {
      // A frame on its own between two cuts (a turn of the plan) joins the
      // next piece when that stays monotone: fewer pieces to look at.
      ++c;
      const std::int64_t b2 = c == cuts_.end() ? fmax : *c - 1;
      const std::int32_t na = PlanPenalty(plan, b + 1), nb = b2 == b + 1 ? na : PlanPenalty(plan, b2);
      if ((na <= nb && pa <= na) || (na >= nb && pa >= na)) {
        b = b2;
        pb = nb;
      } else {
        --c;
      }
    }
    visit(a, b, pa < pb, pa < pb ? pb : pa);
    if (b >= fmax) break;
    a = b + 1;
    ++c;
  }
}

std::int64_t EvictionOrder::plateau_start(std::uint32_t group, std::int64_t a, std::int64_t top,
                                          std::int32_t v) const {
  // Scores do not fall from a to top and top scores v: the first frame that
  // scores v. Plateaus are mostly short, so step down from the top first.
  std::int64_t lo = a, hi = top, step = 1;
  while (hi > a) {
    const std::int64_t probe = std::max(a, hi - step);
    if (score(group, probe) < v) {
      lo = probe + 1;
      break;
    }
    hi = probe;
    step *= 2;
  }
  if (hi == a) return a;
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (score(group, mid) >= v) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// The walk's first frame without seeding: the best frame of every piece,
// pieces whose bound cannot win skipped. False when the heap must decide
// (a group read through an alias, a first frame that is locked or late).
bool EvictionOrder::find_first(Node& best) {
  bool found = false;
  for (std::uint32_t rank = 0; rank < walk_groups_.size(); ++rank) {
    const WalkGroup& g = walk_groups_[rank];
    if (g.end_plan - g.first_plan != 1) return false;
    const FrameSet& frames = g.group->second.frames;
    if (frames.empty()) continue;
    const PenaltyPlan& plan = plans_[g.first_plan];
    const std::int64_t fmin = frames.first(), fmax = frames.last();
    make_cuts(rank, fmin, fmax);
    one_plan_pieces(plan, fmin, fmax, [&](std::int64_t a, std::int64_t b, bool rising, std::int32_t bound) {
      if (found && (bound < best.penalty ||
                    (bound == best.penalty && (rank > best.group || (rank == best.group && a >= best.frame))))) {
        return;
      }
      Node n;
      n.group = rank;
      n.exact = true;
      if (!rising) {
        n.frame = frames.next_from(a);
        if (n.frame == FrameSet::kNone || n.frame > b) return;
        n.penalty = PlanPenalty(plan, n.frame);
      } else {
        const std::int64_t top = frames.prev_from(b);
        if (top == FrameSet::kNone || top < a) return;
        n.penalty = PlanPenalty(plan, top);
        n.frame = frames.next_from(plateau_start(rank, a, top, n.penalty));
      }
      if (!found || After(best, n)) {
        best = n;
        found = true;
      }
    });
  }
  if (!found) return false;
  const WalkGroup& g = walk_groups_[best.group];
  const std::pair<const Group*, std::int32_t> id(&g.group->second, std::int32_t(best.frame));
  if (std::find(late_.begin(), late_.end(), id) != late_.end()) return false;
  return !locked_.holds(g.group->first.first, std::int32_t(best.frame));
}

void EvictionOrder::add_pieces(std::uint32_t group, std::int64_t fmin, std::int64_t fmax) {
  const WalkGroup& g = walk_groups_[group];
  make_cuts(group, fmin, fmax);
  // `bound` is the piece's score at its high end when the caller has it.
  auto piece = [&](std::int64_t a, std::int64_t b, bool rising, std::optional<std::int32_t> bound) {
    // Built in place: a copy of a record just written on the stack stalls.
    Piece& p = pieces_.emplace_back();
    p.group = group;
    p.rising = rising;
    p.a = a;
    p.b = b;
    const std::uint32_t i = std::uint32_t(pieces_.size() - 1);
    if (!bound) {
      push_piece(i);
    } else if (rising) {
      pieces_[i].y = b;
      push_bound(i, *bound, a);
    } else {
      pieces_[i].x = a;
      push_bound(i, *bound, a);
    }
  };
  const std::uint32_t nplans = g.end_plan - g.first_plan;
  if (nplans == 1) {
    one_plan_pieces(plans_[g.first_plan], fmin, fmax,
                    [&](std::int64_t a, std::int64_t b, bool rising, std::int32_t bound) { piece(a, b, rising, bound); });
    return;
  }
  auto c = cuts_.begin();
  std::int64_t a = fmin;
  for (;;) {
    const std::int64_t b = c == cuts_.end() ? fmax : *c - 1;
    // The smallest of several monotone plans: the falling ones and the
    // rising ones each give a monotone least; the two cross at most once.
    rising_.assign(nplans, 0);
    bool any_rising = false, any_falling = false;
    for (std::uint32_t i = 0; i < nplans; ++i) {
      const PenaltyPlan& p = plans_[g.first_plan + i];
      rising_[i] = PlanPenalty(p, a) < PlanPenalty(p, b);
      (rising_[i] ? any_rising : any_falling) = true;
    }
    auto least = [&](bool rising, std::int64_t f) {
      std::int32_t best = std::numeric_limits<std::int32_t>::max();
      for (std::uint32_t i = 0; i < nplans; ++i) {
        if (bool(rising_[i]) == rising) best = std::min(best, PlanPenalty(plans_[g.first_plan + i], f));
      }
      return best;
    };
    if (!any_rising || (any_falling && least(false, a) <= least(true, a))) {
      piece(a, b, false, std::nullopt);
    } else if (!any_falling || least(false, b) > least(true, b)) {
      piece(a, b, true, std::nullopt);
    } else {
      std::int64_t lo = a + 1, hi = b;
      while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (least(false, mid) <= least(true, mid)) {
          hi = mid;
        } else {
          lo = mid + 1;
        }
      }
      piece(a, lo - 1, true, std::nullopt);
      piece(lo, b, false, std::nullopt);
    }
    if (b >= fmax) break;
    a = b + 1;
    ++c;
  }
}

void EvictionOrder::push_bound(std::uint32_t piece, std::int32_t penalty, std::int64_t frame) {
  heap_.push_back(Node{penalty, pieces_[piece].group, frame, piece, false});
  // While a walk begins, the heap is made once at the end.
  if (!building_) std::push_heap(heap_.begin(), heap_.end(), After);
}

void EvictionOrder::push_piece(std::uint32_t i) {
  Piece& p = pieces_[i];
  if (p.rising) {
    p.y = p.b;
    // Every frame of the piece scores at most score(b); the bound's frame is
    // the piece's first, so equal scores elsewhere in the piece follow it.
    push_bound(i, score(p.group, p.b), p.a);
  } else {
    p.x = p.a;
    push_bound(i, score(p.group, p.a), p.a);
  }
}

bool EvictionOrder::resolve(Node& n) {
  Piece& p = pieces_[n.piece];
  const FrameSet& frames = walk_groups_[p.group].group->second.frames;
  if (!p.rising) {
    const std::int64_t f = frames.next_from(p.x);
    if (f == FrameSet::kNone || f > p.b) return false;
    n.penalty = score(p.group, f);
    n.frame = f;
    n.exact = true;
    return true;
  }
  if (p.in_plateau) {
    const std::int64_t f = frames.next_from(p.x);
    if (f != FrameSet::kNone && f <= p.plateau_end) {
      n.penalty = p.plateau_penalty;
      n.frame = f;
      n.exact = true;
      return true;
    }
    p.in_plateau = false;
    p.y = p.plateau_start - 1;
  }
  if (p.y < p.a) return false;
  const std::int64_t top = frames.prev_from(p.y);
  if (top == FrameSet::kNone || top < p.a) return false;
  // Frames with the same score go in frame order: find where the plateau
  // under the highest frame begins.
  const std::int32_t v = score(p.group, top);
  const std::int64_t lo = plateau_start(p.group, p.a, top, v);
  p.in_plateau = true;
  p.plateau_start = lo;
  p.plateau_end = top;
  p.plateau_penalty = v;
  p.x = lo;
  n.penalty = v;
  n.frame = frames.next_from(lo);
  n.exact = true;
  return true;
}

void EvictionOrder::advance_past(const Node& n) {
  Piece& p = pieces_[n.piece];
  if (!p.rising) {
    p.x = n.frame + 1;
    if (p.x <= p.b) push_bound(n.piece, score(p.group, p.x), p.x);
    return;
  }
  // Inside the plateau: the rest of it, then the frames below it.
  p.x = n.frame + 1;
  push_bound(n.piece, p.plateau_penalty, p.x);
}

bool EvictionOrder::peek(OrderedFrame& out) {
  if (!walking_) return false;
  if (!seeded_) {
    if (taken_ == 0 && (first_ready_ || (first_ready_ = find_first(first_)))) {
      const WalkGroup& g = walk_groups_[first_.group];
      out.path = g.group->first.first;
      out.layer = g.group->first.second;
      out.frame = std::int32_t(first_.frame);
      out.penalty = first_.penalty;
      return true;
    }
    seed();
  }
  while (!heap_.empty()) {
    const Node& top = heap_.front();
    if (top.exact) {
      const WalkGroup& g = walk_groups_[pieces_[top.piece].group];
      const std::string& path = g.group->first.first;
      const std::int32_t frame = std::int32_t(top.frame);
      const std::pair<const Group*, std::int32_t> id(&g.group->second, frame);
      const bool later = std::find(late_.begin(), late_.end(), id) != late_.end();
      if (!later && !locked_.holds(path, frame)) {
        out.path = path;
        out.layer = g.group->first.second;
        out.frame = frame;
        out.penalty = top.penalty;
        return true;
      }
    }
    Node n = top;
    std::pop_heap(heap_.begin(), heap_.end(), After);
    heap_.pop_back();
    if (n.exact) {
      advance_past(n);  // filed after the walk began, or locked: not a candidate
    } else if (resolve(n)) {
      heap_.push_back(n);
      std::push_heap(heap_.begin(), heap_.end(), After);
    }
  }
  return false;
}

void EvictionOrder::take() {
  if (!seeded_) {
    if (!first_ready_) return;
    // Left out of the pieces seeded later, as a frame filed during the walk.
    first_ready_ = false;
    late_.emplace_back(&walk_groups_[first_.group].group->second, std::int32_t(first_.frame));
    ++taken_;
    return;
  }
  if (heap_.empty() || !heap_.front().exact) return;
  const Node top = heap_.front();
  std::pop_heap(heap_.begin(), heap_.end(), After);
  heap_.pop_back();
  advance_past(top);
  ++taken_;
}
