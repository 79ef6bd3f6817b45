// Two real launches meeting on the single-instance channel: the second hands
// its files to the running player and ends with code 0; the first opens them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf).string();
}

bool WaitForLog(const e2e::Player& p, const std::string& needle, double seconds) {
  const auto t0 = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    if (p.Log().find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

TEST(PlayerE2E, SecondLaunchHandsItsFileToTheRunningPlayerAndEndsWithZero) {
  const std::string clip = e2e::FixtureClip();
  const std::string home = Root("handoff-home");
  fs::remove_all(home);
  // A private channel: its own runtime folder and test names, so no other
  // player on this machine is met.
  const e2e::ShortRuntimeDir run;
  ASSERT_FALSE(run.path().empty());
  const std::vector<std::string> env = {run.Env(), "VP_INSTANCE_NAME_SUFFIX=e2e" + std::to_string(::getpid())};

  e2e::Player first(Root("handoff-first"), home, env, {}, true);
  ASSERT_TRUE(first.Connect(30)) << first.Output();
  ASSERT_TRUE(first.Request({{"cmd", "status"}}).is_object()) << first.Output();
  ASSERT_TRUE(WaitForLog(first, "[Instance] became primary", 10)) << first.Log();

  e2e::Player second(Root("handoff-second"), home, env, {clip}, false);
  EXPECT_EQ(second.WaitExit(30), 0) << second.Output();
  EXPECT_NE(second.Output().find("[Instance] forwarded 1 file(s) to the running player"), std::string::npos)
      << second.Output();
  EXPECT_EQ(second.Output().find("[MainLoop] the window is up"), std::string::npos)
      << "the second launch opened a window of its own";

  // The running player takes the file on its next frame and shows it.
  EXPECT_TRUE(WaitForLog(first, "[Instance] opening \"" + clip + "\" from a new launch", 20)) << first.Log();
  EXPECT_TRUE(WaitForLog(first, "[MainLoop] track A shows \"" + clip + "\"", 20)) << first.Log();
  EXPECT_TRUE(first.Running());

  first.Request({{"cmd", "quit"}});
  EXPECT_EQ(first.WaitExit(30), 0) << first.Output();
  // Nothing was left to hand to a new player at the close.
  EXPECT_EQ(first.Log().find("go to a new player once the place is given up"), std::string::npos) << first.Log();
}

// A clone or runtime folder 120 characters deep: the socket beside the lock
// would not fit a Unix-domain address, so it moves to a short private folder
// (and the log says so), and the second launch still hands its file over.
TEST(PlayerE2E, SecondLaunchHandsItsFileOverFromAFolder120CharactersDeep) {
  const std::string clip = e2e::FixtureClip();
  auto deep = [](std::string d) {
    while (d.size() < 120) d += "/deep-folder";
    return d;
  };
  struct Case {
    const char* name;
    bool runtime;  // a deep XDG_RUNTIME_DIR; else none, and a deep HOME
  };
  for (const Case c : {Case{"runtime", true}, Case{"home", false}}) {
    SCOPED_TRACE(c.name);
    const std::string home = deep(Root(std::string("deep-handoff-") + c.name));
    fs::remove_all(Root(std::string("deep-handoff-") + c.name));
    std::vector<std::string> env = {"VP_INSTANCE_NAME_SUFFIX=deep" + std::string(c.name) + std::to_string(::getpid())};
    if (c.runtime) {
      const std::string run = deep(home + "/run");
      fs::create_directories(run);
      ::chmod(run.c_str(), 0700);
      env.push_back("XDG_RUNTIME_DIR=" + run);
    }

    e2e::Player first(Root(std::string("deep-handoff-first-") + c.name), home, env, {}, true);
    ASSERT_TRUE(first.Connect(30)) << first.Output();
    ASSERT_TRUE(WaitForLog(first, "[Instance] became primary", 10)) << first.Log();
    EXPECT_TRUE(WaitForLog(first, " bytes): the socket is /tmp/vestrel-review-", 1)) << first.Log();
    EXPECT_EQ(first.Log().find("the socket path is too long: no channel"), std::string::npos) << first.Log();

    e2e::Player second(Root(std::string("deep-handoff-second-") + c.name), home, env, {clip}, false);
    EXPECT_EQ(second.WaitExit(30), 0) << second.Output();
    EXPECT_NE(second.Output().find("[Instance] forwarded 1 file(s) to the running player"), std::string::npos)
        << second.Output();
    EXPECT_EQ(second.Output().find("[MainLoop] the window is up"), std::string::npos)
        << "the second launch opened a window of its own";
    EXPECT_TRUE(WaitForLog(first, "[MainLoop] track A shows \"" + clip + "\"", 20)) << first.Log();

    first.Request({{"cmd", "quit"}});
    EXPECT_EQ(first.WaitExit(30), 0) << first.Output();
  }
}
