/*
 * Runs the redraw wait against a real but hidden GLFW window. The fixture starts GLFW, makes a
 * context current and drains the events of window creation. Each test then clears the pending
 * wakes, fills in a record's facts and waits through the GLFW event pump. The wait writes its wake
 * reason back into that same record.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "media/redraw_glfw.h"

namespace {

struct Glfw : ::testing::Test {
  GLFWwindow* window = nullptr;
  void SetUp() override {
    ASSERT_TRUE(glfwInit()) << "no display";
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(320, 200, "redraw", nullptr, nullptr);
    ASSERT_TRUE(window);
    glfwMakeContextCurrent(window);
    // The window's own creation events would end the first wait as input.
    for (int i = 0; i < 20; ++i) {
      glfwWaitEventsTimeout(0.01);
      glfwPollEvents();
    }
  }
  void TearDown() override {
    // Comes before glfwTerminate so that no installed poster outlives GLFW. The second test gets
    // here without having installed one.
    RemoveWakePoster();
    if (window) glfwDestroyWindow(window);
    glfwTerminate();
  }
};

TEST_F(Glfw, AWorkerWakeEndsTheWaitAtOnce) {
  RedrawLogic::PendingWakes().store(0);
  InstallWakePoster();
  RedrawRecord rec;
  rec.facts.last_input = -100;  // idle: the wait would last 1 s
  rec.facts.refresh_hz = 60;
  std::thread worker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Thumbnail);
  });
  const auto t0 = std::chrono::steady_clock::now();
  RedrawLogic::WaitForNextFrame(rec, GlfwEventPump(nullptr));
  const auto waited = std::chrono::steady_clock::now() - t0;
  worker.join();
  EXPECT_EQ(RedrawLogic::WakeReason(rec.last_wake), RedrawLogic::WakeReason::Thumbnail);
  // 900 ms lies between the worker's 50 ms and the 1 s idle wait, so a wait that merely ran out
  // fails here.
  EXPECT_LT(waited, std::chrono::milliseconds(900));
  EXPECT_EQ(rec.facts.frames_to_draw, 1);
}

TEST_F(Glfw, IdleWaitEndsWithSafetyAndTheRateIsNeverZero) {
  RedrawLogic::PendingWakes().store(0);
  RedrawRecord rec;
  rec.facts.last_input = -100;
  rec.facts.scheduled = glfwGetTime() + 0.2;
  RedrawLogic::WaitForNextFrame(rec, GlfwEventPump(nullptr));
  EXPECT_EQ(RedrawLogic::WakeReason(rec.last_wake), RedrawLogic::WakeReason::Scheduled);
  // Scheduled 0.2 s ahead; the 0.05 s of slack covers the time spent before the wait starts.
  EXPECT_GE(rec.waited_seconds, 0.15);
  const int hz = DisplayRefreshHz(window);
  EXPECT_GT(hz, 0);
  EXPECT_GT(DisplayRefreshHz(nullptr), 0);
  ApplyVSync(1);
  ApplyVSync(1);
  ApplyVSync(0);
}

}  // namespace
