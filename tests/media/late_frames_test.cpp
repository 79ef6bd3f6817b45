/*
 * Checks, with plain numbers and no movie file, how a late frame reader catches up with the
 * playhead. One table feeds reader position, playhead, decode time and keyframes to PlanLateRead
 * and compares the jump it picks. The other checks that PlayheadWatchMargin, which works from the
 * same decode time and rate, stays wider than the lead such a jump takes. Both tables are pure
 * calls, so rows share no state and their order is free.
 */
#include "media/late_frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
  const char* what;
  // count is one past the last frame: with 240 frames the last target is 239, and a playhead of
  // 240 is already past the end.
  std::int32_t next, playhead, count;
  // decode_ms * rate / 1000 is how many frames the clock passes while one picture is made; 0 ms
  // means nothing has been measured yet.
  double decode_ms, rate;
  bool intra;
  std::vector<std::int32_t> keys;
  bool jump;
  // Rows that expect no jump hold -1 here, which is never compared.
  std::int32_t target;
  // False together with a jump means the reader gets to the target by decoding on, without a seek.
  bool seek;
};

TEST(PlanLateRead, JumpsToTheFirstFrameThatCanBeOnTime) {
  // At 250 ms and 24 fps six frames pass per picture. With the playhead at 30, a reader at 36 is
  // just in time, while one at 31 is late and goes to 40, which leaves spare lead beyond those
  // six.
  const std::vector<Case> cases = {
      {"a reader ahead of the playhead reads on", 40, 30, 240, 20, 24, true, {}, false, -1, false},
      {"one frame behind still reads on", 29, 30, 240, 20, 24, true, {}, false, -1, false},
      // 100 ms a picture at 24 fps: 2.4 frames pass, half as many again of lead.
      {"intra-only: seek past the frames one picture takes", 10, 50, 240, 100, 24, true, {}, true, 55, true},
      {"intra-only before any measure: the frame after the due one", 10, 50, 240, 0, 24, true, {}, true, 51, true},
      {"intra-only near the end: the last frame", 10, 238, 240, 100, 24, true, {}, true, 239, true},
      {"a playhead past the end is not chased", 10, 240, 240, 100, 24, true, {}, false, -1, false},
      {"a very slow decode is capped at 36 frames of lead", 0, 50, 1000, 5000, 24, true, {}, true, 87, true},
      // 250 ms a picture: 6 frames pass while one is made.
      {"intra-only slower than playback: a frame just past the playhead would come late", 31, 30, 240, 250, 24,
       true, {}, true, 40, true},
      {"intra-only slower than playback: a frame far enough ahead is read on", 36, 30, 240, 250, 24, true, {}, false,
       -1, false},
      {"intra-only slower than playback: the playhead's own frame is read (the clock may wait for it)", 30, 30, 240,
       250, 24, true, {}, false, -1, false},
      {"intra-only faster than playback: the frame after the playhead is read on", 31, 30, 240, 30, 24, true, {},
       false, -1, false},
      {"long GOP slower than playback: a frame just past the playhead is read on", 31, 30, 240, 250, 24, false,
       {0, 96}, false, -1, false},
      // Long GOP, keyframes every 12 frames.
      {"long GOP slower than playback: the next keyframe that is in time", 10, 50, 240, 100, 24, false,
       {0, 12, 24, 36, 48, 60, 72}, true, 60, true},
      {"long GOP faster than playback: reading on meets the clock first", 40, 50, 240, 10, 24, false,
       {0, 96, 192}, true, 55, false},
      {"long GOP: a keyframe between reader and target makes the read a seek", 10, 50, 240, 10, 24, false,
       {0, 48, 96}, true, 64, true},
      {"long GOP with no keyframe known and a slow decode: the first frame in time, read on", 10, 50, 240, 100,
       24, false, {}, true, 55, false},
  };
  for (const Case& c : cases) {
    LateReadInputs in;
    in.next = c.next;
    in.playhead = c.playhead;
    in.frame_count = c.count;
    in.decode_ms = c.decode_ms;
    in.rate = c.rate;
    in.intra_only = c.intra;
    // Only a pointer is handed over; c refers to the row inside cases, so the list outlives the
    // call.
    in.keyframes = &c.keys;
    const LateRead r = PlanLateRead(in);
    EXPECT_EQ(r.jump, c.jump) << c.what;
    if (!c.jump) continue;
    EXPECT_EQ(r.target, c.target) << c.what;
    EXPECT_EQ(r.seek, c.seek) << c.what;
    // Strictly greater, since the playhead's own frame is already due when the jump is planned.
    EXPECT_GT(r.target, c.playhead) << c.what;
  }
}

TEST(PlanLateRead, TheWatchLeavesASlowIntraReaderItsLead) {
  struct Row {
    const char* what;
    std::int32_t base;
    double decode_ms, rate;
    bool intra;
    // The larger of base and lead + 1. For 5000 ms, 120 frames would pass, the cap makes that 36,
    // the lead is 37 and the margin 38.
    std::int32_t margin;
  };
  const std::vector<Row> rows = {
      {"a reader that keeps up keeps the watch's margin", 3, 30, 24, true, 3},
      {"long GOP keeps the watch's margin", 3, 250, 24, false, 3},
      // 250 ms at 24 fps: the lead is 10 frames, the frame after it 11.
      {"slower than playback: the lead and the frame after it", 3, 250, 24, true, 11},
      {"a wider margin of its own is kept", 20, 250, 24, true, 20},
      {"the lead is capped as the jump is", 3, 5000, 24, true, 38},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(PlayheadWatchMargin(r.base, r.decode_ms, r.rate, r.intra), r.margin) << r.what;
    // A target the late plan would jump to is never taken back.
    if (r.intra && r.decode_ms * r.rate / 1000 > 1) {
      EXPECT_GT(PlayheadWatchMargin(r.base, r.decode_ms, r.rate, r.intra), LateReadLead(r.decode_ms, r.rate))
          << r.what;
    }
  }
}

}  // namespace
