/*
 * Checks the arithmetic that decides which frame of a film a background fill decodes next, how far
 * ahead it works and with how many decoders. Several tests walk a table of inputs and expected
 * results and name the failing row in the message. The frame pickers take a readiness callback
 * rather than a cache, so a plain set of frame numbers plays the part of the decoded frames. A
 * result of -1 means that no frame qualifies.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "media/claim_latency.h"
#include "media/intra_fill_rules.h"
#include "media/long_gop_fill.h"

namespace {

using namespace IntraPlayback;

// Separators are unified before paths are compared, so C:\m\x.mov matches C:/m/x.mov. A fill is on
// screen when it is on track A, or on track B while B is shown; b_only needs B without A. In the
// last row all three paths are empty and still neither track matches, so an empty path does not
// count as a film.
TEST(FillPlaceTest, TracksAndCompare) {
  struct Case {
    const char *a, *b, *fill;
    bool shows_b;
    VideoFillPlace want;
  } cases[] = {
      {"C:\\m\\x.mov", "", "C:/m/x.mov", false, {true, false, false, true}},
      {"/a.mov", "/x.mov", "/x.mov", true, {false, true, true, true}},
      {"/a.mov", "/x.mov", "/x.mov", false, {false, true, true, false}},  // compare hides B
      {"/x.mov", "/x.mov", "/x.mov", false, {true, true, false, true}},
      {"/a.mov", "/b.mov", "/x.mov", true, {false, false, false, false}},
      {"", "", "", true, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    const VideoFillPlace p = PlaceOfVideoFill(c.a, c.b, c.fill, c.shows_b);
    EXPECT_EQ(p.on_track_a, c.want.on_track_a) << c.a << " " << c.b;
    EXPECT_EQ(p.on_track_b, c.want.on_track_b) << c.a << " " << c.b;
    EXPECT_EQ(p.b_only, c.want.b_only) << c.a << " " << c.b;
    EXPECT_EQ(p.on_screen, c.want.on_screen) << c.a << " " << c.b;
  }
}

TEST(FillTextsTest, LogLinesAndNames) {
  // The decoder index is zero-based but printed from one: index 1 of 4 reads 2/4.
  EXPECT_EQ(FillWorkerLogLine("clip.mov", 1, 4, true, kFilmOnScreen),
            "[IntraFill] decoder 2/4 started for clip.mov: the film is on screen");
  EXPECT_EQ(FillWorkerLogLine("clip.mov", 0, 1, false, kSoftLimitReached),
            "[IntraFill] decoder 1/1 stopped for clip.mov: the RAM soft limit is reached");
  // A reason without a text of its own gives a question mark, so a log line can still be built
  // from it.
  EXPECT_STREQ(FillWorkerWhyText(9), "?");
  EXPECT_EQ(FileNameOf("C:\\shots\\a.mov"), "a.mov");
  EXPECT_EQ(FileNameOf("/shots/b.mov"), "b.mov");
  EXPECT_EQ(FileNameOf("c.mov"), "c.mov");
}

// The distance runs in the play direction and wraps: from 90 to 5 in 100 frames it is 100 - 90 + 5
// = 15 forward and 90 - 5 = 85 in reverse. Inside the range 20 to 40, going from 30 to 25 takes 10
// steps to 40, one to 20 and five more, 16 in all.
TEST(FramesAheadTest, DirectionRangeAndWrap) {
  struct Case {
    int count, playhead, frame;
    bool reverse;
    int in, out, want;
  } cases[] = {
      {100, 90, 5, false, -1, -1, 15},  {100, 90, 5, true, -1, -1, 85}, {100, 90, 90, false, -1, -1, 0},
      {100, 30, 25, false, 20, 40, 16},  // within [20, 40]: 21 frames
      {100, 30, 50, false, 20, 40, -1},  // outside the range
      {100, 60, 50, false, 20, 40, 90},  // playhead outside the range: the whole clip
      {100, 30, 25, false, 20, 150, 75},  // an out past the end is the last frame
      {100, 30, 100, false, -1, -1, -1}, {0, 0, 0, false, -1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FramesAhead(c.count, c.playhead, c.frame, c.reverse, c.in, c.out), c.want)
        << c.playhead << " -> " << c.frame;
  }
}

// The window counts the playhead's own frame: 4 from frame 10 looks at 10 to 13, finds them ready
// and gives -1. With looping in the range 90 to 98, frames 97 and 98 are ready and the next step
// lands on 90.
TEST(PlayingFillFrameTest, FirstFrameAheadThatIsNotReady) {
  const std::set<int> ready = {10, 11, 12, 13, 97, 98, 99, 0};
  auto is_ready = [&](int f) { return ready.count(f) > 0; };
  struct Case {
    int playhead;
    bool reverse, loops;
    int offset, window, in, out, want;
  } cases[] = {
      {10, false, false, 0, 100, -1, -1, 14},
      {10, false, false, 5, 100, -1, -1, 15},
      {10, false, false, 0, 4, -1, -1, -1},  // all ready inside the window
      {97, false, false, 0, 100, -1, -1, -1},  // the end comes first
      {97, false, true, 0, 100, -1, -1, 1},    // looping wraps to the start
      {13, true, false, 0, 100, -1, -1, 9},
      {97, false, true, 0, 100, 90, 98, 90},  // wraps inside the range
      {12, false, false, 0, 100, 20, 40, 14},  // playhead outside [20, 40]: the whole clip
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlayingFillFrame(100, c.playhead, c.reverse, c.loops, c.offset, is_ready, c.window, c.in, c.out),
              c.want)
        << "playhead " << c.playhead << " offset " << c.offset;
  }
  EXPECT_EQ(PlayingFillFrame(0, 0, false, true, 0, is_ready, 10, -1, -1), -1);
}

// The frames a fill would decode in turn when each one it picks is filled.
std::vector<int> FillOrder(int count, bool on_screen, int window, double fps, std::set<int> ready = {}) {
  std::vector<int> order;
  for (;;) {
    const int f = CoarseToFineFrame(count, [&](int g) { return ready.count(g) > 0; }, on_screen, window, fps);
    // The size test ends the loop even if the picker kept returning frames that are already in the
    // set.
    if (f < 0 || order.size() > size_t(count) + 1) break;
    order.push_back(f);
    // The callback reads this same set, so the insert is what moves the next pick on.
    ready.insert(f);
  }
  return order;
}

// Off screen, the first two seconds (48 frames at 24 fps) come in order. Then come the last frame
// and the multiples of 64, 32, 16, 8 and 4 that the head left open: 64, then 96, then 48 and 80,
// then 56, 72 and 88, then 52 and 60.
TEST(CoarseToFineTest, OffScreenHeadFirstThenBisection) {
  const std::vector<int> order = FillOrder(100, false, 0, 24.0);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(order[size_t(i)], i);
  const std::vector<int> after(order.begin() + 48, order.begin() + 58);
  EXPECT_EQ(after, (std::vector<int>{99, 64, 96, 48, 80, 56, 72, 88, 52, 60}));
}

// A window of 30 is shorter than the 48-frame head, so the fill ends after frame 29.
TEST(CoarseToFineTest, AWindowFillsOnlyItsFrames) {
  const std::vector<int> order = FillOrder(100, false, 30, 24.0);
  ASSERT_EQ(order.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(order[size_t(i)], i);
}

// On screen the same window of 30 has no effect and the bisection starts at once. 100 picks with
// 100 distinct values show that no frame is skipped or repeated.
TEST(CoarseToFineTest, OnScreenVisitsEveryFrameOnceWithoutAHead) {
  const std::vector<int> order = FillOrder(100, true, 30, 24.0);
  ASSERT_EQ(order.size(), 100u);
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 11),
            (std::vector<int>{0, 99, 64, 32, 96, 16, 48, 80, 8, 24, 40}));
  EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 100u);
  EXPECT_EQ(FillOrder(1, true, 0, 24.0), std::vector<int>{0});
  EXPECT_EQ(FillOrder(1, false, 0, 24.0), std::vector<int>{0});
  EXPECT_TRUE(FillOrder(0, true, 0, 24.0).empty());
}

TEST(FillLeadTest, LeadWindowDecodersAndBackPressure) {
  ClaimToRamLatency rec;
  // Of the sixteen samples the fifteenth, 150 ms, is the 90th percentile that the first lead below
  // is computed from.
  for (int ms = 10; ms <= 160; ms += 10) rec.Add(ms);
  ASSERT_EQ(rec.P90(), 150);
  EXPECT_EQ(PlayingLead(24.0, rec.P90(), 0), 6);  // ceil(3.6) + 2
  EXPECT_EQ(PlayingLead(24.0, -1, 40), 4);        // no samples: twice the average, 80 ms
  EXPECT_EQ(PlayingLead(0.0, -1, 0), 2);          // unknown rate counts as 24
  // Five seconds at 60 fps would be 300 frames; the lead stops at 48.
  EXPECT_EQ(PlayingLead(60.0, 5000, 0), 48);

  EXPECT_EQ(DoesNotFitWindow(6, 24.0, 0, 1000), 30);      // lead + one second
  EXPECT_EQ(DoesNotFitWindow(6, 24.0, 200, 1000), 8);     // a frame above 15 %: 1, raised to lead + 2
  EXPECT_EQ(DoesNotFitWindow(6, 24.0, 10, 1000), 15);     // 150 bytes hold 15 frames
  EXPECT_EQ(DoesNotFitWindow(2, 24.0, 1, 1000000), 26);

  struct Case {
    unsigned hw;
    bool playing;
    int want;
  } counts[] = {{1, false, 1}, {2, false, 1}, {3, false, 1}, {4, false, 2}, {16, false, 8}, {16, true, 2}};
  for (const Case& c : counts) EXPECT_EQ(FillDecoderCount(c.hw, c.playing), c.want) << c.hw;

  // The results stay between 2 and 16. For 20000 and frames of 100 bytes the answer, 10 frames, is
  // a twentieth of the first figure. The same share of 1000 holds no frame of 1000 bytes and is
  // raised to 2. A frame size of zero gives the upper bound.
  EXPECT_EQ(UploadBackPressure(1000, 0), 16u);
  EXPECT_EQ(UploadBackPressure(1000, 1000), 2u);
  EXPECT_EQ(UploadBackPressure(20000, 100), 10u);
  EXPECT_EQ(UploadBackPressure(1ull << 40, 100), 16u);
}

// The head is the longer of two seconds and the window, cut to the film's length: 50 frames at 25
// fps, 120 with a window of 120, 30 in a film of 30. A rate of 0 counts as 24 and gives 48. At
// 29.97 fps, 59.94 becomes 60, and a count of 0 sets no limit.
TEST(LongGopHeadTest, TwoSecondsOrTheWindowWithinTheFilm) {
  struct Case {
    double fps;
    int window;
    long long count;
    int want;
  } cases[] = {
      {25, 10, 1000, 50}, {25, 120, 1000, 120}, {25, 10, 30, 30}, {0, -1, 1000, 48}, {29.97, -1, 0, 60},
  };
  for (const Case& c : cases) EXPECT_EQ(LongGopFillDetail::HeadLength(c.fps, c.window, c.count), c.want) << c.fps;
}

}  // namespace
