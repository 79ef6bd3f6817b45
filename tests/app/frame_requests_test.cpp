// The frame requests of the pass: what is asked for, in which order and with
// which priority, paused and playing, and the RAM guards that stop them.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "app/frame_requests.h"

namespace {

// Runs passes of the request planner against recording callbacks and checks what was asked for and
// in which order. Each test fills a FrameRequestInputs, hands it with a FrameRequestState to
// RunFrameRequests, and reads the calls back from a Recorder, which also supplies the memory
// figures. The state carries over between passes, so a test that compares consecutive passes
// reuses one, while independent cases start with a fresh one.
struct Ask {
  std::int32_t frame;
  int track;
  std::string path;
  int priority;
  bool operator==(const Ask& o) const {
    return std::tie(frame, track, path, priority) == std::tie(o.frame, o.track, o.path, o.priority);
  }
};

struct Recorder {
  std::vector<Ask> asks;
  int drops = 0;
  int fills = 0;
  bool fill_room = false;
  std::vector<std::pair<std::int32_t, std::int32_t>> row_frames;  // (row, frame)
  std::vector<std::int32_t> movie_fills;
  std::uint64_t used = 0;
  std::uint64_t max = 1000;
  std::uint64_t on_screen = 0;
  // The callbacks capture this, so the Recorder must stay in place and outlive the pass that uses
  // them. Those with a bool result always return true, so a refused request does not occur in
  // these tests.
  FrameRequestServices Services() {
    FrameRequestServices sv;
    sv.request = [this](std::int32_t f, int t, const std::string& p, int prio) {
      asks.push_back({f, t, p, prio});
      return true;
    };
    sv.drop_queued = [this] { ++drops; };
    sv.paused_fill = [this](bool room, const FillTurn&, std::int32_t) {
      ++fills;
      fill_room = room;
    };
    sv.start_movie_fill = [this](std::int32_t row, const std::string&) { movie_fills.push_back(row); };
    sv.in_preload_window = [](std::int32_t, std::int32_t* count) {
      *count = 0;
      return true;
    };
    sv.request_row_frame = [this](std::int32_t row, const std::string&, std::int32_t f) {
      row_frames.push_back({row, f});
      return true;
    };
    // With max at 1000, used reads as tenths of a percent: 960 is 96 %.
    sv.used_bytes = [this] { return used; };
    sv.max_bytes = [this] { return max; };
    sv.bytes_on_screen = [this] { return on_screen; };
    return sv;
  }
  std::vector<std::int32_t> FramesOf(int track, int priority) const {
    std::vector<std::int32_t> out;
    // Asks with a path are left out and the order of asking is kept, so results can be compared as
    // sequences.
    for (const Ask& a : asks)
      if (a.track == track && a.priority == priority && a.path.empty()) out.push_back(a.frame);
    return out;
  }
};

FrameRequestInputs Range100() {
  FrameRequestInputs in;
  in.range_length = 100;
  in.count_a = 100;
  return in;
}

TEST(FrameRequests, PausedBurstAroundTheFirstFrame) {
  Recorder r;
  FrameRequestState s;
  FrameRequestInputs in = Range100();
  RunFrameRequests(s, in, r.Services());
  ASSERT_FALSE(r.asks.empty());
  EXPECT_EQ(r.asks.front(), (Ask{0, 0, "", 2}));
  // Paused at frame 0 the burst is five ahead and two behind; the two behind wrap round the
  // 100-frame range to 99 and 98.
  EXPECT_EQ(r.FramesOf(0, 1), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 99, 98}));
  EXPECT_EQ(r.fills, 1);
  EXPECT_TRUE(r.fill_room);

  // With track B shown: B gets 1..25 ahead (priority 1 up to 10) and 10 behind.
  Recorder rb;
  FrameRequestState sb;
  in.ab_mode = true;
  in.count_b = 100;
  in.ab_view = 1;
  RunFrameRequests(sb, in, rb.Services());
  std::vector<std::int32_t> b;
  for (const Ask& a : rb.asks)
    if (a.track == 1) b.push_back(a.frame);
  std::vector<std::int32_t> want{0};
  for (int i = 1; i <= 25; ++i) want.push_back(i);
  for (int i = 99; i >= 90; --i) want.push_back(i);
  EXPECT_EQ(b, want);
  EXPECT_EQ(rb.FramesOf(1, 1).size(), 10u + 5u);  // its playhead frame went with priority 2
}

