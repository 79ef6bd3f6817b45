// Quitting while background readers are stuck: a "movie" and a frame of a
// sequence that are named pipes nobody writes block every worker that opens
// them (probes, measurements, version scans). The player still ends at once
// with code 0 within
// its close.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(QuitE2E, EndsCleanlyWhileReadersAreStuckOnMedia) {
  const fs::path root = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-quit-stuck";
  fs::remove_all(root);
  fs::create_directories(root / "media" / "v001");
  fs::create_directories(root / "media" / "v002");
  const std::string clip = e2e::FrameCodedClip("quit_stuck_24f.mp4", 320, 240, "24", 24);
  ASSERT_FALSE(clip.empty());
  const std::string movie = (root / "media" / "v001" / "stuck_v001.mov").string();
  const std::string frame = (root / "media" / "v002" / "stuck_v002.1001.exr").string();
  ASSERT_EQ(::mkfifo(movie.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(frame.c_str(), 0600), 0);

  e2e::Player p((root / "player").string(), {clip, movie, frame});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  // The interface keeps answering while the readers wait.
  const json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["playback"].value("out_point", 0) == 23;
  }, 30);
  ASSERT_EQ(st["playback"].value("out_point", 0), 23) << st["playback"].dump();

  ASSERT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  EXPECT_NE(p.Log().find("[Close] the process ends"), std::string::npos) << p.Log();
}

// A configuration with thousands of colour spaces takes OCIO tens of seconds
// to check. The quit during that load ends the player within its close: the
// load is waited for a bounded time, then left to end with the process, and
// it posts or wakes nothing once the close has passed it.
TEST(QuitE2E, EndsCleanlyDuringASlowOcioConfigLoad) {
  const fs::path root = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-quit-ocio";
  fs::remove_all(root);
  fs::create_directories(root / "home" / "config" / "vestrel-review");
  const fs::path config = root / "slow.ocio";
  {
    std::ofstream out(config);
    out << "ocio_profile_version: 2\n\nroles:\n  default: cs0\n  scene_linear: cs0\n\n"
           "displays:\n  sRGB:\n    - !<View> {name: Raw, colorspace: cs0}\n\ncolorspaces:\n";
    for (int i = 0; i < 12000; ++i)
      out << "  - !<ColorSpace>\n    name: cs" << i << "\n    family: f\n    bitdepth: 32f\n"
          << "    to_scene_reference: !<MatrixTransform> {matrix: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]}\n";
  }
  {
    nlohmann::json cfg;
    cfg["start_playback_on_open"] = false;
    cfg["ocio_config"] = {{"source", "file"}, {"path", config.string()}};
    std::ofstream(root / "home" / "config" / "vestrel-review" / "session_config.json") << cfg.dump();
  }
  e2e::Player p((root / "run").string(), (root / "home").string(), {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  const json st = p.Request({{"cmd", "status"}});
  ASSERT_EQ(st["ocio"].value("state", ""), "loading") << st["ocio"].dump();
  ASSERT_EQ(st["ocio"].value("loading", ""), "slow.ocio") << st["ocio"].dump();

  ASSERT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  const std::string log = p.Log();
  const size_t left = log.find("[Close] 1 OCIO config load(s) still running after ");
  const size_t end = log.find("[Close] the process ends");
  ASSERT_NE(left, std::string::npos) << log;
  ASSERT_NE(end, std::string::npos) << log;
  EXPECT_LT(left, end);
  // Nothing of the load (its result, a wake that found the window system
  // gone) comes after the end.
  EXPECT_EQ(log.find('\n', end), log.size() - 1) << log.substr(end);
}

}  // namespace
