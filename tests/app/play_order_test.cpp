// The play order handed to the RAM cache and the prediction of whether the
// shot on screen plays again at its end.
#include <gtest/gtest.h>

#include "app/play_order.h"

namespace {

PlayOrderInputs Playing(std::int32_t loop_mode) {
  PlayOrderInputs in;
  in.playing = true;
  in.loop_mode = loop_mode;
  in.fps_idx = 2;  // 25
  in.max_bytes = 1ull << 40;
  in.in_point = 10;
  in.out_point = 90;
  return in;
}

TEST(PlayOrder, PausedIsTheSameRecordWhateverTheSettings) {
  PlayOrderInputs in = Playing(3);
  in.playing = false;
  in.reverse = true;
  in.b_shift = 7;
  NextRowMemo memo;
  const PlayOrder o = ComputePlayOrder(in, memo).order;
  EXPECT_EQ(o, PlayOrder{});
  EXPECT_EQ(o.in_frame, -1);
  EXPECT_EQ(o.out_frame, -1);
}

TEST(PlayOrder, LoopKindsRateAndKeptFrames) {
  struct Case {
    std::int32_t loop_mode;
    bool loop_playback;
    std::int32_t fps_idx;
    float custom;
    std::uint64_t shown_bytes;
    std::int32_t kind;
    std::int32_t keep;
    bool loops;
  } cases[] = {
      {1, false, 2, 0.0f, 0, 1, 25, true},         // single video at 25
      {3, false, 2, 0.0f, 0, 2, 25, false},        // ping-pong never "loops"
      {0, false, 0, 0.0f, 0, 0, 24, false},        // 23.976 keeps 24
      {0, true, 6, 29.97f, 0, 1, 30, true},        // custom 29.97 keeps 30; the loop switch loops
      {0, false, 6, 0.0f, 0, 0, 24, false},        // a custom rate of 0 plays at 24
      {1, false, 5, 0.0f, 1ull << 30, 1, 10, true},  // 60 frames of 1 GiB: a tenth of the cache holds 10
  };
  for (const Case& c : cases) {
    PlayOrderInputs in = Playing(c.loop_mode);
    in.loop_playback = c.loop_playback;
    in.fps_idx = c.fps_idx;
    in.custom_fps = c.custom;
    in.shown_frame_bytes = c.shown_bytes;
    if (c.shown_bytes) in.max_bytes = 100ull << 30;  // a tenth holds 10 frames of 1 GiB
    NextRowMemo memo;
    const PlayOrderResult r = ComputePlayOrder(in, memo);
    EXPECT_TRUE(r.order.playing);
    EXPECT_EQ(r.order.end_mode, c.kind) << c.loop_mode << " " << c.fps_idx;
    EXPECT_EQ(r.order.keep_behind, c.keep) << c.loop_mode << " " << c.fps_idx;
    EXPECT_EQ(r.loops_at_end, c.loops) << c.loop_mode << " " << c.fps_idx;
    EXPECT_EQ(r.order.in_frame, 10);
    EXPECT_EQ(r.order.out_frame, 90);
  }
}

TEST(PlayOrder, PlaylistPlaybackPredictsTheShotWait) {
  // Four rows; playing row 1 forward in playlist playback with loop off.
  int searches = 0;
  auto next = [&searches](std::int32_t d, bool wrap) {
    ++searches;
    return d > 0 ? 2 : (wrap ? 3 : 0);
  };
  PlayOrderInputs in = Playing(0);
  in.continuous = true;
  in.current_row = 1;
  in.rows = 4;
  in.next_row_with_media = next;
  NextRowMemo memo;
  // Nothing missed: the shot advances, so it does not loop.
  EXPECT_FALSE(ComputePlayOrder(in, memo).loops_at_end);
  // Frames missed in this pass and no stall yet: the step will replay it.
  in.missed_this_pass = 3;
  EXPECT_TRUE(ComputePlayOrder(in, memo).loops_at_end);
  // Not improving for two passes: it moves on.
  in.missed_last_pass = 3;
  in.stalled_passes = 2;
  EXPECT_FALSE(ComputePlayOrder(in, memo).loops_at_end);
  // Never waiting for incomplete shots: never loops.
  in.stalled_passes = 0;
  in.dont_wait_incomplete = true;
  EXPECT_FALSE(ComputePlayOrder(in, memo).loops_at_end);
  // The next-row search ran once for the memo (two searches), not every pass.
  EXPECT_EQ(searches, 2);
  // The last row: no next row in loop mode 0, so no replay either.
  in.dont_wait_incomplete = false;
  in.current_row = 3;
  in.next_row_with_media = [](std::int32_t, bool wrap) { return wrap ? 0 : -1; };
  EXPECT_FALSE(ComputePlayOrder(in, memo).loops_at_end);
  // Direction or loop mode changes recompute the memo in the same pass.
  in.loop_mode = 1;
  EXPECT_TRUE(ComputePlayOrder(in, memo).loops_at_end);
}

TEST(PlayOrder, TrackBShiftUnlessStartFramesAligned) {
  PlayOrderInputs in = Playing(0);
  in.b_shift = -12;
  NextRowMemo memo;
  EXPECT_EQ(ComputePlayOrder(in, memo).order.b_shift, -12);
  in.align_start_frames = true;
  EXPECT_EQ(ComputePlayOrder(in, memo).order.b_shift, 0);
}

}  // namespace