TEST(FrameRequests, TrackBAloneIsAskedFirst) {
  Recorder r;
  FrameRequestState s;
  FrameRequestInputs in = Range100();
  in.playhead = 40;
  in.ab_mode = true;
  in.count_b = 100;
  in.ab_view = 2;
  in.b_shift = 3;
  RunFrameRequests(s, in, r.Services());
  ASSERT_GE(r.asks.size(), 2u);
  // The shift of 3 turns playhead 40 into frame 43 on track B; track A still asks for 40, but
  // second.
  EXPECT_EQ(r.asks[0], (Ask{43, 1, "", 2}));
  EXPECT_EQ(r.asks[1], (Ask{40, 0, "", 2}));
}

TEST(FrameRequests, OnlyAJumpOrAScrubEmptiesTheQueues) {
  Recorder r;
  FrameRequestState s;
  FrameRequestInputs in = Range100();
  in.playhead = 10;
  RunFrameRequests(s, in, r.Services());  // first pass: never a jump
  in.playhead = 11;
  RunFrameRequests(s, in, r.Services());
  EXPECT_EQ(r.drops, 0);
  in.playhead = 13;
  RunFrameRequests(s, in, r.Services());
  EXPECT_EQ(r.drops, 1);
  // One step on from 13, so only the scrubbing flag can account for this drop.
  in.playhead = 14;
  in.scrubbing = true;
  RunFrameRequests(s, in, r.Services());
  EXPECT_EQ(r.drops, 2);
  in.scrubbing = false;
  in.movie_a = true;
  in.seek_asked_a = true;
  // The playhead has not moved since the last pass and scrubbing is off: the seek asked for on
  // movie A empties the queues here.
  RunFrameRequests(s, in, r.Services());
  EXPECT_EQ(r.drops, 3);
}

TEST(FrameRequests, ReadAheadAtTheOutPointFollowsTheLoopMode) {
  struct Case {
    std::int32_t loop_mode;
    bool loop_playback;
    std::vector<std::int32_t> first_five;
  } cases[] = {
      {0, false, {48, 49, 50}},           // looping off: stops at the out point
      {3, false, {48, 49, 50}},           // ping-pong: stops too
      {1, false, {48, 49, 50, 20, 21}},   // single video: wraps to the in point
      {2, false, {48, 49, 50, 20, 21}},   // playlist loop: wraps as well
      {0, true, {48, 49, 50, 20, 21}},    // the loop switch
  };
  for (const Case& c : cases) {
    Recorder r;
    r.used = 990;  // no extension beyond the first 25
    FrameRequestState s;
    FrameRequestInputs in = Range100();
    in.playing = true;
    in.playhead = 47;
    in.in_point = 20;
    in.out_point = 50;
    in.loop_mode = c.loop_mode;
    in.loop_playback = c.loop_playback;
    RunFrameRequests(s, in, r.Services());
    std::vector<std::int32_t> got = r.FramesOf(0, 1);
    // Only the start is compared; a list that stops at the out point has just 3 entries and is not
    // cut, so an extra frame there fails the test.
    if (got.size() > 5) got.resize(5);
    EXPECT_EQ(got, c.first_five) << c.loop_mode;
    EXPECT_EQ(r.fills, 0) << "no paused fill while playing";
  }
  // Reverse: one frame back at a time, wrapping at the in point.
  Recorder r;
  FrameRequestState s;
  FrameRequestInputs in = Range100();
  in.playing = true;
  in.reverse = true;
  in.playhead = 21;
  in.in_point = 20;
  in.out_point = 50;
  in.loop_mode = 1;
  RunFrameRequests(s, in, r.Services());
  std::vector<std::int32_t> got = r.FramesOf(0, 1);
  // Fewer than three frames would be padded with 0, which the expected list does not contain.
  got.resize(3);
  // From 21 back to the in point 20, then round to the out point 50 and on to 49.
  EXPECT_EQ(got, (std::vector<std::int32_t>{20, 50, 49}));
}

