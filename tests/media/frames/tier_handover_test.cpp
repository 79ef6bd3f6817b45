#include <gtest/gtest.h>

#include <mutex>

#include "media/ram_cache.h"

namespace {

SharedFrame Frame(const std::string& clip, int f, float scale, std::uint64_t bytes = 100, int layer = 0) {
  SharedFrame fr = MakeFrame();
  fr->id = FrameID(clip, f, layer);
  fr->width = 1;
  fr->height = 1;
  fr->byte_count = bytes;
  fr->scale = scale;
  fr->pixels = std::make_shared<PixelBuffer>(bytes, std::uint8_t(f));
  fr->state = 2;
  return fr;
}

void Put(RAMCache& c, const SharedFrame& f) { c.put(f->id, f); }

float ScaleOf(RAMCache& c, const std::string& clip, int f) {
  SharedFrame got = c.get(FrameID(clip, f));
  return got ? got->scale : -1.0f;
}

RAMCache::ShownTrack Track(RAMCache& c, int t) {
  std::lock_guard<std::mutex> lock(c.mutex());
  const RAMCache::ShownTrack& tr = c.track_locked(t);
  RAMCache::ShownTrack copy;
  copy.path = tr.path;
  copy.frame = tr.frame;
  copy.shown_scale = tr.shown_scale;
  copy.preload_scale = tr.preload_scale;
  copy.waiting = tr.waiting;
  copy.waiting_scale = tr.waiting_scale;
  copy.swaps = tr.swaps;
  return copy;
}

void Preload(RAMCache& c, int t, float scale) {
  std::lock_guard<std::mutex> lock(c.mutex());
  c.set_preload_scale_locked(t, scale);
}

RAMCache::PlaybackContext At(const std::string& clip, int playhead, int count, bool reverse = false) {
  RAMCache::PlaybackContext ctx;
  ctx.current_clip = clip;
  ctx.playhead = playhead;
  ctx.frame_count = count;
  ctx.reverse = reverse;
  return ctx;
}

// Track A shows /a at `frame` of 100 frames with frames [from, to] cached at 1/2.
void ShowHalfTier(RAMCache& c, int frame, int from, int to, bool reverse = false) {
  c.set_playback_context(At("/a", frame, 100, reverse));
  c.set_track_a("/a", 0, frame, 100);
  for (int f = from; f <= to; ++f) Put(c, Frame("/a", f, 0.5f));
  ASSERT_EQ(Track(c, 0).shown_scale, 0.5f);
}

TEST(TierHandOver, PausedSwapsOnceTheShownFrameIsCovered) {
  RAMCache cache(1 << 20, nullptr);
  ShowHalfTier(cache, 10, 10, 13);
  const std::uint64_t changes = cache.tier_changes();
  Put(cache, Frame("/a", 11, 1.0f, 400));
  EXPECT_EQ(Track(cache, 0).waiting.size(), 1u);
  EXPECT_EQ(ScaleOf(cache, "/a", 11), 0.5f);  // the old tier is still what shows
  EXPECT_EQ(cache.used_bytes(), 800u);        // waiting frames count
  float peek = 0;
  bool placeholder = true;
  EXPECT_TRUE(cache.peek_picture(FrameID("/a", 11), peek, placeholder));
  EXPECT_EQ(peek, 1.0f);
  EXPECT_TRUE(cache.contains_at_scale(FrameID("/a", 11), 1.0f));

  Put(cache, Frame("/a", 10, 1.0f, 400));
  const RAMCache::ShownTrack t = Track(cache, 0);
  EXPECT_TRUE(t.waiting.empty());
  EXPECT_EQ(t.shown_scale, 1.0f);
  EXPECT_EQ(t.swaps, 1u);
  EXPECT_EQ(t.waiting_scale, 0.0f);
  EXPECT_EQ(cache.tier_changes(), changes + 1);
  EXPECT_EQ(ScaleOf(cache, "/a", 10), 1.0f);
  EXPECT_EQ(ScaleOf(cache, "/a", 11), 1.0f);
  EXPECT_EQ(ScaleOf(cache, "/a", 12), 0.5f);     // not replaced yet, kept
  EXPECT_EQ(cache.used_bytes(), 400u * 2 + 200);  // the replaced 1/2 frames left
}

TEST(TierHandOver, PlayingWaitsForTheNextTwelveFramesAndNeverMixes) {
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reverse" : "forward");
    RAMCache cache(1 << 20, nullptr);
    const int step = reverse ? -1 : 1;
    ShowHalfTier(cache, 50, 30, 70, reverse);
    cache.set_playing(true);
    for (int i = 0; i < 12; ++i) {
      Put(cache, Frame("/a", 50 + step * i, 1.0f));
      const bool last = i == 11;
      for (int k = 0; k < 12; ++k) {
        // Every frame that plays next shows one tier: the old one until the swap.
        EXPECT_EQ(ScaleOf(cache, "/a", 50 + step * k), last ? 1.0f : 0.5f) << "after " << i << " at " << k;
      }
      EXPECT_EQ(Track(cache, 0).shown_scale, last ? 1.0f : 0.5f);
    }
    // Frames behind the playhead stay at the old tier and are hidden while playing.
    EXPECT_EQ(ScaleOf(cache, "/a", 50 - step), -1.0f);
    cache.set_playing(false);
    EXPECT_EQ(ScaleOf(cache, "/a", 50 - step), 0.5f);
  }
}

