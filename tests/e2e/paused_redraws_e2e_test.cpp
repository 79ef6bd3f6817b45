// A paused player whose timeline strip is being made (thumbnails landing one
// after another) draws a few turns a second, not one turn per thumbnail: each
// turn redraws the whole window, which on a software renderer costs far more
// than the thumbnail itself.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

long long Thumbnails(const nlohmann::json& s) {
  if (!s.is_object() || !s.contains("timeline_ui") || !s["timeline_ui"].is_object()) return -1;
  return s["timeline_ui"].value("thumbnails_a", -1LL);
}

long long Turns(const nlohmann::json& s) {
  if (!s.is_object() || !s.contains("redraw") || !s["redraw"].is_object()) return -1;
  return s["redraw"].value("frames", -1LL);
}

TEST(PausedRedrawsE2E, ThumbnailsLandingWhilePausedAreDrawnAFewTimesASecond) {
  // 1,200 frames: the strip is about a hundred thumbnails, made one by one
  // over several seconds.
  const std::string clip = e2e::FrameCodedClip("coded_720p_25_1200f.mp4", 1280, 720, "25", 1200);
  ASSERT_FALSE(clip.empty());
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "paused_thumbnail_redraws").string();
  e2e::FreshDir(root);
  e2e::Player p(root, {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "pause"}})["status"], "ok");
  // The strip has begun, and the start's own turns (a second after the last
  // input event) are over.
  nlohmann::json s = p.RequestUntil(
      {{"cmd", "status"}},
      [](const nlohmann::json& r) { return Thumbnails(r) > 0 && r["redraw"].value("state", "") == "asleep"; }, 30);
  ASSERT_GT(Thumbnails(s), 0) << "no thumbnail came: " << s.value("timeline_ui", nlohmann::json()).dump().substr(0, 400);
  const long long thumbs0 = Thumbnails(s), turns0 = Turns(s);
  const auto t0 = Clock::now();
  int polls = 0;
  // One status a second (each request draws a few turns itself), until 20
  // more thumbnails have landed.
  while (Since(t0) < 30 && Thumbnails(s) - thumbs0 < 20) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    s = p.Request({{"cmd", "status"}});
    ++polls;
  }
  const double seconds = Since(t0);
  const long long thumbs = Thumbnails(s) - thumbs0, turns = Turns(s) - turns0;
  ASSERT_GE(thumbs, 20) << "the strip stopped growing";
  // Four turns a second for the thumbnails, three for each status request,
  // and a few to spare.
  EXPECT_LE(turns, static_cast<long long>(seconds * 4 + polls * 3 + 6))
      << turns << " turns drawn in " << seconds << " s for " << thumbs << " thumbnails; " << s["redraw"].dump();
  p.Request({{"cmd", "quit"}});
  p.WaitExit(20);
}

}  // namespace
