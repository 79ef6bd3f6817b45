// The ring's outward pre-upload search, the yield estimate of the RAM fill
// and giving entries back, without a GL context (the entries hold no
// textures).
#include "render/vram_ring_neighbours.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "render/vram_ring.h"

namespace {

std::vector<int> Sequence(int playhead, int n, int reach, int calls, std::set<int> held = {}) {
  NeighbourSearch s;
  std::vector<int> got;
  for (int i = 0; i < calls; ++i) {
    const int f = NextNeighbourFrame(
        s, "clip", playhead, n, reach, [&](int x) { return held.count(x) != 0; }, [](int) { return true; });
    if (f < 0) break;
    got.push_back(f);
    held.insert(f);  // uploaded: the ring holds it now
  }
  return got;
}

TEST(VRamRingNeighbours, SearchesOutwardPlusSideFirst) {
  EXPECT_EQ(Sequence(10, 100, 51, 4), (std::vector<int>{11, 9, 12, 8}));
  EXPECT_EQ(Sequence(0, 100, 51, 2), (std::vector<int>{1, 99}));
  // Held frames are skipped without being offered.
  EXPECT_EQ(Sequence(10, 100, 51, 3, {11, 12}), (std::vector<int>{9, 8, 13}));
  // A 5-frame clip reaches distance 3 at most: every other frame once.
  EXPECT_EQ(Sequence(2, 5, 5 / 2 + 1, 10), (std::vector<int>{3, 1, 4, 0}));
  // Neighbours only: distance 4 at most.
  EXPECT_EQ(Sequence(50, 100, 4, 20).size(), 8u);
  EXPECT_EQ(Sequence(0, 1, 1, 3), std::vector<int>{});
}

TEST(VRamRingNeighbours, OnlyCachedFramesAreCandidatesAndTheDistanceIsKept) {
  NeighbourSearch s;
  int asked = 0;
  std::set<int> cached = {14};
  auto held = [](int) { return false; };
  auto candidate = [&](int f) {
    ++asked;
    return cached.count(f) != 0;
  };
  EXPECT_EQ(NextNeighbourFrame(s, "c", 10, 100, 51, held, candidate), 14);
  EXPECT_EQ(s.distance, 4);
  EXPECT_EQ(asked, 7);  // 11, 9, 12, 8, 13, 7, 14
  // Nothing more within 32 distances: the search stops there and resumes later.
  cached.clear();
  asked = 0;
  EXPECT_EQ(NextNeighbourFrame(s, "c", 10, 100, 51, held, candidate), -1);
  EXPECT_EQ(s.distance, 4 + 32);
  // A new playhead starts again at distance 1.
  cached = {21};
  EXPECT_EQ(NextNeighbourFrame(s, "c", 20, 100, 51, held, candidate), 21);
  EXPECT_EQ(s.distance, 1);
}

TEST(VRamRingNeighbours, YieldEstimate) {
  const std::uint64_t limit85 = 9126805760ull;  // 85 % of 10 GiB
  const std::uint64_t frame = 100000000ull;
  YieldEstimate e = EstimateRingYield(limit85, 8000000000ull, 500000000ull, frame);
  EXPECT_TRUE(e.active);
  EXPECT_TRUE(e.hold);
  EXPECT_EQ(e.uploads_left, 0);
  EXPECT_EQ(e.give_back, 7);
  e = EstimateRingYield(limit85, 5000000000ull, 0, frame);
  EXPECT_FALSE(e.active);
  EXPECT_EQ(e.uploads_left, 33);
  EXPECT_EQ(e.give_back, 0);
  // Active with nothing missing: no entries are given back.
  e = EstimateRingYield(limit85, 8500000000ull, 0, frame);
  EXPECT_TRUE(e.active);
  EXPECT_EQ(e.give_back, 0);
  // The frame size unknown.
  e = EstimateRingYield(1000, 500, 0, 0);
  EXPECT_FALSE(e.active);
  EXPECT_EQ(e.uploads_left, 9);
  EXPECT_FALSE(e.size_known);
  e = EstimateRingYield(1000, 900, 200, 0);
  EXPECT_TRUE(e.active);
  EXPECT_EQ(e.give_back, 8);
}

TEST(VRamRingNeighbours, GivesParkedEntriesBackFirstThenFarOnes) {
  g_vram_ring_a.clear();
  g_vram_rings_parked.clear();
  g_vram_ring_bytes_used = 0;
  auto entry = [](std::uint64_t bytes) {
    VRamRingEntry e;
    e.bytes = bytes;
    g_vram_ring_bytes_used += bytes;
    return e;
  };
  VRamClipRing old_ring, new_ring;
  old_ring.parked_at = 1.0;
  new_ring.parked_at = 2.0;
  old_ring.entries[3] = entry(10);
  old_ring.bytes = 10;
  new_ring.entries[4] = entry(10);
  new_ring.entries[5] = entry(10);
  new_ring.bytes = 20;
  g_vram_rings_parked["old"] = old_ring;
  g_vram_rings_parked["new"] = new_ring;
  for (int f : {0, 3, 4, 5, 90, 97}) g_vram_ring_a[f] = entry(100);
  ASSERT_EQ(g_vram_ring_bytes_used, 630u);

  // Two: the old parked ring goes whole, then one of the newer one.
  EXPECT_EQ(GiveVRamRingBackToFill(0, 100, 2), 2);
  EXPECT_EQ(g_vram_rings_parked.count("old"), 0u);
  EXPECT_EQ(g_vram_rings_parked["new"].entries.size(), 1u);
  EXPECT_EQ(g_vram_rings_parked["new"].bytes, 10u);
  // Then the rest of the parked entries and the active ring's farthest
  // beyond 4 frames (90 is 10 away round the loop, 97 is 3 away).
  EXPECT_EQ(GiveVRamRingBackToFill(0, 100, 5), 3);
  EXPECT_TRUE(g_vram_rings_parked.empty());
  std::set<int> left;
  for (const auto& [f, e] : g_vram_ring_a) left.insert(f);
  EXPECT_EQ(left, (std::set<int>{0, 3, 4, 97}));
  EXPECT_EQ(g_vram_ring_bytes_used, 400u);
  g_vram_ring_a.clear();
  g_vram_ring_bytes_used = 0;
}

}  // namespace