TEST(TierHandOver, FramesTheOldTierNoLongerHoldsDoNotHoldTheSwap) {
  RAMCache cache(1 << 20, nullptr);
  ShowHalfTier(cache, 10, 10, 12);  // frames 13 and on are not cached at 1/2
  cache.set_playing(true);
  Put(cache, Frame("/a", 11, 1.0f));
  Put(cache, Frame("/a", 12, 1.0f));
  EXPECT_EQ(Track(cache, 0).swaps, 0u);  // frame 10 still served at 1/2
  Put(cache, Frame("/a", 10, 1.0f));
  EXPECT_EQ(Track(cache, 0).swaps, 1u);
  EXPECT_EQ(Track(cache, 0).shown_scale, 1.0f);
}

TEST(TierHandOver, StoppingPlaybackLetsThePausedRuleSwap) {
  RAMCache cache(1 << 20, nullptr);
  ShowHalfTier(cache, 0, 0, 20);
  cache.set_playing(true);
  for (int f = 0; f < 11; ++f) Put(cache, Frame("/a", f, 1.0f));  // frame 11 is missing
  EXPECT_EQ(Track(cache, 0).waiting.size(), 11u);
  cache.set_playing(false);  // paused, only the shown frame counts
  EXPECT_TRUE(Track(cache, 0).waiting.empty());
  EXPECT_EQ(Track(cache, 0).shown_scale, 1.0f);
}

TEST(TierHandOver, ArrivalsOfAnotherTierWhileOneWaits) {
  RAMCache cache(1 << 20, nullptr);
  ShowHalfTier(cache, 10, 10, 30);
  Preload(cache, 0, 1.0f);
  Put(cache, Frame("/a", 12, 1.0f));
  Put(cache, Frame("/a", 13, 1.0f));
  const std::uint64_t used = cache.used_bytes();
  // The preload still wants 1/1: a 1/4 frame is neither shown nor wanted.
  Put(cache, Frame("/a", 14, 0.25f));
  EXPECT_EQ(Track(cache, 0).waiting.size(), 2u);
  EXPECT_EQ(Track(cache, 0).waiting_scale, 1.0f);
  EXPECT_EQ(cache.used_bytes(), used);
  // A waiting frame that arrives again is dropped.
  SharedFrame again = Frame("/a", 12, 1.0f);
  Put(cache, again);
  EXPECT_FALSE(again->pixels);
  EXPECT_EQ(cache.used_bytes(), used);
  // The preload moved to 1/8: the waiting 1/1 frames go, the 1/4 one starts anew.
  Preload(cache, 0, 0.125f);
  Put(cache, Frame("/a", 14, 0.25f));
  const RAMCache::ShownTrack t = Track(cache, 0);
  EXPECT_EQ(t.waiting.size(), 1u);
  EXPECT_EQ(t.waiting_scale, 0.25f);
  EXPECT_EQ(t.shown_scale, 0.5f);
  EXPECT_EQ(cache.used_bytes(), used - 200 + 100);
}

TEST(TierHandOver, AnArrivalAlreadyCachedAtItsTierIsDropped) {
  RAMCache cache(1 << 20, nullptr);
  // Cached before the track showed /a: frame 40 at 1/1, the shown frame at 1/2.
  Put(cache, Frame("/a", 40, 1.0f));
  Put(cache, Frame("/a", 10, 0.5f));
  cache.set_track_a("/a", 0, 10, 100);
  ASSERT_EQ(Track(cache, 0).shown_scale, 0.5f);
  SharedFrame dup = Frame("/a", 40, 1.0f);
  Put(cache, dup);
  EXPECT_FALSE(dup->pixels);
  EXPECT_TRUE(Track(cache, 0).waiting.empty());
}

