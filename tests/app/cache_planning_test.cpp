// The cache planning of the pass with a real RAM cache: a cache that is full
// keeps taking the frames ahead of a moving playhead, and the plan counter
// moves only when what the cache plans for changed.
#include <gtest/gtest.h>

#include "app/cache_planning.h"
#include "app/globals.h"
#include "media/memory_pool.h"
#include "media/ram_cache.h"

namespace {

constexpr std::uint64_t kFrameBytes = 4096;

SharedFrame Decoded(const std::string& clip, int frame) {
  SharedFrame f = MakeFrame();
  f->id = FrameID(clip, frame, 0);
  f->width = 32;
  f->height = 32;
  f->pixels = std::make_shared<PixelBuffer>(kFrameBytes, 7);
  f->byte_count = kFrameBytes;
  f->state = FrameData::kComplete;
  f->from_movie = true;
  return f;
}

CachePlanInputs Pass(const std::string& clip, std::int32_t playhead, bool playing) {
  CachePlanInputs in;
  in.clip_a = clip;
  in.movie_a = true;
  in.playhead = playhead;
  in.count_a = 300;
  in.range_length = 300;
  in.allowance_bytes = 12 * kFrameBytes;
  in.order.playing = playing;
  in.order.fps_idx = 2;
  in.order.shown_frame_bytes = kFrameBytes;
  in.order.in_point = 0;
  in.order.out_point = 299;
  in.row_facts = [clip] { return std::vector<PrefetchBudget::RowFacts>{{clip, 300, true}}; };
  return in;
}

TEST(CachePlanning, AFullCacheKeepsTakingTheFramesAheadOfThePlayhead) {
  const std::string clip = "/clips/long.mov";
  MemoryPool pool;
  RAMCache cache(1ull << 30, &pool);
  CachePlanState s;
  int missing = 0;
  for (std::int32_t p = 0; p < 120; ++p) {
    PlanCacheForPass(s, Pass(clip, p, true), cache);
    // The movie thread reads ahead of the playhead.
    for (std::int32_t f = p; f < p + 6; ++f)
      if (!cache.get(FrameID(clip, f, 0))) cache.put(FrameID(clip, f, 0), Decoded(clip, f));
    if (!cache.get(FrameID(clip, p, 0))) ++missing;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_LE(cache.used_bytes(), 12 * kFrameBytes);
  // What the playhead needs next is all there; frames just played went.
  for (std::int32_t f = 119; f < 125; ++f) EXPECT_TRUE(cache.get(FrameID(clip, f, 0))) << f;
  EXPECT_FALSE(cache.get(FrameID(clip, 110, 0)));
}

TEST(CachePlanning, ThePlanCounterMovesOnlyOnRealChanges) {
  const std::string clip = "/clips/a.mov";
  MemoryPool pool;
  RAMCache cache(1ull << 30, &pool);
  CachePlanState s;
  PlanCacheForPass(s, Pass(clip, 10, false), cache);
  const std::int32_t g0 = cache.context_generation();
  const std::uint64_t b0 = s.rows_turn.builds;
  EXPECT_EQ(b0, 1u);
  PlanCacheForPass(s, Pass(clip, 10, false), cache);
  PlanCacheForPass(s, Pass(clip, 11, false), cache);  // a paused step moves no plan
  EXPECT_EQ(cache.context_generation(), g0);
  EXPECT_EQ(s.rows_turn.builds, b0);
  // Starting playback changes the play order: one step.
  PlanCacheForPass(s, Pass(clip, 11, true), cache);
  EXPECT_EQ(cache.context_generation(), g0 + 1);
  PlanCacheForPass(s, Pass(clip, 12, true), cache);
  EXPECT_EQ(cache.context_generation(), g0 + 1);
  // Pausing again: one more.
  PlanCacheForPass(s, Pass(clip, 12, false), cache);
  EXPECT_EQ(cache.context_generation(), g0 + 2);
  // A new playlist revision rebuilds the turn once.
  CachePlanInputs in = Pass(clip, 12, false);
  in.playlist_generation = 5;
  PlanCacheForPass(s, in, cache);
  PlanCacheForPass(s, in, cache);
  EXPECT_EQ(s.rows_turn.builds, b0 + 1);
}

TEST(CachePlanning, RowsTurnRingsAndSequenceSlices) {
  MemoryPool pool;
  RAMCache cache(1ull << 30, &pool);
  CachePlanState s;
  CachePlanInputs in = Pass("/shots/s1.%04d.exr", 0, false);
  in.movie_a = false;
  in.current_row = 1;
  in.row_facts = [] {
    return std::vector<PrefetchBudget::RowFacts>{
        {"/shots/s0.%04d.exr", 40, false}, {"/shots/s1.%04d.exr", 50, false}, {"/shots/s2.%04d.exr", 0, false}};
  };
  in.listed_frames = [](const std::string& key) { return key == "/shots/s0.%04d.exr" ? 45 : 0; };
  PlanCacheForPass(s, in, cache);
  // The neighbours come first (counted), then the current row.
  EXPECT_EQ(s.rows_turn.sequences,
            (std::vector<std::string>{"/shots/s0.%04d.exr", "/shots/s2.%04d.exr", "/shots/s1.%04d.exr"}));
  EXPECT_EQ(s.rows_turn.turn.head, 2u);
  EXPECT_EQ(s.seq_prefetch_paths.size(), 3u);
  // Only rows with known frames other than the current one keep a ring at 0.
  EXPECT_EQ(cache.ring_of("/shots/s0.%04d.exr"), (ClipRing{0, 40}));
  EXPECT_EQ(cache.ring_of("/shots/s2.%04d.exr"), (ClipRing{-1, -1}));
  // Frame counts of the slice: the listing, else the row, else 1.
  EXPECT_EQ(s.related_frames["/shots/s0.%04d.exr"], 45);
  EXPECT_EQ(s.related_frames["/shots/s1.%04d.exr"], 50);
  EXPECT_EQ(s.related_frames["/shots/s2.%04d.exr"], 1);
  // A clip switch in flight empties the slice.
  in.hide_viewport = true;
  PlanCacheForPass(s, in, cache);
  EXPECT_TRUE(s.seq_prefetch_paths.empty());
  EXPECT_EQ(g_rows_turn_asked.load(), 0u);
}

}  // namespace
