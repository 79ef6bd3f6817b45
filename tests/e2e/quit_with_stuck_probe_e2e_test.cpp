// Quitting while background readers are stuck: a "movie" and a frame of a
// sequence that are named pipes nobody writes block every worker that opens
// them (probes, measurements, version scans). The player still ends at once
// with code 0 within
// its close.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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

}  // namespace
