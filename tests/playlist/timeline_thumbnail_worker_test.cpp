// The timeline thumbnail worker: when it reads on and when it seeks, and the
// answers it gives for real sequence frames and movie frames.
#include "playlist/timeline_thumbnail_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/core/app_state.h"
#include "media/movie_thread_a.h"
#include "media/ram_cache.h"
#include "playlist/playlist_manager.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_records.h"
#include "playlist_test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using TimelineThumbnails::ReadsOn;

// Each row fixes one branch of the choice between decoding forward and seeking. Reading on pays
// only while no keyframe lies past the position up to and including the target: with keys {0, 30},
// going from 5 to 10 reads on, while a key at 8, or a target of 30 that is itself a key, makes it
// seek.
TEST(TimelineReadsOn, ReadsOnWithinReachAndSeeksOtherwise) {
  struct Case {
    const char* name;
    // t is the frame wanted and p the frame the decoder would deliver next, with -1 for unknown.
    // That is why the intra-only rows read on at t = p = 5 and already seek at t = 6.
    int t, p;
    bool always_seek, intra;
    std::vector<int32_t> keys;
    // Last frame the key list speaks for. Target 70 lies past 60, so the list is ignored and the
    // distance rule decides: 70 - 40 = 30 is within the reach of 48.
    int last_index;
    bool reads_on;
  } cases[] = {
      {"after the last keyframe before the target", 10, 5, false, false, {0, 30}, 60, true},
      {"a keyframe between", 10, 5, false, false, {0, 8}, 60, false},
      {"no list: 48 ahead", 53, 5, false, false, {}, -1, true},
      {"no list: 49 ahead", 54, 5, false, false, {}, -1, false},
      {"beyond the listed range counts as no list", 70, 40, false, false, {0, 30}, 60, true},
      {"behind the decoder", 4, 5, false, false, {0}, 60, false},
      {"position unknown", 5, -1, false, false, {0}, 60, false},
      {"a mode that always seeks", 6, 5, true, false, {0}, 60, false},
      {"intra-only: the very next frame", 5, 5, false, true, {}, -1, true},
      {"intra-only: one further", 6, 5, false, true, {}, -1, false},
      {"the target itself is a keyframe past the position", 30, 5, false, false, {0, 30}, 60, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadsOn(c.t, c.p, c.always_seek, c.intra, c.keys, c.last_index), c.reads_on) << c.name;
}

struct Colour {
  int r, g, b;
};
// Must stay in step with the geq expression of the movie below. Neighbouring frames differ by 23
// in red and 17 in green, well over the tolerances used, so an answer that is one frame off fails.
// Red stays within 255 only up to k = 10.
Colour FrameColour(int k) { return {20 + 23 * k, 220 - 17 * k, 60}; }

// Runs the real worker on its own thread against the global request and result queues, so a test
// only enqueues requests and polls for answers.
class TimelineWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flag goes up before the thread starts, and its former value is kept for TearDown.
    was_running_ = g_application_running.exchange(true);
    g_is_playing_state.store(false);
    g_ram_cache_ptr.store(nullptr);
    TimelineThumbnailResult r;
    // Results left over from earlier tests would otherwise be taken for answers to this one.
    while (timeline_thumbnail_result_queue.try_pop(r)) {
    }
    worker_ = std::thread(&TimelineThumbnailWorker);
  }
  void TearDown() override {
    // The flag has to drop before the join, which waits for the worker to return. The old value
    // goes back only afterwards, since a true put back too early could keep the worker running.
    g_application_running.store(false);
    worker_.join();
    g_application_running.store(was_running_);
    g_is_playing_state.store(false);
    g_current_playlist_idx.store(-1);
  }
  static TimelineThumbnailRequest Request(const std::string& path, int32_t frame, bool video) {
    TimelineThumbnailRequest q;
    q.path = path;
    q.track = 100;  // a view's key: never dropped for the current row
    q.frame = frame;
    q.is_video = video;
    q.item.path = path;
    q.item.thumbnail_space_resolved = true;
    return q;
  }
  // Polls because try_pop does not wait. The 30 second limit turns a missing answer into a failed
  // test instead of a hang.
  static bool Next(TimelineThumbnailResult& r) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until) {
      if (timeline_thumbnail_result_queue.try_pop(r)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // The ASSERT lines leave only this helper, so the calling test goes on after a failure here.
  static void ExpectColour(const TimelineThumbnailResult& r, const Colour& c, int tolerance) {
    ASSERT_FALSE(r.failed);
    ASSERT_EQ(r.raw_width, 160);
    ASSERT_EQ(r.raw_pixels.size(), size_t(160) * r.raw_height * 4);
    ASSERT_EQ(r.pixels.size(), size_t(r.width) * r.height * 4);
    // Index of the centre pixel's red value: for 160 x 90 that is (45 * 160 + 80) * 4 = 29120. Raw
    // values are floats with 1.0 as full scale, hence the factor 255 below.
    const size_t mid = (size_t(r.raw_height / 2) * 160 + 80) * 4;
    EXPECT_NEAR(r.raw_pixels[mid] * 255.0f, c.r, tolerance) << "frame " << r.frame;
    EXPECT_NEAR(r.raw_pixels[mid + 1] * 255.0f, c.g, tolerance) << "frame " << r.frame;
    EXPECT_NEAR(r.raw_pixels[mid + 2] * 255.0f, c.b, tolerance) << "frame " << r.frame;
  }
  bool was_running_ = false;
  std::thread worker_;
};

// The answers are expected in the order of the requests, and the movie part depends on that order:
// after frame 7 the decoder stands at 8, so 8 can be read on and 2 cannot.
TEST_F(TimelineWorker, SequenceFramesMoviesAndFailuresAreAllAnswered) {
  const std::string dir = pltest::TestDir();
  std::vector<std::string> files;
  for (int k = 0; k < 5; ++k) {
    char name[64];
    // File numbers start at 1 while frames start at 0, so frame 3 is seq.0004.png.
    std::snprintf(name, sizeof name, "/seq.%04d.png", k + 1);
    const Colour c = FrameColour(k);
    char cmd[512];
    std::snprintf(cmd, sizeof cmd,
                  "oiiotool --pattern constant:color=%.6f,%.6f,%.6f 320x180 3 -d uint8 -o '%s' >/dev/null 2>&1",
                  c.r / 255.0, c.g / 255.0, c.b / 255.0, (dir + name).c_str());
    ASSERT_EQ(std::system(cmd), 0);
    files.push_back(dir + name);
  }
  // Each frame of the movie its own flat colour, stepping in time.
  const std::string movie = dir + "/steps.mkv";
  // FFV1 is lossless and bgr0 keeps the picture in RGB, so the colours survive encoding. Ten
  // frames end at N = 9 with red 227 and green 67, inside the 8-bit range.
  const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=black:s=320x180:r=24:d=1 -vf "
                           "\"format=rgb24,geq=r='20+23*N':g='220-17*N':b='60'\" -frames:v 10 -c:v ffv1 "
                           "-pix_fmt bgr0 '" + movie + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);

  timeline_thumbnail_request_queue.enqueue(Request(files.front(), 3, false));
  timeline_thumbnail_request_queue.enqueue(Request(files.front(), 12, false));  // past the end: its own file
  timeline_thumbnail_request_queue.enqueue(Request(movie, 7, true));
  timeline_thumbnail_request_queue.enqueue(Request(movie, 8, true));  // read on from 8
  timeline_thumbnail_request_queue.enqueue(Request(movie, 2, true));  // behind: a seek
  TimelineThumbnailRequest unresolved = Request(files.front(), 1, false);
  // An item whose colour space is not settled is still answered, as failed and held back, which
  // tells it apart from the missing file after it.
  unresolved.item.thumbnail_space_resolved = false;
  timeline_thumbnail_request_queue.enqueue(unresolved);
  timeline_thumbnail_request_queue.enqueue(Request(dir + "/missing.mov", 0, true));

  TimelineThumbnailResult r;
  ASSERT_TRUE(Next(r));
  EXPECT_EQ(r.frame, 3);
  EXPECT_EQ(r.track, 100);
  EXPECT_EQ(r.item_path, files.front());
  EXPECT_TRUE(r.drop_if_late);
  EXPECT_EQ(r.raw_height, 90);
  ExpectColour(r, FrameColour(3), 1);
  ASSERT_TRUE(Next(r));
  EXPECT_EQ(r.frame, 12);
  ExpectColour(r, FrameColour(0), 1);
  for (int want : {7, 8, 2}) {
    ASSERT_TRUE(Next(r));
    EXPECT_EQ(r.frame, want);
    EXPECT_FALSE(r.drop_if_late);
    ExpectColour(r, FrameColour(want), 3);
  }
  ASSERT_TRUE(Next(r));
  EXPECT_EQ(r.frame, 1);
  EXPECT_TRUE(r.failed);
  EXPECT_TRUE(r.held_back);
  EXPECT_TRUE(r.pixels.empty());
  ASSERT_TRUE(Next(r));
  EXPECT_EQ(r.path, dir + "/missing.mov");
  EXPECT_TRUE(r.failed);
  EXPECT_FALSE(r.held_back);
}

