/*
 * Checks which frames of a clip's previous scale leave the cache after a scale change. Frames of
 * the old scale stay usable until room is needed, and those the playhead reaches last go first.
 * The work has two steps, collecting the old frames and dropping them, and a decoder may store a
 * new frame in between. The last test covers the choice of the scale that a track keeps.
 */
#include <gtest/gtest.h>

#include "media/clip_scale.h"
#include "media/old_tier_frames.h"
#include "media/ram_cache.h"

namespace {

// The scale marks the tier a frame belongs to. At the default of 100 bytes a frame, the byte sums
// in the tests count frames directly.
SharedFrame Frame(const std::string& clip, int f, float scale, std::uint64_t bytes = 100) {
  SharedFrame fr = MakeFrame();
  fr->id = FrameID(clip, f, 0);
  fr->byte_count = bytes;
  fr->scale = scale;
  fr->pixels = std::make_shared<PixelBuffer>(bytes, std::uint8_t(f));
  fr->state = 2;
  return fr;
}

void Put(RAMCache& c, const SharedFrame& f) { c.put(f->id, f); }

std::vector<std::int32_t> Frames(const std::vector<OldTierFrame>& v) {
  std::vector<std::int32_t> out;
  for (const OldTierFrame& f : v) out.push_back(f.frame);
  return out;
}

// From playhead 10 in 100 frames, frame 9 is 99 steps ahead after the wrap, 60 is 50, 50 is 40 and
// 11 is one. In reverse, 11 is the farthest. A frame count of 0 gives no distances, so the input
// order is kept.
TEST(OldTierFrames, OrderIsFarthestAheadInPlayDirectionFirst) {
  const std::vector<OldTierFrame> frames = {{9, 0, 1}, {50, 0, 1}, {11, 0, 1}, {60, 0, 1}, {60, 1, 1}};
  EXPECT_EQ(Frames(OldTierFramesToDrop(frames, 10, 100, false)), (std::vector<std::int32_t>{9, 60, 60, 50, 11}));
  EXPECT_EQ(Frames(OldTierFramesToDrop(frames, 10, 100, true)), (std::vector<std::int32_t>{11, 50, 60, 60, 9}));
  EXPECT_EQ(Frames(OldTierFramesToDrop(frames, 10, 0, false)), (std::vector<std::int32_t>{9, 50, 11, 60, 60}));
  // Equal distances keep the order they were found in.
  const auto same = OldTierFramesToDrop(frames, 10, 100, false);
  EXPECT_EQ(same[1].layer, 0);
  EXPECT_EQ(same[2].layer, 1);
}

struct KeepCase {
  const char* name;
  std::uint64_t over;  // bytes above the ceiling
  bool reverse;
  std::vector<std::int32_t> dropped;
};

TEST(OldTierFrames, DropsOnlyAsMuchAsTheCacheIsOver) {
  const KeepCase cases[] = {
      {"under the ceiling", 0, false, {}},
      {"one frame over", 100, false, {9}},
      {"part of a frame over", 30, false, {9}},
      {"two frames over", 200, false, {9, 50}},
      {"reverse", 200, true, {11, 50}},
      {"more than all", 550, false, {9, 50, 11}},
  };
  for (const KeepCase& c : cases) {
    SCOPED_TRACE(c.name);
    RAMCache cache(1 << 20, nullptr);
    for (int f : {9, 50, 11}) Put(cache, Frame("C:/a.mov", f, 1.0f));
    for (int f : {12, 13}) Put(cache, Frame("C:/a.mov", f, 0.5f));  // the new tier stays
    Put(cache, Frame("/other.mov", 9, 1.0f));
    // Six frames make 600 bytes. The cap is set after they are all stored, so the cache starts
    // exactly c.over bytes above it.
    cache.set_system_cap(cache.used_bytes() - c.over);
    // The counters run for the whole process, so the checks below use differences.
    const std::uint64_t kept = g_old_tier_kept_frames.load();
    const std::uint64_t gone = g_old_tier_dropped_frames.load();
    // The backslash path must find frames stored under the forward-slash one. Being 30 bytes over
    // still costs a whole frame. At 550 over, the three old frames go and the cache stays above
    // its cap, as the new tier and the other clip are left alone.
    EXPECT_EQ(KeepOldTierUntilReplaced(cache, "C:\\a.mov", 0.5f, 10, 100, c.reverse), c.dropped.size());
    for (int f : {9, 50, 11}) {
      const bool want_gone = std::find(c.dropped.begin(), c.dropped.end(), f) != c.dropped.end();
      EXPECT_EQ(cache.get(FrameID("C:/a.mov", f)) == nullptr, want_gone) << f;
    }
    EXPECT_TRUE(cache.get(FrameID("C:/a.mov", 12)));
    EXPECT_TRUE(cache.get(FrameID("/other.mov", 9)));
    EXPECT_EQ(g_old_tier_dropped_frames.load() - gone, c.dropped.size());
    EXPECT_EQ(g_old_tier_kept_frames.load() - kept, 3 - c.dropped.size());
    EXPECT_EQ(cache.used_bytes(), 600 - 100 * c.dropped.size());
  }
}

TEST(OldTierFrames, AFrameReplacedMeanwhileByTheNewTierStays) {
  RAMCache cache(1 << 20, nullptr);
  for (int f : {1, 2}) Put(cache, Frame("/a.mov", f, 1.0f));
  const auto old = OldTierDetail::Collect(cache, "/a.mov", 0.5f);
  ASSERT_EQ(old.size(), 2u);
  SharedFrame fresh = Frame("/a.mov", 1, 0.5f);
  Put(cache, fresh);  // a decoder's frame of the new tier lands between the steps
  // Frame 1 is still on the collected list, but its cached frame now has the new scale. Drop has
  // to look at the scale again, or it would throw away what was just decoded.
  EXPECT_EQ(OldTierDetail::Drop(cache, "/a.mov", old, 0.5f), 1u);
  EXPECT_EQ(cache.get(FrameID("/a.mov", 1)), fresh);
  EXPECT_FALSE(cache.get(FrameID("/a.mov", 2)));
  EXPECT_EQ(KeepOldTierUntilReplaced(cache, "/none.mov", 0.5f, 0, 0, false), 0u);
}

// The clip settings are process-wide, hence the reset at both ends. Index 1 means scale 0.5 and
// wins over the given 0.25.
TEST(OldTierFrames, TheTierATrackKeeps) {
  ClipScaleDetail::ResetForTests();
  float keep = 0;
  EXPECT_TRUE(TrackTierToKeep("/seq/a.0001.exr", false, 0.25f, keep));
  EXPECT_EQ(keep, 0.25f);
  SetClipProxyIdx("/fixed.mov", 1);
  EXPECT_TRUE(TrackTierToKeep("/fixed.mov", true, 0.25f, keep));
  EXPECT_EQ(keep, 0.5f);
  SetClipProxyIdx("/odd.mov", 9);  // memoised as unknown: the given scale
  EXPECT_TRUE(TrackTierToKeep("/odd.mov", true, 0.25f, keep));
  EXPECT_EQ(keep, 0.25f);
  // An impossible scale shows that a false result leaves the output untouched.
  keep = -3;
  EXPECT_FALSE(TrackTierToKeep("/smart.mov", true, 0.25f, keep));  // smart, not fitted yet
  EXPECT_EQ(keep, -3.0f);
  ClipScaleDetail::ResetForTests();
}

}  // namespace
