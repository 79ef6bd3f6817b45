// The profile in the real player: it is the user's alone, a save that cannot
// reach the disk says so in its reply and once on screen, and the playlist's
// safety copy stops asking a refusing folder five times a second.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "profile_saves" / leaf).string();
}

unsigned ModeOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 0777u;
}

json Trouble(const json& status) {
  return status.contains("session_config") ? status["session_config"].value("save_trouble", json::object())
                                           : json::object();
}

bool Failing(const json& status, const std::string& folder) {
  for (const json& f : Trouble(status).value("failing", json::array()))
    if (f.value("folder", "") == folder) return true;
  return false;
}

}  // namespace

TEST(ProfileSavesE2E, TheProfileIsTheUsersAloneAndAFailedSaveIsToldOnceOnScreen) {
  const std::string root = Root("private");
  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(60)) << p.Output();
  const fs::path profile = fs::path(root) / "config" / "vestrel-review";

  json r = p.Request({{"cmd", "set-ui-scale"}, {"percent", 125}});
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  EXPECT_EQ(r["saved"], true) << r.dump();
  EXPECT_EQ(ModeOf(profile), 0700u);
  // The harness wrote the first configuration 0644 and the log is appended:
  // after a save neither is open to other users.
  for (const char* name : {"session_config.json", "player_debug.log"}) EXPECT_EQ(ModeOf(profile / name), 0600u) << name;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(profile, ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) {
      EXPECT_EQ(ModeOf(it->path()) & 077, 0u) << it->path();
    }

  // The configuration can no longer be replaced (a folder stands in its
  // place): the reply says the save failed and the viewer says why, once.
  fs::remove(profile / "session_config.json");
  fs::create_directory(profile / "session_config.json");
  r = p.Request({{"cmd", "set-ui-scale"}, {"percent", 150}});
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  EXPECT_EQ(r["percent"], 150);
  EXPECT_EQ(r["saved"], false) << r.dump();
  EXPECT_NE(r.value("save_error", "").find("session_config.json"), std::string::npos) << r.dump();
  const std::string told = "Could not save in " + profile.string() + " (Is a directory)";
  json st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
    return s.contains("viewer_notices") && s["viewer_notices"].dump().find(told) != std::string::npos;
  }, 20);
  EXPECT_NE(st["viewer_notices"].dump().find(told), std::string::npos) << st["viewer_notices"].dump().substr(0, 800);
  EXPECT_TRUE(Failing(st, profile.string())) << Trouble(st).dump();
  const long told_once = Trouble(st).value("told", 0L);
  r = p.Request({{"cmd", "set-ui-scale"}, {"percent", 200}});
  EXPECT_EQ(r["saved"], false);
  EXPECT_EQ(Trouble(p.Request({{"cmd", "status"}})).value("told", 0L), told_once);

  // Once the folder takes the file again the save goes through.
  fs::remove_all(profile / "session_config.json");
  r = p.Request({{"cmd", "set-ui-scale"}, {"percent", 100}});
  EXPECT_EQ(r["saved"], true) << r.dump();
  EXPECT_FALSE(Failing(p.Request({{"cmd", "status"}}), profile.string()));
  EXPECT_EQ(ModeOf(profile / "session_config.json"), 0600u);
}

TEST(ProfileSavesE2E, TheSafetyCopyWaitsLongerAfterEachRefusal) {
  const std::string root = Root("autosave");
  fs::create_directories(root + "/media");
  const std::string clip = root + "/media/still.png";
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=red:s=64x36 -frames:v 1 '" + clip + "'").c_str()),
            0);
  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(60)) << p.Output();
  const fs::path profile = fs::path(root) / "config" / "vestrel-review";
  fs::remove_all(profile / "autosave.vpl");
  fs::create_directory(profile / "autosave.vpl");
  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", clip}}).value("status", ""), "ok");
  // Each refusal doubles the pause: after three the writer waits 4 s, where a
  // plain retry at every 200 ms poll would have counted dozens of failures.
  const json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return Trouble(s).value("autosave_failures_in_a_row", 0) >= 3;
  }, 60);
  const json t = Trouble(st);
  ASSERT_GE(t.value("autosave_failures_in_a_row", 0), 3) << t.dump();
  EXPECT_LE(t.value("autosave_failures_in_a_row", 0), 4) << t.dump();
  EXPECT_GE(t.value("autosave_retry_pause_s", 0.0), 4.0) << t.dump();
  EXPECT_TRUE(Failing(st, profile.string())) << t.dump();
}