TEST_F(TimelineWorker, TrackARequestsOfARowNotOnScreenGetNoAnswer) {
  const std::string dir = pltest::TestDir();
  const std::string still = dir + "/still.png";
  ASSERT_EQ(std::system(("oiiotool --pattern constant:color=0.5,0.5,0.5 64x36 3 -d uint8 -o '" + still +
                         "' >/dev/null 2>&1")
                            .c_str()),
            0);
  // Set before anything is enqueued, because the worker is already running and may take a request
  // at once.
  g_current_playlist_idx.store(4);
  TimelineThumbnailRequest other = Request(still, 0, false);
  other.track = 0;
  other.row = 2;
  TimelineThumbnailRequest shown = other;
  shown.row = 4;
  shown.frame = 5;
  // The unwanted request goes in first, so once the answer for row 4 arrives the worker has
  // already passed over row 2, and the closing try_pop needs no extra wait.
  timeline_thumbnail_request_queue.enqueue(other);
  timeline_thumbnail_request_queue.enqueue(shown);
  TimelineThumbnailResult r;
  ASSERT_TRUE(Next(r));
  EXPECT_EQ(r.row, 4);
  EXPECT_EQ(r.frame, 5);
  EXPECT_FALSE(r.failed);
  EXPECT_FALSE(timeline_thumbnail_result_queue.try_pop(r));
}

}  // namespace
