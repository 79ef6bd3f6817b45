#include "playlist/strip_job_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// The close joins the strip jobs that end within its bound and leaves one
// stuck in a slow read, so the quit stays prompt; a later call joins it.
TEST(StripJobThreads, TheCloseJoinsWhatEndsAndLeavesASlowJobWithinItsBound) {
  std::mutex mut;
  std::condition_variable cv;
  bool open = false;
  std::atomic<bool> quick_done{false};
  stripdetail::StartJobThread("vp-test-slow", [&] {
    std::unique_lock<std::mutex> lk(mut);
    cv.wait(lk, [&] { return open; });
  });
  stripdetail::StartJobThread("vp-test-quick", [&] { quick_done.store(true); });
  for (int i = 0; i < 5000 && !quick_done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(quick_done.load());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(JoinStripJobs(std::chrono::milliseconds(100)), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  {
    std::lock_guard<std::mutex> lk(mut);
    open = true;
  }
  cv.notify_all();
  EXPECT_EQ(JoinStripJobs(std::chrono::seconds(30)), 0);
}

}  // namespace
