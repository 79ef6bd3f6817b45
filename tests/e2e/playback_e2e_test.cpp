// Playback a reviewer can trust, on the real player: a clip longer than the
// RAM cache plays to its end with the playhead's own frame on screen, and
// clips play at their own frame rate.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf).string();
}

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

nlohmann::json Playback(e2e::Player& p) {
  const nlohmann::json s = p.Request({{"cmd", "status"}});
  return s.is_object() && s.contains("playback") ? s["playback"] : nlohmann::json();
}

// Until the movie's frame count is known (the decode health of track A).
bool WaitForFrames(e2e::Player& p, double seconds) {
  const auto t0 = Clock::now();
  while (Since(t0) < seconds) {
    const nlohmann::json s = p.Request({{"cmd", "status"}});
    if (s.is_object() && s.contains("decode") && s["decode"]["read_a"].value("frames", 0) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int CodeOnScreen(e2e::Player& p) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadViewer(w, h, rgb)) return -1;
  return e2e::FrameCodeOnScreen(rgb, w, h);
}

// Waits until the window shows frame `want`; returns what it showed last.
int WaitForCode(e2e::Player& p, int want, double seconds) {
  const auto t0 = Clock::now();
  int got = -1;
  while (Since(t0) < seconds) {
    got = CodeOnScreen(p);
    if (got == want) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return got;
}

TEST(PlaybackE2E, AClipLongerThanTheCachePlaysToItsEndShowingThePlayheadsFrame) {
  // 300 frames of 1080p: about 1.8 GB decoded, far beyond the cache of a
  // 2 GB machine.
  const std::string clip = e2e::FrameCodedClip("coded_1080p_300f.mp4", 1920, 1080, "25", 300);
  ASSERT_FALSE(clip.empty());
  const std::string root = Root("long_clip_small_cache");
  e2e::Player p(root, root, {"VP_SIMULATED_RAM_GB=2"}, {clip}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(WaitForFrames(p, 20));
  ASSERT_EQ(WaitForCode(p, 0, 20), 0);
  // The player starts looping the shot; this test plays it to its end once.
  ASSERT_EQ(p.Request({{"cmd", "set-playlist-playback"}, {"loop_mode", 0}})["status"], "ok");

  // Pauses on the way: the picture settles on exactly the playhead's frame.
  ASSERT_EQ(p.Request({{"cmd", "play"}})["status"], "ok");
  int pauses = 0;
  int worst_lag = 0;
  int last_shown = -1;
  const auto t0 = Clock::now();
  while (Since(t0) < 40) {
    const int before = Playback(p).value("currentFrame", -1);
    const int shown = CodeOnScreen(p);
    const nlohmann::json after = Playback(p);
    const int now = after.value("currentFrame", -1);
    if (shown >= 0) {
      // Never a frame the playhead has not reached, never far behind it.
      EXPECT_LE(shown, now) << "the picture ran ahead of the playhead";
      worst_lag = std::max(worst_lag, before - shown);
      EXPECT_GE(shown, last_shown - 1) << "the picture went backwards while playing forward";
      last_shown = shown;
    }
    if (after.value("state", "") != "playing") break;
    if ((now > 100 && pauses == 0) || (now > 200 && pauses == 1)) {
      ASSERT_EQ(p.Request({{"cmd", "pause"}})["status"], "ok");
      const int at = Playback(p).value("currentFrame", -1);
      EXPECT_EQ(WaitForCode(p, at, 15), at) << "paused at " << at;
      ++pauses;
      ASSERT_EQ(p.Request({{"cmd", "play"}})["status"], "ok");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  EXPECT_EQ(pauses, 2);
  // A picture that stops while the playhead runs on falls seconds behind.
  EXPECT_LE(worst_lag, 25) << "the picture fell behind the playhead";
  // Played to the end, and the last frame is on screen.
  const nlohmann::json end = Playback(p);
  EXPECT_EQ(end.value("state", ""), "paused");
  EXPECT_EQ(end.value("currentFrame", -1), 299);
  EXPECT_EQ(WaitForCode(p, 299, 15), 299);
  EXPECT_NE(p.Log().find("(simulated, VP_SIMULATED_RAM_GB)"), std::string::npos);
}

TEST(PlaybackE2E, RefusedAllocationsAreRelievedAndThePictureIsRight) {
  // Every fifth new buffer of the decoding threads is refused.
  const std::string clip = e2e::FrameCodedClip("coded_720p_200f.mp4", 1280, 720, "25", 200);
  ASSERT_FALSE(clip.empty());
  const std::string root = Root("refused_allocations");
  e2e::Player p(root, root, {"VP_TEST_REFUSE_ALLOCATIONS=5"}, {clip}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(WaitForFrames(p, 20));
  ASSERT_EQ(p.Request({{"cmd", "play"}})["status"], "ok");
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_EQ(p.Request({{"cmd", "pause"}})["status"], "ok");
  const int at = Playback(p).value("currentFrame", -1);
  EXPECT_GT(at, 10);
  EXPECT_EQ(WaitForCode(p, at, 20), at) << "the paused frame never reached the screen";
  // The refusals went through the relief, as the log tells the user.
  const std::string log = p.Log();
  EXPECT_NE(log.find("memory refused at frame"), std::string::npos) << log.substr(0, 4000);
  EXPECT_NE(log.find("refusals so far"), std::string::npos);
  // Seeking on still works and shows the frame.
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 150}})["status"], "ok");
  EXPECT_EQ(WaitForCode(p, 150, 20), 150);
  p.Request({{"cmd", "quit"}});
  EXPECT_EQ(p.WaitExit(20), 0);
}

TEST(PlaybackE2E, ASmallCommitLimitKeepsTheCacheSmall) {
  const std::string clip = e2e::FrameCodedClip("coded_1080p_300f.mp4", 1920, 1080, "25", 300);
  ASSERT_FALSE(clip.empty());
  auto cached_after_play = [&](const std::string& leaf, const std::vector<std::string>& env, std::string* log) {
    const std::string root = Root(leaf);
    e2e::Player p(root, root, env, {clip}, true);
    if (!p.Connect(20) || !WaitForFrames(p, 20)) return -1.0;
    p.Request({{"cmd", "play"}});
    std::this_thread::sleep_for(std::chrono::seconds(5));
    p.Request({{"cmd", "pause"}});
    const nlohmann::json info = p.Request({{"cmd", "ram-info"}});
    *log = p.Log();
    p.Request({{"cmd", "quit"}});
    p.WaitExit(20);
    return info.value("cache_bytes", -1.0);
  };
  std::string plain_log, small_log;
  const double plain = cached_after_play("commit_plain", {}, &plain_log);
  const double small = cached_after_play("commit_small", {"VP_SIMULATED_COMMIT_GB=2"}, &small_log);
  // Five seconds of 1080p played are over 500 MB kept; a 2 GB commit limit
  // leaves the cache its floor of 128 MiB (and the frame being filed).
  EXPECT_GT(plain, 400e6);
  EXPECT_GE(small, 0.0);
  EXPECT_LT(small, 160e6);
  EXPECT_NE(small_log.find("commit free"), std::string::npos);
  EXPECT_NE(small_log.find("of 2.0 GB"), std::string::npos);
}

TEST(PlaybackE2E, ASeekIsTracedUntilItsFrameIsPresented) {
  const std::string clip = e2e::FrameCodedClip("coded_720p_200f.mp4", 1280, 720, "25", 200);
  ASSERT_FALSE(clip.empty());
  const std::string root = Root("seek_trace");
  e2e::Player p(root, {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(WaitForFrames(p, 20));
  ASSERT_EQ(WaitForCode(p, 0, 20), 0);
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 150}})["status"], "ok");
  ASSERT_EQ(WaitForCode(p, 150, 20), 150);
  nlohmann::json trace;
  const auto t0 = Clock::now();
  while (Since(t0) < 10) {
    trace = Playback(p)["seek"];
    if (trace.is_object() && trace.value("presented_ms", -1.0) >= 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(trace.is_object()) << trace.dump();
  EXPECT_EQ(trace.value("target", -1), 150);
  auto ms = [&trace](const char* key) {
    const nlohmann::json& v = trace[key];
    return v.is_number() ? v.get<double>() : -1.0;
  };
  const double drawn = ms("drawn_ms");
  const double presented = ms("presented_ms");
  EXPECT_GE(drawn, 0.0);
  EXPECT_GE(presented, drawn);
  // A frame the read-ahead had already cached needs no request.
  if (!trace.value("was_in_ram", false)) {
    EXPECT_GE(ms("requested_ms"), 0.0);
    EXPECT_LE(ms("requested_ms"), drawn);
  }
  EXPECT_LT(presented, 10000.0) << "times are milliseconds since the seek";
  const int count = trace.value("count", 0);
  // Playing on from there starts no new trace.
  ASSERT_EQ(p.Request({{"cmd", "play"}})["status"], "ok");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ASSERT_EQ(p.Request({{"cmd", "pause"}})["status"], "ok");
  EXPECT_EQ(Playback(p)["seek"].value("count", 0), count);
  p.Request({{"cmd", "quit"}});
  EXPECT_EQ(p.WaitExit(20), 0);
}

TEST(PlaybackE2E, ClipsPlayAtTheirOwnRate) {
  struct Rate {
    const char* ffmpeg;
    double fps;
  } rates[] = {{"24000/1001", 24000.0 / 1001.0}, {"24", 24.0}, {"25", 25.0}, {"30000/1001", 30000.0 / 1001.0},
               {"60", 60.0}};
  for (const Rate& r : rates) {
    const std::string name = std::string("coded_rate_") + std::to_string(int(r.fps * 1000)) + ".mp4";
    // Longer than the measured span, so it never reaches its end.
    const std::string clip = e2e::FrameCodedClip(name, 320, 180, r.ffmpeg, int(std::ceil(r.fps * 16)));
    ASSERT_FALSE(clip.empty());
    const std::string root = Root(std::string("rate_") + std::to_string(int(r.fps * 1000)));
    e2e::Player p(root, {clip});
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    ASSERT_TRUE(WaitForFrames(p, 20));
    const nlohmann::json pb = Playback(p);
    EXPECT_NEAR(pb.value("fps", 0.0), r.fps, 0.01) << r.ffmpeg;
    ASSERT_EQ(p.Request({{"cmd", "play"}})["status"], "ok");
    // The start of a run may hold the clock for its first frames; measure after.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int f0 = Playback(p).value("currentFrame", -1);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const int f1 = Playback(p).value("currentFrame", -1);
    const double wall = Since(t0);
    const double measured = (f1 - f0) / wall;
    // Never faster than the clip's rate. Slower only by what a loaded machine
    // costs: the cold-play hold keeps the playhead while the cache catches up.
    // The exact rate is the reported "fps" above and the step's unit tests.
    EXPECT_LE(measured, r.fps * 1.02) << r.ffmpeg << ": " << f1 - f0 << " frames in " << wall << " s";
    EXPECT_GE(measured, r.fps * 0.92) << r.ffmpeg << ": " << f1 - f0 << " frames in " << wall << " s";
    p.Request({{"cmd", "quit"}});
    EXPECT_EQ(p.WaitExit(20), 0);
  }
}

}  // namespace
