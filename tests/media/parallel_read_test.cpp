#include "media/parallel_read.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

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
      {"just slower than the film: two", true, true, true, 50, 16, 2},
      // 250 ms at 24 fps: 6 frames pass while one picture is made.
      {"as many as make the film's rate", true, true, true, 250, 16, 6},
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

}  // namespace
