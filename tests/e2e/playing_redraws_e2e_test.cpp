// A playing player draws one turn per frame of the clip, also while the
// colour panel's histogram measures the picture: the capture rides on the
// frames' own turns instead of asking for turns between them (each turn
// redraws the whole window, which on a software renderer costs more than
// decoding the frame).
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

long long Count(const nlohmann::json& s, const char* block, const char* key) {
  if (!s.is_object() || !s.contains(block) || !s[block].is_object()) return -1;
  return s[block].value(key, -1LL);
}

TEST(PlayingRedrawsE2E, OneTurnPerFrameWhileTheHistogramMeasuresThePicture) {
  const std::string clip = e2e::FrameCodedClip("coded_720p_25_1200f.mp4", 1280, 720, "25", 1200);
  ASSERT_FALSE(clip.empty());
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "playing_redraws").string();
  e2e::FreshDir(root);
  e2e::Player p(root, {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  nlohmann::json s = p.RequestUntil(
      {{"cmd", "status"}},
      [](const nlohmann::json& r) { return r["scopes"].value("visible", false) && Count(r, "scopes", "captures") > 0; },
      30);
  ASSERT_TRUE(s["scopes"].value("visible", false)) << "no scope on screen: " << s["scopes"].dump().substr(0, 400);
  ASSERT_EQ(p.Request({{"cmd", "play"}})["status"], "ok");
  // Playback under way: the frames come due one after another.
  s = p.RequestUntil(
      {{"cmd", "status"}}, [](const nlohmann::json& r) { return Count(r, "playback", "frames_due") >= 25; }, 30);
  ASSERT_GE(Count(s, "playback", "frames_due"), 25) << s["playback"].dump().substr(0, 400);
  const long long due0 = Count(s, "playback", "frames_due"), turns0 = Count(s, "redraw", "frames");
  const long long captures0 = Count(s, "scopes", "captures");
  const auto t0 = Clock::now();
  int polls = 0;
  // One status a second (each request draws a few turns itself), until 75
  // more frames came due.
  while (Since(t0) < 30 && Count(s, "playback", "frames_due") - due0 < 75) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    s = p.Request({{"cmd", "status"}});
    ++polls;
  }
  const long long due = Count(s, "playback", "frames_due") - due0, turns = Count(s, "redraw", "frames") - turns0;
  ASSERT_GE(due, 75) << "playback stopped: " << s["playback"].dump().substr(0, 400);
  // A turn per frame, three for each status request, and a few to spare; a
  // capture asking for its own turns draws about twice as many.
  EXPECT_LE(turns, due + due / 8 + polls * 3 + 6)
      << turns << " turns for " << due << " frames; " << s["redraw"].dump();
  // The histogram still follows the picture.
  EXPECT_GE(Count(s, "scopes", "captures") - captures0, due / 4) << s["scopes"].dump().substr(0, 400);
  p.Request({{"cmd", "quit"}});
  p.WaitExit(20);
}

}  // namespace
