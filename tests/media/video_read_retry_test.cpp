/*
 * Feeds BookReadFailure and BookReadAgain made-up failures at made-up times, so retries, delays
 * and the 5-second mark are checked without a video or any waiting. A VideoReadRetry carries one
 * run of failures from call to call, while the outcome also lands in the global
 * g_video_read_health entry for the given index. Notices are drained through a hook the fixture
 * installs and compared as text. The last test covers the separate request that the original
 * reader release its decoder.
 */
#include "media/video_read_retry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NoticeSink {
  std::vector<std::string> texts;
};

class VideoReadRetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVideoReadHealth(0);
    ResetVideoReadHealth(1);
    VideoReadHooks hooks;
    // Frame 0 is shown as 1001, so frame 42 appears in a notice as 1043.
    hooks.shown_frame_number = [](int, int f) { return int64_t(1001) + f; };
    hooks.post_warning_notice = [this](const std::string& t) { sink.texts.push_back(t); };
    SetVideoReadHooks(hooks);
  }
  // The notice hook captures this fixture, so it is removed before the fixture is destroyed.
  void TearDown() override { SetVideoReadHooks({}); }
  std::vector<std::string> Drain() {
    sink.texts.clear();
    DrainVideoReadNotices();
    return sink.texts;
  }
  NoticeSink sink;
};

TEST_F(VideoReadRetryTest, EarlyEndIsShortenedAfterTheLimitForTheCountSource) {
  struct Row {
    uint32_t source;
    int limit;
  };
  for (const Row& row : std::vector<Row>{{1, 10}, {2, 10}, {4, 10}, {3, 3}}) {
    ResetVideoReadHealth(0);
    VideoReadRetry retry;
    const ReadFailureFacts eof{1000, row.source, 1, 0};
    std::vector<double> delays;
    VideoReadFailureResult r;
    double now = 100;
    for (int i = 1; i <= row.limit; ++i) {
      // The limit counts failures, not waits: with a limit of 10, nine calls return a delay and
      // the tenth ends the clip at the failing frame, 900.
      r = BookReadFailure(0, eof, retry, 900, "/clips/shot_010.mov", now);
      if (i < row.limit) {
        EXPECT_FALSE(r.ended) << "attempt " << i;
        delays.push_back(r.delay_s);
        now += r.delay_s;
      }
    }
    EXPECT_TRUE(r.ended);
    EXPECT_TRUE(r.shortened);
    EXPECT_EQ(r.length, 900);
    EXPECT_EQ(retry.attempts, 0) << "the record is cleared";
    if (row.limit == 10) {
      // The delay doubles from 0.01 s, and the step after 0.64 is held at 1.0 instead of 1.28. The
      // nine add up to 3.27 s, short of 5 s, so the shortening notice is the only one expected.
      EXPECT_EQ(delays, (std::vector<double>{0.01, 0.02, 0.04, 0.08, 0.16, 0.32, 0.64, 1.0, 1.0}));
    }
    const auto notices = Drain();
    ASSERT_EQ(notices.size(), 1u) << "source " << row.source;
    EXPECT_EQ(notices[0],
              "shot_010.mov is shorter than its header says: it ends at frame 900, not 1000. The timeline stops there.");
    std::lock_guard<std::mutex> lock(g_video_read_health_mut);
    EXPECT_EQ(g_video_read_health[0].state, "shortened");
    EXPECT_EQ(g_video_read_health[0].length_after, 900);
    EXPECT_EQ(g_video_read_health[0].announced_frames, 1000);
  }
}

TEST_F(VideoReadRetryTest, EndAtTheEndIsQuietAndFrameZeroIsAlwaysRetried) {
  VideoReadRetry retry;
  // A clip of 1000 frames has frames 0 to 999, so a failure at 1000 is its normal end and is
  // accepted at the first attempt.
  const VideoReadFailureResult r = BookReadFailure(0, {1000, 1, 1, 0}, retry, 1000, "/a/clip.mov", 5);
  EXPECT_TRUE(r.ended);
  EXPECT_FALSE(r.shortened);
  EXPECT_EQ(r.length, 1000);
  EXPECT_EQ(r.delay_s, 0);
  EXPECT_TRUE(Drain().empty());
  VideoReadRetry zero;
  // Twenty failures are twice the limit of 10 for this source, yet frame 0 does not end the clip.
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(BookReadFailure(0, {1000, 1, 1, 0}, zero, 0, "/a/clip.mov", 5 + i).ended);
  }
}

