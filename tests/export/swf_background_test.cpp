#include "export/swf_background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "app/core/profile.h"
#include "export/swf_render.h"
#include "export/swf_test_files.h"
#include "media/swf_sources.h"
#include "ui/shell/notifications.h"

namespace {

// The workers a test started are joined before the next one (and before the
// program ends, which would otherwise leave them unjoined).
void JoinWorkers() {
  StopSwfRenders(20000);
  swfdetail::ResetSwfRendersForTests();
}

using Clock = std::chrono::steady_clock;

// A render hook the test holds until it lets go.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int calls = 0;
  bool succeed = true;
};

bool WaitFor(const std::function<bool()>& done, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

bool Rendering(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_swf_pending_mut);
  return g_swf_rendering.count(path) > 0;
}

class SwfBackground : public ::testing::Test {
 protected:
  void SetUp() override {
    TakeFinishedSwfRenders();
    g_swf_rasterizer = [this](const std::string&, std::string* first, std::int32_t* frames, double*, std::string*) {
      std::unique_lock<std::mutex> lock(gate_.m);
      ++gate_.calls;
      gate_.cv.wait(lock, [this] { return gate_.open; });
      *first = "/cache/intro.0001.png";
      *frames = 250;
      return gate_.succeed;
    };
  }
  void TearDown() override {
    Release();
    WaitFor([] { return !Rendering("/m/intro.swf"); }, 10);
    JoinWorkers();
    g_swf_rasterizer = nullptr;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(gate_.m);
    gate_.open = true;
    gate_.cv.notify_all();
  }
  Gate gate_;
};

TEST_F(SwfBackground, OneRenderPerFileReachesTheLoopOnce) {
  StartSwfRenderAsync("/m/intro.swf", 1);
  EXPECT_EQ(CurrentMediaNotice(60), "intro.swf: rendering Flash frames...");
  StartSwfRenderAsync("/m/intro.swf", 0);  // dropped: the first is running
  ASSERT_TRUE(WaitFor([this] {
    std::lock_guard<std::mutex> lock(gate_.m);
    return gate_.calls == 1;
  }, 10));
  EXPECT_TRUE(TakeFinishedSwfRenders().empty());
  Release();
  ASSERT_TRUE(WaitFor([] { return !Rendering("/m/intro.swf"); }, 10));
  const std::vector<PendingSwfRender> ready = TakeFinishedSwfRenders();
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].path, "/m/intro.swf");
  EXPECT_EQ(ready[0].target, 1);
  EXPECT_EQ(CurrentMediaNotice(60), "intro.swf: 250 Flash frames rendered");
  EXPECT_TRUE(TakeFinishedSwfRenders().empty());
  std::lock_guard<std::mutex> lock(gate_.m);
  EXPECT_EQ(gate_.calls, 1);
}

TEST_F(SwfBackground, AFailedRenderHandsNothingOnAndMayBeTriedAgain) {
  gate_.succeed = false;
  Release();
  ShowMediaNotice("before");
  StartSwfRenderAsync("/m/intro.swf", 0);
  ASSERT_TRUE(WaitFor([this] {
    std::lock_guard<std::mutex> lock(gate_.m);
    return gate_.calls == 1 && !Rendering("/m/intro.swf");
  }, 10));
  EXPECT_TRUE(TakeFinishedSwfRenders().empty());
  // The worker adds no notice of its own: the start notice stays.
  EXPECT_EQ(CurrentMediaNotice(60), "intro.swf: rendering Flash frames...");
  StartSwfRenderAsync("/m/intro.swf", 0);
  ASSERT_TRUE(WaitFor([this] {
    std::lock_guard<std::mutex> lock(gate_.m);
    return gate_.calls == 2 && !Rendering("/m/intro.swf");
  }, 10));
}

// The close ends a render that is still running: its exporter child is
// stopped, its worker joined within the bound, and from then on nothing is
// handed to the loop and no render starts.
TEST(SwfBackgroundClose, StopsTheExporterJoinsTheWorkerAndTouchesNothingAfter) {
  TakeFinishedSwfRenders();
  std::atomic<int> status{-100};
  std::atomic<bool> started{false};
  g_swf_rasterizer = [&](const std::string&, std::string* first, std::int32_t* frames, double*, std::string*) {
    started.store(true);
    status.store(SwfRunProcess({"/bin/sleep", "120"}));
    *first = "/cache/long.0001.png";
    *frames = 1;
    return true;
  };
  StartSwfRenderAsync("/m/long.swf", 0);
  ASSERT_TRUE(WaitFor([&] { return started.load() && RunningSwfRenders() == 1; }, 10));
  EXPECT_EQ(StopSwfRenders(20000), 0);
  // Ended by the close, or kept from starting when the close came first.
  EXPECT_TRUE(status.load() == 128 + SIGTERM || status.load() == -1) << status.load();
  EXPECT_EQ(RunningSwfRenders(), 0);
  // The finished worker handed nothing over and left its mark alone.
  EXPECT_TRUE(TakeFinishedSwfRenders().empty());
  EXPECT_TRUE(Rendering("/m/long.swf"));
  StartSwfRenderAsync("/m/other.swf", 0);
  EXPECT_FALSE(Rendering("/m/other.swf"));
  EXPECT_EQ(SwfRunProcess({"/bin/true"}), -1);
  swfdetail::ResetSwfRendersForTests();
  {
    std::lock_guard<std::mutex> lock(g_swf_pending_mut);
    g_swf_rendering.erase("/m/long.swf");
  }
  g_swf_rasterizer = nullptr;
}

TEST(SwfProgress, FramesOnDiskAreCountedWhileTheRenderRuns) {
  namespace fs = std::filesystem;
  const fs::path swf = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "swf_progress" / "intro.swf";
  swftest::WriteBytes(swf, swftest::VectorSwf(3));
  const std::string folder = SwfRenderDir(GetUserDataDir(), swf.string());
  fs::remove_all(folder);
  std::atomic<bool> seen{false};
  g_swf_rasterizer = [&](const std::string&, std::string* first, std::int32_t* frames, double*, std::string*) {
    // Two of three frames written, then the render waits until the progress
    // notice has counted them (bounded).
    fs::create_directories(folder);
    std::ofstream(folder + "/1.png") << 1;
    std::ofstream(folder + "/2.PNG") << 2;
    std::ofstream(folder + "/notes.txt") << "not a frame";
    seen = WaitFor([] { return CurrentMediaNotice(60) == "intro.swf: rendering Flash frames 2 / 3..."; }, 20);
    *first = folder + "/intro.0001.png";
    *frames = 3;
    return true;
  };
  StartSwfRenderAsync(swf.string(), 0);
  ASSERT_TRUE(WaitFor([&] { return !Rendering(swf.string()); }, 30));
  EXPECT_TRUE(seen.load());
  EXPECT_EQ(CurrentMediaNotice(60), "intro.swf: 3 Flash frames rendered");
  EXPECT_EQ(TakeFinishedSwfRenders().size(), 1u);
  JoinWorkers();
  g_swf_rasterizer = nullptr;
  fs::remove_all(folder);
}

TEST(SwfProgress, NoticeCountsFramesAgainstTheHeadersTotal) {
  EXPECT_EQ(SwfProgressNotice("intro.swf", 120, 250), "intro.swf: rendering Flash frames 120 / 250...");
  EXPECT_EQ(SwfProgressNotice("intro.swf", 120, 0), "intro.swf: rendering Flash frames 120...");
  EXPECT_EQ(SwfProgressNotice("intro.swf", 0, 250), "");
}

}  // namespace
