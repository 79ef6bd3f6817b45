// The decoded-frame drain of the frame loop: at most 64 frames a pass, and
// track-B frames of a clip no longer shown never reach the RAM cache.
#include <gtest/gtest.h>

#include "app/frame_loop.h"
#include "media/frame_queues.h"
#include "media/memory_pool.h"
#include "media/ram_cache.h"

namespace {

SharedFrame Decoded(const std::string& clip, int frame, bool track_b) {
  SharedFrame f = MakeFrame();
  f->id = FrameID(clip, frame, 0);
  f->width = 2;
  f->height = 2;
  f->pixels = std::make_shared<PixelBuffer>(16, 7);
  f->byte_count = 16;
  f->state = FrameData::kComplete;
  f->from_track_b = track_b;
  f->from_movie = true;
  return f;
}

void EmptyQueue() {
  SharedFrame f;
  while (upload_queue.try_pop(f)) {
  }
}

TEST(FrameDrain, TwoHundredFramesTakeFourPasses) {
  EmptyQueue();
  MemoryPool pool;
  RAMCache cache(1ull << 30, &pool);
  for (int i = 0; i < 200; ++i) upload_queue.push(Decoded("/clips/a.mov", i, false));
  std::vector<int> taken;
  for (int pass = 0; pass < 5; ++pass) taken.push_back(DrainDecodedFrames(cache, "/clips/a.mov", "", 64).taken);
  EXPECT_EQ(taken, (std::vector<int>{64, 64, 64, 8, 0}));
  for (int i : {0, 63, 64, 199}) EXPECT_TRUE(cache.get(FrameID("/clips/a.mov", i, 0))) << i;
}

TEST(FrameDrain, StaleTrackBFramesAreDroppedAndEmptyEntriesSkipped) {
  EmptyQueue();
  MemoryPool pool;
  RAMCache cache(1ull << 30, &pool);
  upload_queue.push(Decoded("/clips/old_b.mov", 3, true));  // B moved on to another clip
  upload_queue.push(Decoded("/clips/b.mov", 4, true));
  upload_queue.push(Decoded("/clips/a.mov", 5, true));      // B's frame of A's clip is kept
  upload_queue.push(SharedFrame());
  upload_queue.push(Decoded("/clips/a.mov", 6, false));
  const DrainResult r = DrainDecodedFrames(cache, "/clips/a.mov", "/clips/b.mov", 64);
  EXPECT_EQ(r.taken, 5);
  EXPECT_EQ(r.cached, 3);
  EXPECT_EQ(r.stale_b, 1);
  EXPECT_TRUE(r.active_clip_frame);
  EXPECT_FALSE(cache.get(FrameID("/clips/old_b.mov", 3, 0)));
  EXPECT_TRUE(cache.get(FrameID("/clips/b.mov", 4, 0)));
  EXPECT_TRUE(cache.get(FrameID("/clips/a.mov", 6, 0)));
  // Only frames of another clip: not the active clip's.
  upload_queue.push(Decoded("/clips/b.mov", 9, true));
  EXPECT_FALSE(DrainDecodedFrames(cache, "/clips/a.mov", "/clips/b.mov", 64).active_clip_frame);
}

}  // namespace

namespace {

TEST(FrameDrain, ActiveClipFramesAreHandedOn) {
  EmptyQueue();
  MemoryPool pool;
  RAMCache cache(1ull << 30, &pool);
  upload_queue.push(Decoded("/clips/a.mov", 1, false));
  upload_queue.push(Decoded("/clips/b.mov", 2, true));
  upload_queue.push(Decoded("/clips/a.mov", 3, false));
  std::vector<int> handed;
  DrainDecodedFrames(cache, "/clips/a.mov", "/clips/b.mov", 64,
                     [&](const SharedFrame& f) { handed.push_back(f->id.frame); });
  EXPECT_EQ(handed, (std::vector<int>{1, 3}));
}

TEST(FrameDrain, RingOfferBounds) {
  const std::uint64_t mb = 1000000;
  struct Case {
    std::uint64_t before, k;
    bool playing;
    std::uint64_t budget;
    int frame, playhead, length;
    bool offer;
  };
  const Case cases[] = {
      {0, 8 * mb, false, 800 * mb, 10, 10, 100, true},
      {0, 0, false, 800 * mb, 10, 10, 100, false},                // no ring size
      {11 * mb, 8 * mb, true, 800 * mb, 11, 10, 100, true},       // under 12,000,000: offered, crossing it
      {12 * mb, 8 * mb, true, 800 * mb, 12, 10, 100, false},      // at the bound while playing
      {40 * mb, 8 * mb, false, 800 * mb, 12, 10, 100, true},      // paused bound is 48 MiB
      {50331648, 8 * mb, false, 800 * mb, 12, 10, 100, false},
      {0, 8 * mb, false, 4 * mb, 10, 10, 100, false},             // budget below one frame
      {0, 8 * mb, false, 80 * mb, 16, 10, 100, false},            // 10 frames fit: distance 6 > 5
      {0, 8 * mb, false, 80 * mb, 15, 10, 100, true},
      {0, 8 * mb, false, 80 * mb, 97, 1, 100, true},              // around the loop: 4
      {0, 8 * mb, false, 80 * mb, 97, 1, 0, false},               // no range: 96
  };
  for (const Case& c : cases)
    EXPECT_EQ(RingOfferAllowed(c.before, c.k, c.playing, c.budget, c.frame, c.playhead, c.length), c.offer)
        << c.before << " " << c.frame << " " << c.playhead;
}

}  // namespace