TEST(FrameRequests, RamGuards) {
  // Below the fill limit the read-ahead goes on with priority 0.
  {
    Recorder r;
    r.used = 100;
    FrameRequestState s;
    FrameRequestInputs in = Range100();
    in.playing = true;
    in.loop_mode = 1;
    RunFrameRequests(s, in, r.Services());
    EXPECT_EQ(r.FramesOf(0, 1).size(), 25u);
    // 99 is more than the 74 frames left after the playhead and the first 25, so the extension
    // repeats frames already asked for.
    EXPECT_EQ(r.FramesOf(0, 0).size(), 99u);
  }
  // At 96 %: no extension, no paused-fill room unless the frames on screen
  // are below 95 %, no neighbouring rows.
  Recorder r;
  r.used = 960;
  r.on_screen = 960;
  FrameRequestState s;
  FrameRequestInputs in = Range100();
  in.rows = {{"/a.mov", true, 100}, {"/b/seq.%04d.exr", false, 100}};
  in.current_row = 0;
  RunFrameRequests(s, in, r.Services());
  EXPECT_FALSE(r.fill_room);
  EXPECT_TRUE(r.row_frames.empty());
  // Memory in use stays at 96 %; only the share on screen falls, to 1 %, and that alone gives the
  // paused fill room again.
  r.on_screen = 10;
  RunFrameRequests(s, in, r.Services());
  EXPECT_TRUE(r.fill_room);
}

TEST(FrameRequests, NeighbourRowCoarseToFine) {
  // The middle of 8 comes first, then the middles of the halves, 2 and 6, then the odd numbers
  // between; 0 is not part of the order.
  EXPECT_EQ(CoarseToFineOrder(8), (std::vector<std::int32_t>{4, 2, 6, 1, 3, 5, 7}));
  EXPECT_TRUE(CoarseToFineOrder(1).empty());
  Recorder r;
  FrameRequestState s;
  FrameRequestInputs in = Range100();
  in.current_row = 0;
  in.rows = {{"/a.mov", true, 100}, {"/c.mov", true, 50}, {"/b/seq.%04d.exr", false, 100}};
  RunFrameRequests(s, in, r.Services());
  std::vector<std::int32_t> frames;
  for (auto [row, f] : r.row_frames) {
    EXPECT_EQ(row, 2);
    frames.push_back(f);
  }
  ASSERT_EQ(frames.size(), 24u);
  // Both ends come first, then steps that halve: 64, then 32 and 96, then 16, 48 and 80; 112 would
  // be next but lies past frame 99.
  EXPECT_EQ(std::vector<std::int32_t>(frames.begin(), frames.begin() + 8),
            (std::vector<std::int32_t>{0, 99, 64, 32, 96, 16, 48, 80}));
  // A movie row starts its own fill; the current row is never preloaded.
  EXPECT_EQ(r.movie_fills, (std::vector<std::int32_t>{1}));
}

TEST(FrameRequests, RelatedSequencesGetThePlayheadFrame) {
  Recorder r;
  FrameRequestState s;
  FrameRequestInputs in = Range100();
  in.playhead = 30;
  const std::vector<std::string> related{"/v2/shot.%04d.exr"};
  in.related = &related;
  in.playing = true;
  RunFrameRequests(s, in, r.Services());
  int at_playhead = 0;
  for (const Ask& a : r.asks)
    if (a.path == related[0] && a.frame == 30 && a.priority == 0) ++at_playhead;
  EXPECT_EQ(at_playhead, 1);
}

TEST(FrameRequests, NothingForAnEmptyRange) {
  Recorder r;
  FrameRequestState s;
  // Left at its defaults, without the range length and count that Range100 sets.
  FrameRequestInputs in;
  RunFrameRequests(s, in, r.Services());
  EXPECT_TRUE(r.asks.empty());
}

}  // namespace
