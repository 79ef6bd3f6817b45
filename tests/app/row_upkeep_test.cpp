// The per-row in and out points and the seek decision of a playhead change.
#include <gtest/gtest.h>

#include "app/row_upkeep.h"

namespace {

TEST(RowUpkeep, RowPointsLoadOnAChangeAndAreStoredOtherwise) {
  RowUpkeepState s;
  RowPointsIn in;
  in.current_row = 2;
  in.range_length = 100;
  in.row_frames = 100;
  in.row_in = 10;
  in.row_out = -1;
  // First pass of the row: the live points take the row's (out unset).
  RowPointsOut o = RowPointsStep(s, in);
  EXPECT_TRUE(o.load_live);
  EXPECT_EQ(o.live_in, 10);
  EXPECT_EQ(o.live_out, -1);
  // The user sets an out point: the row stores it; the in point is unchanged.
  in.live_in = 10;
  in.live_out = 60;
  o = RowPointsStep(s, in);
  EXPECT_FALSE(o.load_live);
  EXPECT_FALSE(o.store_in);
  EXPECT_TRUE(o.store_out);
  EXPECT_EQ(o.row_out, 60);
  // The whole clip again: stored as unset.
  in.row_out = 60;
  in.live_in = 0;
  in.live_out = 99;
  o = RowPointsStep(s, in);
  EXPECT_TRUE(o.store_in);
  EXPECT_EQ(o.row_in, -1);
  EXPECT_TRUE(o.store_out);
  EXPECT_EQ(o.row_out, -1);
  // Frame count not known yet (or another length): nothing is stored.
  in.row_frames = 0;
  in.live_in = 5;
  o = RowPointsStep(s, in);
  EXPECT_FALSE(o.store_in);
  // Another row: its points are loaded (in 0 when it has none).
  in.current_row = 3;
  in.row_in = -1;
  in.row_out = 40;
  o = RowPointsStep(s, in);
  EXPECT_TRUE(o.load_live);
  EXPECT_EQ(o.live_in, 0);
  EXPECT_EQ(o.live_out, 40);
}

TEST(RowUpkeep, StepsReadOnJumpsSeek) {
  struct Case {
    std::int32_t from, to;
    bool reverse, ping_pong, scrubbing, cached;
    bool seek;
  } cases[] = {
      {10, 11, false, false, false, false, false},  // one frame forward
      {10, 70, false, false, false, false, false},  // 60 frames is still a step
      {10, 71, false, false, false, false, true},   // 61 is a jump
      {99, 0, false, false, false, false, false},   // the wrap to the start while playing forward
      {10, 9, false, false, false, false, true},    // backward while playing forward
      {10, 9, true, false, false, false, false},    // backward playback
      {99, 98, false, true, false, false, false},   // the ping-pong turn
      {10, 50, false, false, true, true, false},    // scrubbing over cached frames
      {50, 45, false, false, true, false, true},    // scrubbing back onto a frame not in RAM
  };
  for (const Case& c : cases) {
    RowUpkeepState s;
    s.last_playhead = c.from;
    PlayheadChangeIn in;
    in.playhead = c.to;
    in.range_length = 100;
    in.reverse = c.reverse;
    in.ping_pong = c.ping_pong;
    in.scrubbing = c.scrubbing;
    in.cached_at_scale = c.cached;
    const PlayheadChangeOut o = PlayheadChangeStep(s, in);
    EXPECT_TRUE(o.changed);
    EXPECT_EQ(o.seek, c.seek) << c.from << " -> " << c.to;
    EXPECT_EQ(s.last_playhead, c.to);
  }
  // No change, or no frames: nothing.
  RowUpkeepState s;
  s.last_playhead = 4;
  PlayheadChangeIn in;
  in.playhead = 4;
  in.range_length = 100;
  EXPECT_FALSE(PlayheadChangeStep(s, in).changed);
  // The very first playhead is a jump.
  RowUpkeepState first;
  in.playhead = 7;
  EXPECT_TRUE(PlayheadChangeStep(first, in).seek);
}

TEST(RowUpkeep, SeekTraceClipHash) {
  const std::string key = "/clips/a.mov";
  EXPECT_EQ(SeekTraceClipHash(key.data(), key.size()), 0x4bd8f198780b7eebull);
  EXPECT_EQ(SeekTraceClipHash("", 0), 0x14650fb0739d0383ull);
}

}  // namespace

// Whether the current row's media can come, and what the loop does about a
// movie that did not open.
TEST(RowUpkeep, MediaAvailability) {
  auto failure = [](const std::string& path, bool missing, std::uint64_t serial) {
    MovieOpenFailure f;
    f.path = path;
    f.missing = missing;
    f.serial = serial;
    return f;
  };
  struct Case {
    const char* name;
    MediaAvailabilityIn in;
    std::uint64_t seen_before;
    bool unavailable, mark, forget;
  };
  const Case cases[] = {
      {"opening, nothing known yet", {"/m/a.mov", "/m/a.mov", false, {}, false, false}, 0, false, false, false},
      {"missing movie, first told", {"/m/a.mov", "/m/a.mov", false, failure("/m/a.mov", true, 3), false, false}, 2,
       true, true, false},
      {"missing movie, already told", {"/m/a.mov", "/m/a.mov", true, failure("/m/a.mov", true, 3), false, false}, 3,
       true, false, false},
      {"there but unreadable", {"/m/a.mov", "/m/a.mov", false, failure("/m/a.mov", false, 4), false, false}, 0, true,
       false, false},
      {"another clip's failure", {"/m/b.mov", "/m/b.mov", false, failure("/m/a.mov", true, 5), true, false}, 0, false,
       false, false},
      {"listed missing, not tried yet", {"/m/a.mov", "/m/a.mov", true, {}, false, false}, 0, true, false, false},
      {"listed missing, opened since", {"/m/a.mov", "/m/a.mov", true, {}, true, false}, 0, false, false, true},
      {"missing still", {"", "/m/s.png", true, {}, false, false}, 0, true, false, false},
      {"missing still, its picture is up", {"", "/m/s.png", true, {}, false, true}, 0, false, false, true},
      {"no row", {"", "", false, {}, false, false}, 0, false, false, false},
  };
  for (const Case& c : cases) {
    std::uint64_t seen = c.seen_before;
    const MediaAvailabilityOut out = MediaAvailabilityStep(seen, c.in);
    EXPECT_EQ(out.unavailable, c.unavailable) << c.name;
    EXPECT_EQ(out.mark_missing, c.mark) << c.name;
    EXPECT_EQ(out.forget_missing, c.forget) << c.name;
    if (c.mark) {
      // Told once: the same failure again says nothing more.
      EXPECT_FALSE(MediaAvailabilityStep(seen, c.in).mark_missing) << c.name;
    }
  }
}
