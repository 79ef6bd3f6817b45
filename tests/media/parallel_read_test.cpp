#include "media/parallel_read.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "media/frame_queues.h"
#include "media/memory_pool.h"
#include "media/ram_cache.h"
#include "movie_fixtures.h"

namespace {

TEST(ParallelReadDecoders, OnlyAnIntraFilmPlayedForwardInRealTimeThatFallsBehind) {
  struct Row {
    const char* what;
    bool intra, forward, drop_late;
    double decode_ms;
    unsigned hw;
    int decoders;
  };
  const std::vector<Row> rows = {
      {"a reader that keeps up", true, true, true, 30, 16, 0},
      {"not measured yet", true, true, true, 0, 16, 0},
      // 50 ms at 24 fps: 1.2 frames pass while one picture is made.
      {"just slower than the film: two, and one to spare", true, true, true, 50, 16, 3},
      // 250 ms at 24 fps: 6 frames pass while one picture is made.
      {"as many as make the film's rate, and one to spare", true, true, true, 250, 16, 7},
      {"at most 8", true, true, true, 1000, 32, 8},
      {"at most the hardware threads less two", true, true, true, 1000, 6, 4},
      {"a machine of 3 threads has no room for two", true, true, true, 250, 3, 0},
      {"long GOP", false, true, true, 250, 16, 0},
      {"paused or in reverse", true, false, true, 250, 16, 0},
      {"every frame played (not real time)", true, true, false, 250, 16, 0},
  };
  for (const Row& r : rows) {
    ParallelReadInputs in;
    in.intra_only = r.intra;
    in.playing_forward = r.forward;
    in.drop_late = r.drop_late;
    in.decode_ms = r.decode_ms;
    in.rate = 24;
    in.hardware_threads = r.hw;
    EXPECT_EQ(ParallelReadDecoders(in), r.decoders) << r.what;
  }
}

TEST(ParallelReadFrame, TheFirstFreeFrameFromTheLeadWithinTheWindow) {
  struct Row {
    const char* what;
    std::int32_t playhead, count, lead, window;
    std::set<std::int32_t> taken;
    std::int32_t frame;
  };
  const std::vector<Row> rows = {
      {"nothing taken: playhead and lead", 10, 100, 5, 4, {}, 15},
      {"frames taken are passed", 10, 100, 5, 4, {15, 16}, 17},
      {"frames before the lead do not count", 10, 100, 5, 4, {11, 12, 13}, 15},
      {"all of the window taken: none", 10, 100, 5, 3, {15, 16, 17}, -1},
      {"the end of the film stops the search", 90, 100, 8, 4, {98}, 99},
      {"past the end: none", 95, 100, 8, 4, {}, -1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ParallelReadFrame(r.playhead, r.count, r.lead, r.window,
                                [&r](std::int32_t f) { return r.taken.count(f) > 0; }),
              r.frame)
        << r.what;
  }
}

// The decoders against a real intra-only movie: the frames they hand over
// lie in reach ahead of the playhead they follow, each once, and nothing
// comes after they are stopped.
class ParallelReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedFrame f;
    while (upload_queue.try_pop(f)) {
    }
    g_ram_cache_ptr.store(&cache_);
  }
  void TearDown() override { g_ram_cache_ptr.store(nullptr); }

  // Files what came, as the UI thread does, until `done` holds or 20 s pass.
  bool Drain(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      SharedFrame f;
      while (upload_queue.try_pop(f)) {
        if (!f) continue;
        ++handed_[f->id.frame];
        EXPECT_TRUE(f->intra_only && f->from_movie && f->pixels) << f->id.frame;
        cache_.put(f->id, f);
      }
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  bool Handed(std::int32_t from, std::int32_t to) const {
    for (std::int32_t f = from; f <= to; ++f)
      if (!handed_.count(f)) return false;
    return true;
  }

  MemoryPool pool_;
  RAMCache cache_{1ull << 32, &pool_};
  std::map<std::int32_t, int> handed_;
};

TEST_F(ParallelReadersTest, HandOverTheFramesAheadOfThePlayheadOnceAndStopWhenTold) {
  const std::string path =
      moviefix::Clip("parallel_read_mjpeg.avi",
                     "-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 100 -c:v mjpeg -q:v 3 -pix_fmt yuvj420p")
          .string();
  ASSERT_FALSE(path.empty());
  std::atomic<std::int32_t> playhead{10};
  std::atomic<std::uint64_t> decodes{0};
  ParallelReaders readers;
  // The lead follows the measured pictures (a small one is quick: a frame
  // or two, at first perhaps more); three decoders reach six frames past it.
  readers.Start(path, 1.0f, 3, 100, 25, 0, &playhead, &decodes, &pool_);
  ASSERT_TRUE(readers.running());
  ASSERT_TRUE(Drain([&] { return Handed(13, 16); }));
  for (const auto& [frame, times] : handed_) EXPECT_GT(frame, 10) << "frame " << frame << " behind the playhead";
  const std::map<std::int32_t, int> first = handed_;
  playhead.store(60);
  ASSERT_TRUE(Drain([&] { return Handed(63, 66); }));
  readers.Stop();
  EXPECT_FALSE(readers.running());
  const std::uint64_t made = decodes.load();
  Drain([] { return true; });
  // Pictures under way when the playhead moved still arrive: one a decoder.
  int in_flight = 0;
  for (const auto& [frame, times] : handed_) {
    EXPECT_EQ(times, 1) << "frame " << frame << " was made again";
    if (!first.count(frame) && frame <= 60) ++in_flight;
  }
  EXPECT_LE(in_flight, 3);
  // Every picture made was handed over, and the stopped decoders make no more.
  EXPECT_EQ(made, handed_.size());
  EXPECT_EQ(decodes.load(), made);
}

TEST_F(ParallelReadersTest, APlayheadThatGoesBackHasTheFramesAheadMadeAgain) {
  const std::string path =
      moviefix::Clip("parallel_read_mjpeg.avi",
                     "-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 100 -c:v mjpeg -q:v 3 -pix_fmt yuvj420p")
          .string();
  ASSERT_FALSE(path.empty());
  std::atomic<std::int32_t> playhead{10};
  std::atomic<std::uint64_t> decodes{0};
  ParallelReaders readers;
  readers.Start(path, 1.0f, 3, 100, 25, 0, &playhead, &decodes, &pool_);
  ASSERT_TRUE(readers.running());
  ASSERT_TRUE(Drain([&] { return Handed(13, 16); }));
  // A loop back to the start, the pictures of the first pass gone from the
  // cache: the second pass over the same frames still shows them.
  cache_.clear();
  playhead.store(0);
  ASSERT_TRUE(Drain([&] { return Handed(3, 5); }));
  cache_.clear();
  playhead.store(10);
  ASSERT_TRUE(Drain([&] {
    for (std::int32_t f = 13; f <= 16; ++f) {
      const auto it = handed_.find(f);
      if (it == handed_.end() || it->second < 2) return false;
    }
    return true;
  })) << "frames handed over before the playhead went back were never made again";
  readers.Stop();
}

}  // namespace
