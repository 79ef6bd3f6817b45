// The start of playback as a reviewer sees it, on the real player: a movie
// opened with "Start playback when a file is opened" shows its first frame
// first, then plays on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// The frame code the viewer shows, -1 when none (no window, no picture yet).
int CodeInViewer(e2e::Player& p) {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadViewer(width, height, rgb) || width <= 0 || height <= 0) return -1;
  return e2e::FrameCodeOnScreen(rgb, width, height);
}

// The first frame code the viewer shows, read as often as the window
// allows; -1 when none comes within two minutes or the player ends.
int FirstCodeInViewer(e2e::Player& p) {
  const auto t0 = Clock::now();
  int first = -1;
  while (first < 0 && Since(t0) < 120 && p.Running()) {
    first = CodeInViewer(p);
    if (first < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return first;
}

// A profile whose settings play a file as soon as it is opened (a fresh
// profile's default), with the level already chosen.
std::string AutoplayHome(const std::string& leaf) {
  const fs::path home = Root(leaf + "-home");
  fs::remove_all(home);
  const fs::path profile = home / "config" / "vestrel-review";
  fs::create_directories(profile);
  std::ofstream(profile / "session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": true})" << "\n";
  return home.string();
}

TEST(PlaybackStart, AMovieOpenedToPlayShowsItsFirstFrameFirst) {
  // Four frames a second: every frame stays on screen long enough for the
  // read-back to see it, and a clock started early is a frame ahead within
  // a quarter of a second. 336 is 14 whole cells of the code.
  const std::string clip = e2e::FrameCodedClip("autoplay_start_4fps_40f_336.mp4", 336, 252, "4", 40);
  const std::string home = AutoplayHome("autoplay-start");
  e2e::Player p(Root("autoplay-start"), home, {}, {clip}, true);
  ASSERT_TRUE(p.Connect(60));
  const int first = FirstCodeInViewer(p);
  if (first < 0) e2e::SaveWindowPpm(p, Root("autoplay-start") + "/window.ppm");
  ASSERT_GE(first, 0) << "no frame of the clip reached the window";
  EXPECT_EQ(first, 0) << "the first picture on screen was frame " << first;
  // And it plays on from there.
  int later = first;
  const auto t1 = Clock::now();
  while (later < 3 && Since(t1) < 60) {
    const int code = CodeInViewer(p);
    if (code > later) later = code;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(later, 3) << "the movie did not play on after its first frame";
  const nlohmann::json s = p.Request({{"cmd", "status"}});
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["playback"].value("state", ""), "playing");
  if (::testing::Test::HasFailure()) e2e::SaveWindowPpm(p, Root("autoplay-start") + "/window.ppm");
}

// The first drawing on a fresh profile: the interface's shaders were
// compiled ahead on a worker while the picture was drawn alone first, and
// the window shows the clip's first frame with the interface around it.
TEST(PlaybackStart, TheFirstDrawingFindsTheInterfacesShadersCompiledAheadAndDrawsThePictureFirst) {
  const std::string clip = e2e::FrameCodedClip("autoplay_start_4fps_40f_336.mp4", 336, 252, "4", 40);
  const std::string home = AutoplayHome("first-drawing");
  e2e::Player p(Root("first-drawing"), home, {}, {clip}, true);
  ASSERT_TRUE(p.Connect(60));
  EXPECT_EQ(FirstCodeInViewer(p), 0);
  const nlohmann::json s = p.Request({{"cmd", "status"}});
  ASSERT_TRUE(s.is_object() && s.contains("redraw") && s["redraw"].contains("first_drawing")) << s.dump();
  const nlohmann::json& f = s["redraw"]["first_drawing"];
  EXPECT_EQ(f.value("state", ""), "done") << f.dump();
  EXPECT_GT(f.value("worker_ms", 0.0), 0.0) << f.dump();
  // The viewer's program section: its callback, the picture and the reset.
  EXPECT_EQ(f.value("pictures_first", 0), 1) << f.dump();
  EXPECT_LE(f.value("waited_ms", 1e9), 600.0) << f.dump();
  EXPECT_NE(p.Log().find("[Shader] the interface's shaders compiled ahead on vp-gl-warm in"), std::string::npos)
      << p.Log();
  if (::testing::Test::HasFailure()) e2e::SaveWindowPpm(p, Root("first-drawing") + "/window.ppm");
}

// Whether the process maps the image library (OpenImageIO) into its memory.
bool MapsImageLibrary(int pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream all;
  all << maps.rdbuf();
  return all.str().find("libOpenImageIO") != std::string::npos;
}

// A movie's start needs nothing of the image library: its first picture is
// on screen and it plays with the library not even mapped; once paused the
// library loads on its own, and a still opened next shows its picture.
TEST(PlaybackStart, AMovieStartsWithoutTheImageLibraryThatLoadsOnceIdleForTheStillsAfter) {
  const std::string clip = e2e::FrameCodedClip("autoplay_start_4fps_40f_336.mp4", 336, 252, "4", 40);
  const fs::path dir = Root("image-library-later");
  const fs::path media = Root("image-library-later-media");
  fs::create_directories(media);
  // Frame 7 of the clip as a TIFF: a format only the image library reads.
  const fs::path still = media / "frame7.tif";
  if (!fs::exists(still)) {
    const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + clip +
                            "' -vf 'select=eq(n\\,7)' -frames:v 1 -pix_fmt rgb24 '" + still.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  e2e::Player p(dir.string(), AutoplayHome("image-library-later"), {}, {clip}, true);
  ASSERT_TRUE(p.Connect(60));
  const int first = FirstCodeInViewer(p);
  ASSERT_GE(first, 0) << "no frame of the clip reached the window";
  const nlohmann::json playing = p.Request({{"cmd", "status"}});
  ASSERT_EQ(playing["playback"].value("state", ""), "playing");
  EXPECT_FALSE(MapsImageLibrary(p.pid())) << "the image library was loaded for a movie's start";

  ASSERT_EQ(p.Request({{"cmd", "pause"}}).value("status", ""), "ok");
  // The log line is written once the load is done (the log reaches its file
  // within a quarter of a second).
  auto loaded = [&] {
    return MapsImageLibrary(p.pid()) && p.Log().find("[Images] image library loaded in") != std::string::npos;
  };
  const auto t1 = Clock::now();
  while (!loaded() && Since(t1) < 60 && p.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(loaded()) << "the image library did not load once the player was idle\n" << p.Log();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The player holds no copies of library data, so the library's module
  // searches its own libraries first (the sanitizers' runtimes refuse that).
  EXPECT_NE(p.Log().find("(its own libraries first)"), std::string::npos) << p.Log();
#endif

  const nlohmann::json r = p.Request({{"cmd", "open"}, {"path", still.string()}});
  EXPECT_EQ(r.value("status", ""), "ok") << r.dump();
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 7, 30)) << "the TIFF still's picture did not show\n" << p.Log();
  if (::testing::Test::HasFailure()) e2e::SaveWindowPpm(p, dir.string() + "/window.ppm");
}

}  // namespace
