// What the preload of track B's neighbour versions picks within its budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/compare/track_b_preload.h"

namespace {

TEST(TrackBNeighbourPreload, PlanKeepsWithinATenthOfTheBudget) {
  const std::uint64_t MB = 1 << 20;
  BPreloadInputs base;
  base.ab_mode = true;
  base.enabled = true;
  base.frames_b = 10;
  base.used_bytes = 100 * MB;
  base.max_bytes = 1000 * MB;
  base.frame_bytes = 30 * MB;
  base.candidates = {{}, {}};
  const auto with = [&](auto change) {
    BPreloadInputs in = base;
    change(in);
    return PlanTrackBNeighbourPreload(in);
  };
  using Picks = std::vector<std::size_t>;
  EXPECT_EQ(with([](BPreloadInputs&) {}), (Picks{0, 1})) << "next, then previous";
  EXPECT_EQ(with([](BPreloadInputs& in) { in.enabled = false; }), Picks{});
  EXPECT_EQ(with([](BPreloadInputs& in) { in.ab_mode = false; }), Picks{});
  EXPECT_EQ(with([](BPreloadInputs& in) { in.movie_b = true; }), Picks{}) << "movies have their own reader";
  EXPECT_EQ(with([](BPreloadInputs& in) { in.frames_b = 0; }), Picks{});
  EXPECT_EQ(with([&](BPreloadInputs& in) { in.used_bytes = 920 * MB; }), Picks{}) << "92 % of the budget";
  EXPECT_EQ(with([&](BPreloadInputs& in) { in.used_bytes = 919 * MB; }), (Picks{0, 1}));
  EXPECT_EQ(with([](BPreloadInputs& in) { in.frame_bytes = 0; }), Picks{}) << "B's own frame not in RAM yet";
  // 100 MB is the tenth: 50 held + 30 fits once, not twice.
  EXPECT_EQ(with([&](BPreloadInputs& in) { in.held_bytes = 50 * MB; }), (Picks{0}));
  EXPECT_EQ(with([&](BPreloadInputs& in) { in.held_bytes = 71 * MB; }), Picks{});
  // An asked-for one counts against the tenth without being asked again.
  EXPECT_EQ(with([&](BPreloadInputs& in) {
              in.held_bytes = 40 * MB;
              in.candidates[0].requested = true;
            }),
            (Picks{1}));
  EXPECT_EQ(with([&](BPreloadInputs& in) {
              in.held_bytes = 50 * MB;
              in.candidates[0].requested = true;
            }),
            Picks{});
  // A refused one is skipped; the next still comes.
  EXPECT_EQ(with([](BPreloadInputs& in) { in.candidates[0].refused = true; }), (Picks{1}));
}

}  // namespace
