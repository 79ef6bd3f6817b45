// A movie that decodes slower than it plays (a heavy clip, a loaded machine):
// the clock keeps its pace, frames that could only come late are dropped, and
// the picture keeps up with the playhead instead of falling ever further
// behind it. VP_TEST_DECODE_DELAY_MS makes every picture read take that long.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "coded_clip.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

int PlayheadOf(e2e::Player& p) {
  const nlohmann::json s = p.Request({{"cmd", "status"}});
  return s.is_object() && s.contains("playback") ? s["playback"].value("currentFrame", -1) : -1;
}

int CodeOnScreen(e2e::Player& p) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadViewer(w, h, rgb)) return -1;
  return e2e::FrameCodeOnScreen(rgb, w, h);
}

TEST(LateFramesE2E, ASlowDecoderDropsLateFramesAndThePictureFollowsTheClock) {
  struct Kind {
    const char* what;
    std::string clip;
    int max_lag;       // frames the picture may trail the playhead
    int min_pictures;  // distinct pictures over the measured seconds
  };
  // 100 ms a picture against 40 ms a frame: the reader makes at most 10 of
  // the 25 pictures due each second.
  const std::vector<Kind> kinds = {
      {"intra-only (MJPEG)",
       e2e::FrameCodedClipWith("coded_360p_mjpeg_25_400f.mov", 640, 360, "25", 400, "-c:v mjpeg -q:v 5 -pix_fmt yuvj420p"),
       30, 10},
      {"long GOP (H.264, a keyframe every 24 frames)",
       e2e::FrameCodedClipWith("coded_360p_g24_25_400f.mp4", 640, 360, "25", 400,
                           "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 24"),
       60, 5},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    ASSERT_FALSE(k.clip.empty());
    const std::string root =
        (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / ("late_frames_" + fs::path(k.clip).stem().string()))
            .string();
    e2e::FreshDir(root);
    e2e::Player p(root, root, {"VP_TEST_DECODE_DELAY_MS=100"}, {k.clip}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    ASSERT_TRUE(e2e::ShowsFrameCode(p, 0, 30));
    ASSERT_EQ(p.Request({{"cmd", "set-playlist-playback"}, {"loop_mode", 0}})["status"], "ok");
    ASSERT_EQ(p.Request({{"cmd", "play"}})["status"], "ok");
    // Two seconds in, a reader that hands over every frame is already behind.
    const nlohmann::json started =
        p.RequestUntil({{"cmd", "status"}},
                       [](const nlohmann::json& s) { return s["playback"].value("currentFrame", -1) >= 50; }, 20);
    ASSERT_GE(started["playback"].value("currentFrame", -1), 50);
    const int from = started["playback"].value("currentFrame", -1);
    std::set<int> pictures;
    int worst_lag = 0, samples = 0, playhead = from;
    const auto t0 = Clock::now();
    while (Since(t0) < 5) {
      const int shown = CodeOnScreen(p);
      playhead = PlayheadOf(p);
      if (shown >= 0 && playhead >= 0) {
        EXPECT_LE(shown, playhead + 1) << "the picture ran ahead of the playhead";
        worst_lag = std::max(worst_lag, playhead - shown);
        pictures.insert(shown);
        ++samples;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    const double seconds = Since(t0);
    ASSERT_GT(samples, 10);
    // The clock keeps the clip's rate (a loaded machine may slow the loop a little).
    EXPECT_GE(playhead - from, static_cast<int>(0.6 * 25 * seconds)) << "the clock slowed down with the decoder";
    EXPECT_LE(worst_lag, k.max_lag) << "the picture fell behind the playhead";
    EXPECT_GE(static_cast<int>(pictures.size()), k.min_pictures) << "the picture stalled";
    p.Request({{"cmd", "quit"}});
    p.WaitExit(20);
  }
}

double PlaybackCount(const nlohmann::json& s, const char* key) {
  return s.is_object() && s.contains("playback") && s["playback"].is_object() ? s["playback"].value(key, 0.0) : 0.0;
}

double PicturesMadeByA(const nlohmann::json& s) {
  if (!s.is_object() || !s.contains("decode") || !s["decode"].is_object()) return 0.0;
  const nlohmann::json& d = s["decode"];
  return d.contains("counts") && d["counts"].is_object() ? d["counts"].value("video_a", 0.0) : 0.0;
}

// One reader making a picture in 100 ms presents at most 10 of the 25 frames
// due each second; decoders beside it, each making a frame further ahead,
// present most of them, in order and in time.
TEST(LateFramesE2E, AnIntraFilmTooSlowForOneDecoderIsMadeByMoreBesideIt) {
  const std::string clip =
      e2e::FrameCodedClipWith("coded_360p_mjpeg_25_400f.mov", 640, 360, "25", 400, "-c:v mjpeg -q:v 5 -pix_fmt yuvj420p");
  ASSERT_FALSE(clip.empty());
  const std::string root = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "late_frames_decoders_ahead").string();
  e2e::FreshDir(root);
  e2e::Player p(root, root, {"VP_TEST_DECODE_DELAY_MS=100"}, {clip}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 0, 30));
  ASSERT_EQ(p.Request({{"cmd", "set-playlist-playback"}, {"loop_mode", 0}})["status"], "ok");
  ASSERT_EQ(p.Request({{"cmd", "play"}})["status"], "ok");
  // The reader measures a few pictures before the others join it.
  const nlohmann::json a = p.RequestUntil(
      {{"cmd", "status"}}, [](const nlohmann::json& s) { return s["playback"].value("currentFrame", -1) >= 50; }, 20);
  const int from = a["playback"].value("currentFrame", -1);
  ASSERT_GE(from, 50);
  int worst_ahead = -1000, samples = 0;
  nlohmann::json b;
  const auto t0 = Clock::now();
  while (Since(t0) < 20) {
    const int shown = CodeOnScreen(p);
    b = p.Request({{"cmd", "status"}});
    const int playhead = b.is_object() ? b["playback"].value("currentFrame", -1) : -1;
    if (shown >= 0 && playhead >= 0) {
      worst_ahead = std::max(worst_ahead, shown - playhead);
      ++samples;
    }
    if (playhead >= from + 125) break;
  }
  ASSERT_GE(b["playback"].value("currentFrame", -1), from + 125) << "the clock stalled";
  ASSERT_GT(samples, 5);
  EXPECT_LE(worst_ahead, 1) << "a picture was shown before its time";
  const double seconds = Since(t0);
  const double due = PlaybackCount(b, "frames_due") - PlaybackCount(a, "frames_due");
  const double lost = PlaybackCount(b, "lost_frames") - PlaybackCount(a, "lost_frames");
  const double made = PicturesMadeByA(b) - PicturesMadeByA(a);
  ASSERT_GT(due, 100);
  // One reader makes at most 10 pictures a second and so shows at most 0.4
  // of the frames due; a loaded machine loses some of the rest on the way
  // to the screen, so the bounds keep clear of the one-reader ceiling only.
  EXPECT_GE(made / seconds, 15.0) << made << " pictures made in " << seconds << " s";
  EXPECT_GE((due - lost) / due, 0.45) << lost << " of " << due << " frames due were lost";
  EXPECT_NE(p.Log().find("decoders read ahead of the playhead"), std::string::npos);
  p.Request({{"cmd", "quit"}});
  p.WaitExit(20);
}

}  // namespace
