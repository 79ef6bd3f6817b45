// The RAM cache's eviction order, kept incrementally: cached frames are
// indexed by clip key and layer, and under one context each group's penalty
// is a function of the frame number made of a few monotone pieces. A best-
// first merge over those pieces yields the frames in eviction order (highest
// penalty first; equal penalties in key order: clip key, layer, frame) and
// touches only the frames it yields, so a playhead move costs the same at a
// thousand frames as at a hundred thousand.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "media/eviction_penalty.h"

// A set of frame numbers as 64-frame bitmap blocks.
class FrameSet {
 public:
  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  bool insert(std::int32_t f);  // false when already there
  bool erase(std::int32_t f);   // false when absent
  bool contains(std::int32_t f) const;
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  std::int64_t first() const;                 // kNone when empty
  std::int64_t last() const;                  // kNone when empty
  std::int64_t next_from(std::int64_t x) const;  // smallest >= x, else kNone
  std::int64_t prev_from(std::int64_t y) const;  // largest <= y, else kNone

 private:
  std::map<std::int64_t, std::uint64_t> blocks_;
  std::size_t count_ = 0;
};

// Frames the order never yields: the frame locks (any layer).
struct LockedFrames {
  bool a = false;
  std::string a_clip;
  std::int32_t a_frame = 0;
  bool b = false;
  std::string b_clip;
  std::string b_alias;  // the alias target of b_clip, empty when none
  std::int32_t b_frame = 0;
  bool holds(std::string_view path, std::int32_t frame) const;
};

struct OrderedFrame {
  std::string_view path;  // valid until the next change of the index
  std::int32_t layer = 0;
  std::int32_t frame = 0;
  std::int32_t penalty = 0;
};

class EvictionOrder {
 public:
  // Index upkeep: every key in the cache's table is filed here once. A walk
  // leaves out the frames filed after it began.
  void add(const FrameID& key);
  void remove(const FrameID& key);
  void clear();
  std::size_t size() const { return size_; }

  // Begins a walk over the frames filed so far, scored under `ctx` (and
  // through every alias onto a clip, as that alias's clip, keeping the
  // smallest), leaving out `locked`. The walk keeps its scores even if the
  // context changes later.
  void begin_walk(const PenaltyContext& ctx, const std::map<std::string, std::string>& aliases,
                  const LockedFrames& locked);
  void end_walk();
  bool walking() const { return walking_; }
  // The next frame of the walk without taking it; false when none is left.
  bool peek(OrderedFrame& out);
  // Takes the frame peek gave.
  void take();
  std::size_t taken() const { return taken_; }
  // So many frames were filed during the walk that leaving them out costs
  // more than writing the walk out.
  bool crowded() const { return late_.size() >= 256; }

 private:
  struct GroupLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      const int c = std::string_view(a.first).compare(std::string_view(b.first));
      return c != 0 ? c < 0 : a.second < b.second;
    }
  };
  struct Group {
    FrameSet frames;
  };
  using Groups = std::map<std::pair<std::string, std::int32_t>, Group, GroupLess>;

  struct WalkGroup {
    Groups::iterator group;
    std::uint32_t first_plan = 0;
    std::uint32_t end_plan = 0;
  };
  // A monotone stretch [a, b] of one group's penalty.
  struct Piece {
    std::uint32_t group = 0;
    bool rising = false;  // penalty does not fall as the frame grows
    std::int64_t a = 0;
    std::int64_t b = 0;
    // Falling pieces: the next frame to look at is >= x.
    // Rising pieces: outside a plateau, frames <= y are left; inside one,
    // frames x..plateau_end all score plateau_penalty.
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool in_plateau = false;
    std::int64_t plateau_start = 0;
    std::int64_t plateau_end = 0;
    std::int32_t plateau_penalty = 0;
  };
  struct Node {
    std::int32_t penalty = 0;
    std::uint32_t group = 0;  // the group's rank in key order
    std::int64_t frame = 0;
    std::uint32_t piece = 0;
    bool exact = false;  // a cached frame, not a bound of the piece
  };
  static bool After(const Node& l, const Node& r);  // heap order: l goes after r

  std::int32_t score(std::uint32_t group, std::int64_t f) const;
  void seed();
  void make_cuts(std::uint32_t group, std::int64_t fmin, std::int64_t fmax);
  template <class Visit>
  void one_plan_pieces(const PenaltyPlan& plan, std::int64_t fmin, std::int64_t fmax, Visit visit) const;
  std::int64_t plateau_start(std::uint32_t group, std::int64_t a, std::int64_t top, std::int32_t v) const;
  bool find_first(Node& best);
  void add_pieces(std::uint32_t group, std::int64_t fmin, std::int64_t fmax);
  void push_piece(std::uint32_t piece);
  void push_bound(std::uint32_t piece, std::int32_t penalty, std::int64_t frame);
  bool resolve(Node& n);  // turns a bound into the piece's next frame
  void advance_past(const Node& n);

  Groups groups_;
  std::size_t size_ = 0;

  bool walking_ = false;
  bool building_ = false;
  bool seeded_ = false;
  bool first_ready_ = false;
  Node first_;
  std::vector<std::pair<const Group*, std::int32_t>> late_;  // filed during the walk
  std::size_t taken_ = 0;
  LockedFrames locked_;
  std::vector<PenaltyPlan> plans_;
  std::vector<WalkGroup> walk_groups_;
  std::vector<Piece> pieces_;
  std::vector<Node> heap_;
  std::vector<std::int64_t> cuts_;
  std::vector<std::uint8_t> rising_;
};