TEST_F(VideoReadRetryTest, LongFailureGivesOneStillFailingNoticeThenReadsAgain) {
  VideoReadRetry retry;
  const ReadFailureFacts bad{500, 1, 2, -5};
  double now = 10;
  int still = 0;
  // The first failure is at 10, so the 5-second mark falls at 15 and the loop runs just past it.
  while (now < 16) {
    const auto r = BookReadFailure(1, bad, retry, 42, "C:\\shots\\sh020.mov", now);
    EXPECT_FALSE(r.ended);
    if (r.still_failing_notice) {
      ++still;
      EXPECT_GE(now - 10, 5.0);
    }
    now += r.delay_s;
  }
  EXPECT_EQ(still, 1);
  auto notices = Drain();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].rfind("Cannot read sh020.mov at frame 42 (read error: ", 0), 0u) << notices[0];
  EXPECT_NE(notices[0].find("Still trying; the clip keeps its 500 frames."), std::string::npos);
  {
    std::lock_guard<std::mutex> lock(g_video_read_health_mut);
    EXPECT_EQ(g_video_read_health[1].state, "unreadable");
    EXPECT_TRUE(g_video_read_health[1].still_failing);
  }
  BookReadAgain(1, retry, 42, "C:\\shots\\sh020.mov", now);
  notices = Drain();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "sh020.mov reads again from frame 1043.");
  std::lock_guard<std::mutex> lock(g_video_read_health_mut);
  EXPECT_EQ(g_video_read_health[1].state, "read_again");
  EXPECT_FALSE(g_video_read_health[1].failing);
}

// The first two failures are 3.9 s apart. At 7 the clip has been failing for 6 s, but neither
// frame has for 5, so nothing is posted, and the recovery is silent too.
TEST_F(VideoReadRetryTest, ShortFailureAndMovingFrameGiveNoNotice) {
  VideoReadRetry retry;
  BookReadFailure(0, {100, 1, 3, 0}, retry, 10, "/c.mov", 1);
  BookReadFailure(0, {100, 1, 3, 0}, retry, 10, "/c.mov", 4.9);
  EXPECT_EQ(retry.attempts, 2);
  // Another frame starts a new episode and a new 5-second clock.
  const auto r = BookReadFailure(0, {100, 1, 3, 0}, retry, 11, "/c.mov", 7);
  EXPECT_EQ(retry.attempts, 1);
  EXPECT_EQ(retry.first_failure_s, 7);
  EXPECT_FALSE(r.still_failing_notice);
  EXPECT_DOUBLE_EQ(r.delay_s, 0.01);
  BookReadAgain(0, retry, 11, "/c.mov", 8);
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(ReadFailureReason(3, 0), "decode error");
  EXPECT_EQ(ReadFailureReason(1, 0), "end of file");
  EXPECT_EQ(ReadFailureReason(2, 0), "read error");
  EXPECT_EQ(ReadFailureReason(0, 0), "no frame");
}

TEST_F(VideoReadRetryTest, OriginalReaderReleaseIsAskedOnce) {
  {
    std::lock_guard<std::mutex> lock(g_original_reader_mut);
    g_original_reader_drop_decoder = false;
  }
  // The counter is global, so only its growth is compared. A second request while the first is
  // still pending does not raise it again.
  const uint64_t before = g_original_reader_decoder_releases.load();
  ReleaseOriginalReaderDecoder("memory pressure");
  ReleaseOriginalReaderDecoder("memory pressure");
  EXPECT_EQ(g_original_reader_decoder_releases.load(), before + 1);
  EXPECT_TRUE(OriginalReadShouldStop([] { return false; }));
  EXPECT_FALSE(OriginalReadShouldStop([] { return true; }));
}

}  // namespace