TEST(TierHandOver, AWaitingFrameThatDoesNotFitIsRefused) {
  RAMCache cache(400, nullptr);
  ShowHalfTier(cache, 10, 10, 13);  // full, every frame ahead of the playhead
  SharedFrame far = Frame("/a", 60, 1.0f);
  Put(cache, far);
  EXPECT_TRUE(Track(cache, 0).waiting.empty());
  EXPECT_FALSE(far->pixels);
  EXPECT_TRUE(cache.stands_refused(FrameID("/a", 60), 1.0f));
  // Even an empty cache does not take a waiting frame above the ceiling.
  RAMCache small(50, nullptr);
  small.set_track_a("/a", 0, 0, 10);
  Put(small, Frame("/a", 0, 0.5f, 40));
  {
    std::lock_guard<std::mutex> lock(small.mutex());
    small.erase_entries_locked([](const FrameID&, const SharedFrame&) { return true; });
  }
  ASSERT_EQ(small.entry_count(), 0u);
  SharedFrame big = Frame("/a", 0, 1.0f, 60);
  Put(small, big);
  EXPECT_TRUE(Track(small, 0).waiting.empty());
  EXPECT_EQ(small.used_bytes(), 0u);
  EXPECT_TRUE(small.stands_refused(FrameID("/a", 0), 1.0f));
}

TEST(TierHandOver, ClipChangeFilesWaitingFramesAndTakesTheTierFromTheCache) {
  RAMCache cache(1 << 20, nullptr);
  cache.update_track_b("C:\\b.mov", 0, 5, 100);
  Put(cache, Frame("C:/b.mov", 5, 0.5f));
  Put(cache, Frame("C:/b.mov", 6, 1.0f));
  ASSERT_EQ(Track(cache, 1).waiting.size(), 1u);
  const std::int32_t generation = cache.context_generation();

  // Track B moves to /c, whose frames are cached mostly at 1/4.
  Put(cache, Frame("/c", 1, 0.25f));
  Put(cache, Frame("/c", 2, 0.25f));
  Put(cache, Frame("/c", 3, 1.0f));
  cache.update_track_b("/c", 0, 9, 100);
  RAMCache::ShownTrack t = Track(cache, 1);
  EXPECT_TRUE(t.waiting.empty());
  EXPECT_EQ(t.swaps, 0u);
  EXPECT_EQ(t.shown_scale, 0.25f);
  EXPECT_GT(cache.context_generation(), generation);
  EXPECT_EQ(ScaleOf(cache, "C:/b.mov", 6), 1.0f);  // filed under its key
  EXPECT_EQ(ScaleOf(cache, "C:/b.mov", 5), 0.5f);
  // With the shown frame cached, its tier wins.
  cache.update_track_b("/c", 0, 3, 100);
  cache.update_track_b("C:/b.mov", 0, 6, 100);
  EXPECT_EQ(Track(cache, 1).shown_scale, 1.0f);
  cache.update_track_b("", 0, 0, 0);
  EXPECT_EQ(Track(cache, 1).shown_scale, 0.0f);

  // Dropping the waiting set keeps the shown tier; clearing resets it.
  cache.update_track_b("/c", 0, 1, 100);
  Put(cache, Frame("/c", 4, 1.0f));
  {
    std::lock_guard<std::mutex> lock(cache.mutex());
    ASSERT_EQ(cache.track_locked(1).waiting.size(), 1u);
    cache.drop_waiting_locked(1);
  }
  EXPECT_EQ(Track(cache, 1).shown_scale, 0.25f);
  cache.clear_clip("/c");
  EXPECT_EQ(Track(cache, 1).shown_scale, 0.0f);
}

TEST(TierHandOver, UnknownFrameCountSwapsWhenTheShownFrameIsNotServed) {
  RAMCache cache(1 << 20, nullptr);
  cache.set_track_a("/s", 0, 3, 0);
  Put(cache, Frame("/s", 3, 0.5f));
  Put(cache, Frame("/s", 4, 1.0f));
  EXPECT_EQ(Track(cache, 0).swaps, 0u);
  Put(cache, Frame("/s", 3, 1.0f));
  EXPECT_EQ(Track(cache, 0).swaps, 1u);
  EXPECT_EQ(ScaleOf(cache, "/s", 3), 1.0f);
}

}  // namespace
