// How often the laser is sent, on an injected clock, and how remote
// pointers and the hum age.
#include <gtest/gtest.h>

#include <vector>

#include "review/laser_pacing.h"

namespace {

// Runs made-up pointer frames through PaceLaserSample and pairs each sample it lets through with
// its frame time, so the sending rate can be checked without a real clock. LaserSendState carries
// the pacing from frame to frame, which lets a test continue one run with different pointer
// behaviour. The other tests age a table of remote samples and step the hum's level, again with
// times passed in by hand.
struct Sent {
  double time;
  LaserOutSample sample;
};

// Frames 10 ms apart from `from` to `to`, each from `frame_at`.
template <typename F>
std::vector<Sent> RunFrames(LaserSendState& st, int from_ms, int to_ms, F frame_at) {
  std::vector<Sent> sent;
  for (int ms = from_ms; ms <= to_ms; ms += 10) {
    LaserPointerFrame f = frame_at(ms);
    // The time is set here, after the callback, so a test's frame function need not fill it in.
    f.now = ms / 1000.0;
    if (auto s = PaceLaserSample(st, f)) sent.push_back({f.now, *s});
  }
  return sent;
}

}  // namespace

TEST(LaserPacing, SamplesEvery30msPressedOrMovingAnd300msHoveringStill) {
  struct Case {
    const char* what;
    bool down, moving;
    // The upper limit is one 10 ms frame above the lower one, because a sample can only leave on a
    // frame: one just missed at 0.30 s goes at 0.31 s.
    double gapMin, gapMax;
  };
  const Case cases[] = {
      {"hovering still", false, false, 0.3, 0.31},
      {"held still", true, false, 0.03, 0.04},
      {"hovering and moving", false, true, 0.03, 0.04},
      {"dragging", true, true, 0.03, 0.04},
  };
  for (const Case& c : cases) {
    LaserSendState st;
    const auto sent = RunFrames(st, 0, 1000, [&](int ms) {
      LaserPointerFrame f;
      f.here = true;
      f.down = c.down;
      // The press begins on the first frame, with the pointer already on the picture. A press
      // begun elsewhere would send nothing.
      f.clicked = c.down && ms == 0;
      f.x = c.moving ? 0.2f + ms / 10000.0f : 0.4f;
      f.y = 0.5f;
      return f;
    });
    ASSERT_FALSE(sent.empty()) << c.what;
    EXPECT_EQ(sent.front().time, 0.0) << c.what << ": the first due sample goes at once";
    // Kept up until the end of the second.
    EXPECT_GE(sent.back().time, 1.0 - c.gapMax) << c.what;
    for (std::size_t i = 1; i < sent.size(); ++i) {
      const double gap = sent[i].time - sent[i - 1].time;
      EXPECT_GE(gap, c.gapMin - 1e-9) << c.what << " #" << i;
      EXPECT_LE(gap, c.gapMax + 1e-9) << c.what << " #" << i;
      EXPECT_TRUE(sent[i].sample.active) << c.what;
    }
    // The heartbeat falls 0.3 s after the last sample sent, even while samples go out every 30 ms.
    // The -1 makes a missing due time fail the comparison.
    EXPECT_EQ(LaserHeartbeatDue(st).value_or(-1), sent.back().time + 0.3) << c.what;
  }
}

TEST(LaserPacing, LeavingThePictureSendsOneInactiveSample) {
  LaserSendState st;
  auto sent = RunFrames(st, 0, 100, [](int ms) {
    LaserPointerFrame f;
    f.here = true;
    f.x = 0.1f + ms / 1000.0f;
    f.y = 0.3f;
    return f;
  });
  ASSERT_FALSE(sent.empty());
  const LaserOutSample last = sent.back().sample;
  // A default frame is not on the picture. Forty of them in a row still give just one sample.
  sent = RunFrames(st, 110, 500, [](int) { return LaserPointerFrame{}; });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].sample.active);
  EXPECT_EQ(sent[0].sample.x, last.x);  // at the last place sent
  EXPECT_EQ(sent[0].sample.y, last.y);
  // Once the inactive sample is out, no heartbeat is due.
  EXPECT_FALSE(LaserHeartbeatDue(st).has_value());
  // Nothing was ever sent: leaving sends nothing.
  LaserSendState fresh;
  EXPECT_TRUE(RunFrames(fresh, 0, 100, [](int) { return LaserPointerFrame{}; }).empty());
}

TEST(LaserPacing, APressFromOffThePictureSendsNothingUntilReleased) {
  LaserSendState st;
  // The click at 0 ms lands off the picture. From 50 to 190 ms the pointer is over it but still
  // held, so nothing goes out until the release at 200 ms.
  const auto sent = RunFrames(st, 0, 300, [](int ms) {
    LaserPointerFrame f;
    f.here = ms >= 50;  // dragged onto the picture
    f.down = ms < 200;
    f.clicked = ms == 0;
    f.x = 0.5f;
    f.y = 0.5f;
    return f;
  });
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front().time, 0.2);  // the release: hovering starts
  EXPECT_TRUE(sent.front().sample.active);
}

TEST(LaserPacing, RemotePointersGoHalfASecondAfterTheirLastSample) {
  RemoteLaserSamples table;
  std::string session = "s1";
  RecordLaserSample(table, session, "s1", "a", 0.1f, 0.1f, true, 4, 0xff0000ffu, 0.25);
  RecordLaserSample(table, session, "s1", "b", 0.2f, 0.2f, true, 4, 0xff00ff00u, 0.5);
  // The times are exact binary fractions, so a's age is exactly 0.5 s here and it is kept: only a
  // greater age expires. The result is the number of senders removed.
  EXPECT_EQ(ExpireRemoteLasers(table, 0.75), 0);
  EXPECT_EQ(ExpireRemoteLasers(table, 1.0), 1);  // a is 0.75 s old, b exactly 0.5
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.begin()->first, "b");
  EXPECT_EQ(ExpireRemoteLasers(table, 1.0625), 1);
  EXPECT_TRUE(table.empty());
}

TEST(LaserPacing, HumFollowsThePointerSpeed) {
  const struct {
    float hum, moved;
    double dt;
    // A 10 ms step covers 35% of the way to the target. From 0.35 towards 0.5 that adds 0.35 *
    // 0.15, giving 0.4025.
    float expect;
  } cases[] = {
      {0, 30, 0.01, 0.35f},                         // 3,000 px/s: target 1
      {0, 300, 0.01, 0.35f},                        // capped at 1
      {0.35f, 7.5f, 0.01, 0.35f + 0.15f * 0.35f},   // 750 px/s: target 0.5
      {1, 0, 0.01, 0.65f},                          // stopped: falls back
      {0.5f, 30, 0, 0.5f},                          // no time passed
  };
  for (const auto& c : cases) EXPECT_NEAR(LaserHumStep(c.hum, c.moved, c.dt), c.expect, 1e-5) << c.moved;
}
