/*
 * Checks which frames pre-generation visits, how its jobs are named, which playlist row comes
 * next, and how jobs share four slots. The planning tests call plain functions on tables of
 * numbers and rows. The slot tests use real threads and follow them through captured log lines,
 * since a queued job shows nothing else to wait for. Each line must therefore be seen before the
 * next step starts, and all threads are joined before the shared locals go away.
 */
#include "playlist/pregen_plan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/log.h"
#include "playlist/pregen_slots.h"

namespace {

using namespace PreGenPlan;

// The table fits a step of n / 200 rounded down, but at least 1: 399 gives 1, 400 gives 2 and 1199
// gives 5, hence 240 frames ending at 1195. The last frame of the sequence is not added, so 1000
// files end at 995.
TEST(PreGenPlan, SequenceFramesVisitEveryFrameUpTo399ThenEveryNth) {
  struct Case {
    int32_t n;
    size_t count;
    int32_t step;
    int32_t last;
  } cases[] = {{1, 1, 1, 0},      {100, 100, 1, 99}, {399, 399, 1, 398},   {400, 200, 2, 398},
               {1000, 200, 5, 995}, {1199, 240, 5, 1195}, {10000, 200, 50, 9950}, {599, 300, 2, 598}};
  for (const Case& c : cases) {
    const std::vector<int32_t> f = SequenceFrames(c.n);
    // Stops the test on a wrong count, because front() and back() of an empty vector are
    // undefined.
    ASSERT_EQ(f.size(), c.count) << c.n;
    EXPECT_EQ(f.front(), 0) << c.n;
    EXPECT_EQ(f.back(), c.last) << c.n;
    EXPECT_EQ(EveryFrameStep(c.n), c.step) << c.n;
    for (size_t i = 1; i < f.size(); ++i) ASSERT_EQ(f[i] - f[i - 1], c.step) << c.n;
  }
  EXPECT_TRUE(SequenceFrames(0).empty());
  EXPECT_TRUE(SequenceFrames(-3).empty());
}

// The values fit a step of n / 100 rounded down, but at least 3, with the last frame added when
// the steps miss it. So 1000 frames give 0, 10 ... 990 and then 999, 101 in all, while 7 frames
// end on 6 by themselves and it is not repeated.
TEST(PreGenPlan, MovieFramesSpreadOverTheWholeMovieAndEndOnTheLast) {
  EXPECT_EQ(MovieFrames(2), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(MovieFrames(1), (std::vector<int32_t>{0}));
  EXPECT_EQ(MovieFrames(7), (std::vector<int32_t>{0, 3, 6}));
  EXPECT_EQ(MovieFrames(8), (std::vector<int32_t>{0, 3, 6, 7}));
  EXPECT_TRUE(MovieFrames(0).empty());
  struct Case {
    int64_t n;
    size_t count;
    int32_t second;
    int32_t before_last;
  } cases[] = {{250, 84, 3, 246}, {1000, 101, 10, 990}, {400, 101, 4, 396}, {399, 134, 3, 396}};
  for (const Case& c : cases) {
    const std::vector<int32_t> f = MovieFrames(c.n);
    ASSERT_EQ(f.size(), c.count) << c.n;
    EXPECT_EQ(f[1], c.second) << c.n;
    EXPECT_EQ(f.back(), int32_t(c.n - 1)) << c.n;
    EXPECT_EQ(f[f.size() - 2], c.before_last) << c.n;
  }
}

// The numbers after the path are track and layer. A sequence always carries its layer, and the
// track shows only for track 1; a movie's key is its bare path. The watcher's key for a sequence
// must equal that of track 0, layer 0, or a running job would not be recognised.
TEST(PreGenPlan, JobKeysNameTrackAndLayer) {
  EXPECT_EQ(SequenceJobKey("/s/a.0001.exr", 0, 0), "/s/a.0001.exr_layer_0");
  EXPECT_EQ(SequenceJobKey("/s/a.0001.exr", 0, 3), "/s/a.0001.exr_layer_3");
  EXPECT_EQ(SequenceJobKey("/s/a.0001.exr", 1, 2), "/s/a.0001.exr_trackB_layer_2");
  EXPECT_EQ(WatcherJobKey("/m/a.mov", true), "/m/a.mov");
  EXPECT_EQ(WatcherJobKey("/s/a.0001.exr", false), "/s/a.0001.exr_layer_0");
}

TEST(PreGenPlan, WatcherTakesTheFirstRowNotDoneNorRunningNorPassedOver) {
  // Each row is path, movie flag, done flag. Row 0 has no path and row 1 is done, so the choice
  // starts at row 2.
  const std::vector<RowRecord> rows = {
      {"", false, false}, {"/m/a.mov", true, true}, {"/m/b.mov", true, false}, {"/s/c.0001.exr", false, false},
      {"/s/d.0001.exr", false, false}};
  EXPECT_EQ(ChooseRow(rows, {}, {}), 2);
  EXPECT_EQ(ChooseRow(rows, {"/m/b.mov"}, {}), 3);
  // A sequence's own path is not its key: only the layer-0 key marks it running.
  EXPECT_EQ(ChooseRow(rows, {"/m/b.mov", "/s/c.0001.exr"}, {}), 3);
  EXPECT_EQ(ChooseRow(rows, {"/m/b.mov", "/s/c.0001.exr_layer_0"}, {}), 4);
  // The passed-over set, unlike the running set, holds plain paths, for sequences too.
  EXPECT_EQ(ChooseRow(rows, {"/m/b.mov"}, {"/s/c.0001.exr"}), 4);
  EXPECT_EQ(ChooseRow(rows, {"/m/b.mov", "/s/c.0001.exr_layer_0", "/s/d.0001.exr_layer_0"}, {}), -1);
  EXPECT_EQ(ChooseRow({{"", false, false}}, {}, {}), -1);
}

// Log lines of the slot logic, captured through the console sink.
std::mutex g_lines_mut;
std::condition_variable g_lines_cv;
std::vector<std::string> g_lines;
// A plain function without captures, so the lines go to globals under their own mutex; log calls
// arrive from several threads.
void Capture(std::string&& line, bool, const char*) {
  std::lock_guard<std::mutex> lock(g_lines_mut);
  g_lines.push_back(std::move(line));
  g_lines_cv.notify_all();
}
// Searches all lines kept so far, so one logged before the call is found as well. Gives up with
// false after ten seconds instead of hanging the test.
bool WaitForLine(const std::string& part) {
  std::unique_lock<std::mutex> lock(g_lines_mut);
  return g_lines_cv.wait_for(lock, std::chrono::seconds(10), [&] {
    for (const auto& l : g_lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  });
}

TEST(PreGenSlots, AFifthJobWaitsForOneOfFourAndAnUnwantedOneGivesUp) {
  logdetail::SetConsoleSink(&Capture);
  SequenceLogic::PreGenSlots slots;
  std::atomic<int> held{0};
  // Four jobs that hold their slots until they are let go together.
  std::vector<std::thread> threads;
  std::mutex hold_mut;
  std::condition_variable hold_cv;
  bool release_all = false;
  // Takes a slot, then keeps it until release_all is set. It captures the locals by reference, so
  // each thread must be joined before the test returns.
  auto holder = [&](std::string key) {
    if (!SequenceLogic::AcquirePreGenSlot(slots, key, [] { return true; })) return;
    ++held;
    std::unique_lock<std::mutex> lk(hold_mut);
    hold_cv.wait(lk, [&] { return release_all; });
    --held;
    lk.unlock();
    SequenceLogic::ReleasePreGenSlot(slots);
  };
  for (int i = 0; i < 4; ++i) threads.emplace_back(holder, "/s/h" + std::to_string(i) + "_layer_0");
  // All four slots must be taken before anyone else asks, or the next job would run instead of
  // queueing. The number counts running jobs, so the order in which the threads start does not
  // matter.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(WaitForLine("pre-generation running (" + std::to_string(i + 1) + "/4)"));

  // Despite its name, this flag steers the job /s/gone_layer_0; the thread called fifth is wanted
  // throughout.
  std::atomic<bool> fifth_wanted{true};
  // Starts as true so that a false can only come from AcquirePreGenSlot.
  std::atomic<bool> cancelled_result{true};
  std::thread unwanted([&] {
    cancelled_result = SequenceLogic::AcquirePreGenSlot(slots, "/s/gone_layer_0", [&] { return fifth_wanted.load(); });
  });
  ASSERT_TRUE(WaitForLine("pre-generation queued (4/4 running): /s/gone_layer_0"));
  std::atomic<bool> fifth_ran{false};
  std::thread fifth([&] {
    if (SequenceLogic::AcquirePreGenSlot(slots, "/s/fifth_layer_0", [] { return true; })) {
      fifth_ran = true;
      SequenceLogic::ReleasePreGenSlot(slots);
    }
  });
  ASSERT_TRUE(WaitForLine("pre-generation queued (4/4 running): /s/fifth_layer_0"));
  // Nothing wakes the slots here: the queued call has to ask its callback again by itself to
  // notice.
  fifth_wanted = false;
  unwanted.join();
  EXPECT_FALSE(cancelled_result.load());
  EXPECT_TRUE(WaitForLine("pre-generation cancelled before starting: /s/gone_layer_0"));
  EXPECT_FALSE(fifth_ran.load());
  {
    std::lock_guard<std::mutex> lk(slots.mutex);
    EXPECT_EQ(slots.running, 4);
  }
  EXPECT_EQ(held.load(), 4);
  {
    std::lock_guard<std::mutex> lk(hold_mut);
    release_all = true;
  }
  hold_cv.notify_all();
  fifth.join();
  for (auto& t : threads) t.join();
  EXPECT_TRUE(fifth_ran.load());
  // The running count before "/4" depends on how many holders have left by then, so only the end
  // of the line is matched.
  EXPECT_TRUE(WaitForLine("/4): /s/fifth_layer_0"));
  std::lock_guard<std::mutex> lk(slots.mutex);
  EXPECT_EQ(slots.running, 0);
  logdetail::SetConsoleSink(nullptr);
}

TEST(PreGenSlots, ReleaseNeverGoesBelowZeroAndAnUnwantedJobNeverQueues) {
  SequenceLogic::PreGenSlots slots;
  SequenceLogic::ReleasePreGenSlot(slots);
  EXPECT_EQ(slots.running, 0);
  // All slots are free, so the refusal comes from the callback alone, and it must leave the count
  // untouched.
  EXPECT_FALSE(SequenceLogic::AcquirePreGenSlot(slots, "k", [] { return false; }));
  EXPECT_EQ(slots.running, 0);
  EXPECT_TRUE(SequenceLogic::AcquirePreGenSlot(slots, "k", [] { return true; }));
  EXPECT_EQ(slots.running, 1);
}

}  // namespace
