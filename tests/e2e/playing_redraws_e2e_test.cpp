// A playing player draws one turn per frame of the clip, also while the
// colour panel's histogram measures the picture: the capture rides on the
// frames' own turns instead of asking for turns between them (a turn costs a
// software renderer more than decoding the frame). A playing turn redraws
// only the picture and what changed around it, and the window still shows
// every frame in order and the paused one at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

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

TEST(PlayingRedrawsE2E, APlayingTurnRedrawsOnlyWhatChangedAndTheWindowFollowsThePicture) {
  const std::string clip = e2e::FrameCodedClip("coded_720p_25_1200f.mp4", 1280, 720, "25", 1200);
  ASSERT_FALSE(clip.empty());
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "partial_redraws").string();
  e2e::FreshDir(root);
  e2e::Player p(root, {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 0, 30)) << "the first frame never reached the screen";
  nlohmann::json s = p.Request({{"cmd", "status"}});
  const long long partial0 = Count(s, "redraw", "partial");
  ASSERT_GE(partial0, 0) << s["redraw"].dump();
  ASSERT_EQ(p.Request({{"cmd", "play"}})["status"], "ok");
  // The window read back while it plays: the frames come in order.
  int last = -1, distinct = 0;
  double worst_share = 0;
  const auto t0 = Clock::now();
  while (Since(t0) < 30 && distinct < 15) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (p.ReadViewer(w, h, rgb) && w > 0 && h > 0) {
      const int code = e2e::FrameCodeOnScreen(rgb, w, h);
      if (code >= 0) {
        EXPECT_GE(code, last) << "the picture went backwards while playing forward";
        if (code > last) ++distinct;
        last = std::max(last, code);
      }
    }
    s = p.Request({{"cmd", "status"}});
    if (s["redraw"].contains("drawn_share") && s["redraw"].value("partial", 0LL) > partial0)
      worst_share = std::max(worst_share, s["redraw"].value("drawn_share", 1.0));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(distinct, 15) << "the window did not follow the picture";
  s = p.Request({{"cmd", "status"}});
  const long long partial = Count(s, "redraw", "partial") - partial0;
  // Most playing turns redraw a part: the picture is about a third of the
  // window, the playhead and the readouts little more.
  EXPECT_GE(partial, 25) << s["redraw"].dump();
  EXPECT_GT(worst_share, 0.0);
  EXPECT_LT(worst_share, 0.75) << s["redraw"].dump();
  ASSERT_EQ(p.Request({{"cmd", "pause"}})["status"], "ok");
  const int at = p.Request({{"cmd", "status"}})["playback"].value("currentFrame", -1);
  EXPECT_TRUE(e2e::ShowsFrameCode(p, at, 15)) << "the paused frame " << at << " is not the one on screen";
  p.Request({{"cmd", "quit"}});
  p.WaitExit(20);
}

}  // namespace
