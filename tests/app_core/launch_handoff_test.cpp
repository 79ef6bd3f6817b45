#include "app/core/launch_handoff.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/singleshot.h"
#include "peer_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using namespace peer_test;

class LaunchHandoff : public PeerFixture {
 protected:
  std::string Prefix() const override { return "launch_handoff_"; }
};

TEST_F(LaunchHandoff, SecondLaunchHandsItsFilesToTheFirstAndEndsWithZero) {
  ASSERT_TRUE(fs::exists(kPeer)) << kPeer;
  const std::string a = WorkFile("a.mov");
  const std::string b = WorkFile("b.exr");
  Peer primary = Start("primary", {}, {{"VP_TEST_BATCHES", "1"}});
  ASSERT_TRUE(WaitForOutput(primary, "[Instance] became primary (test names)"));

  // Relative paths and a repeat: sent once each, made absolute.
  EXPECT_EQ(Run("second", {"a.mov", "b.exr", "./a.mov"}), 0);
  EXPECT_NE(ReadFile(root_ / "second.out")
                .find("[Instance] forwarded 2 file(s) to the running player (2 added, 0 ignored)"),
            std::string::npos)
      << ReadFile(root_ / "second.out");

  EXPECT_EQ(primary.Wait(), 0);
  EXPECT_NE(ReadFile(primary.out).find("[Instance] received 2 file(s)"), std::string::npos);
  const std::vector<json> report = ReadReport(Report("primary"));
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0]["role"], "primary");
  EXPECT_EQ(report[1]["batch"], json({a, b}));
}

TEST_F(LaunchHandoff, LinksGoOneMessageEachAndOnlyLinksAreSent) {
  Peer primary = Start("primary", {}, {{"VP_TEST_BATCHES", "2"}});
  ASSERT_TRUE(WaitForOutput(primary, "became primary"));
  WorkFile("a.mov");
  EXPECT_EQ(Run("second", {"a.mov", "vestrelreview://p/1", "VESTRELREVIEW://v/2"}), 0);
  EXPECT_NE(ReadFile(root_ / "second.out")
                .find("[Instance] forwarded 0 file(s) to the running player (2 added, 0 ignored)"),
            std::string::npos)
      << ReadFile(root_ / "second.out");
  EXPECT_EQ(primary.Wait(), 0);
  const std::vector<json> report = ReadReport(Report("primary"));
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[1]["batch"], json({"vestrelreview://p/1"}));
  EXPECT_EQ(report[2]["batch"], json({"VESTRELREVIEW://v/2"}));
  EXPECT_EQ(ReadFile(primary.out).find("received 1 file(s) (1 ignored)"), std::string::npos);
}

TEST_F(LaunchHandoff, FirstLaunchBecomesPrimaryAndKeepsItsLinks) {
  // Nobody else runs: the launch takes the place; a stale socket file does not stop it.
  fs::create_directories(root_ / "run" / "vestrel-review");
  std::ofstream(root_ / "run" / "vestrel-review" / "instance-test-h1.sock") << "stale";
  Peer primary = Start("primary", {"vestrelreview://p/7"}, {{"VP_TEST_BATCHES", "1"}});
  ASSERT_TRUE(WaitForOutput(primary, "[Instance] became primary (test names)"));
  EXPECT_EQ(Run("bare", {}), 0);  // a bare second launch sends an empty list
  EXPECT_NE(ReadFile(root_ / "bare.out").find("forwarded 0 file(s) to the running player (0 added, 0 ignored)"),
            std::string::npos);
  EXPECT_EQ(primary.Wait(), 0);
  const std::vector<json> report = ReadReport(Report("primary"));
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0]["links"], json({"vestrelreview://p/7"}));
  EXPECT_EQ(report[1]["batch"], json::array());
}

TEST_F(LaunchHandoff, LaunchesThatRunAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    const char* log;  // expected line, or empty
  };
  const std::string dot_suffix = "a.b";
  const std::vector<Case> cases = {
      {"empty suffix", {}, {{"VP_INSTANCE_NAME_SUFFIX", ""}},
       "[Instance] VP_INSTANCE_NAME_SUFFIX refused (1 to 32 of A-Z a-z 0-9 _ -): this player runs alone"},
      {"33-character suffix", {}, {{"VP_INSTANCE_NAME_SUFFIX", std::string(33, 'x')}},
       "VP_INSTANCE_NAME_SUFFIX refused"},
      {"suffix with a dot", {}, {{"VP_INSTANCE_NAME_SUFFIX", dot_suffix}}, "VP_INSTANCE_NAME_SUFFIX refused"},
      {"automation port without test names", {"--ipc-port", "6001"},
       {{"VP_INSTANCE_NAME_SUFFIX", "<unset>"}}, ""},
      {"export mode", {"--export"}, {}, ""},
      {"no private place", {}, {{"XDG_RUNTIME_DIR", "<unset>"}, {"HOME", "<unset>"}},
       "[Instance] no private place for the channel: this player runs alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Report("alone"));
    EXPECT_EQ(Run("alone", c.args, c.env), 10);
    const std::vector<json> report = ReadReport(Report("alone"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0]["role"], "alone");
    if (*c.log) {
      EXPECT_NE(ReadFile(root_ / "alone.out").find(c.log), std::string::npos);
    }
    EXPECT_EQ(ReadFile(root_ / "alone.out").find("became primary"), std::string::npos);
  }

  // The preference turns the channel off for every launch.
  std::ofstream(root_ / "config" / "vestrel-review" / "session_config.json")
      << R"({"open_in_running_player": false})";
  EXPECT_EQ(Run("alone", {}), 10);
}

TEST_F(LaunchHandoff, AutomationPortWithTestNamesMayBecomePrimary) {
  Peer primary = Start("primary", {"--ipc-port", "6001"}, {{"VP_TEST_BATCHES", "1"}});
  ASSERT_TRUE(WaitForOutput(primary, "[Instance] became primary (test names)"));
  EXPECT_EQ(Run("second", {}), 0);
  EXPECT_EQ(primary.Wait(), 0);
}

TEST_F(LaunchHandoff, ReviewFolderRefusedWhileAnotherPlayerRuns) {
  Peer primary = Start("primary", {}, {{"VP_TEST_BATCHES", "1"}});
  ASSERT_TRUE(WaitForOutput(primary, "became primary"));
  EXPECT_EQ(Run("review", {"--review-dir", "/reviews/day1"}), 75);
  const std::string line =
      "--review-dir /reviews/day1 refused: a player is already open and would not write this "
      "review. Start this review in a player of its own (--singleshot, or --ipc-port <port>). "
      "Exit code 75.";
  EXPECT_EQ(ReadFile(root_ / "review.err"), line + "\n");
  EXPECT_NE(ReadFile(root_ / "review.out").find("[Instance] " + line), std::string::npos);
  EXPECT_EQ(Run("second", {}), 0);  // lets the primary end
  EXPECT_EQ(primary.Wait(), 0);
}

TEST_F(LaunchHandoff, LaunchWaitsForAPlaceHeldWithoutAServerAndTakesIt) {
  // A holder of the place that never serves: the launch finds nobody answering.
  int release[2];
  ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);  // the launched peer must not keep it open
  ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
  const SingleInstance::InstanceNames names = SingleInstance::NamesForThisUser("h1");
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(release[1]);
    SingleInstance::PrimaryClaim claim;
    if (!claim.Claim(names)) ::_exit(1);
    char c;
    [[maybe_unused]] ssize_t r = ::read(release[0], &c, 1);  // until the test lets go
    ::_exit(0);
  }
  ::close(release[0]);
  // The holder has the place once a claim from here fails.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  SingleInstance::PrimaryClaim probe;
  while (probe.Claim(names) && std::chrono::steady_clock::now() < until) {
    probe.Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(probe.Held());

  Peer late = Start("late", {}, {{"VP_TEST_BATCHES", "1"}});
  ASSERT_TRUE(WaitForOutput(late, "[Instance] the running player does not answer: waiting for its place"));
  ::close(release[1]);
  int status = 0;
  ::waitpid(holder, &status, 0);
  ASSERT_TRUE(WaitForOutput(late, "[Instance] became primary (test names)"));
  EXPECT_NE(ReadFile(late.out).find("[Instance] took the place after "), std::string::npos);
  EXPECT_EQ(Run("second", {}), 0);
  EXPECT_EQ(late.Wait(), 0);
}

TEST_F(LaunchHandoff, LaunchDuringTheCloseWaitsAndTakesThePlace) {
  int hold[2];
  ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
  Peer closing = Start("closing", {}, {{"VP_TEST_BATCHES", "1"}, {"VP_TEST_CLOSE_ON_STDIN", "1"}}, hold[0]);
  ::close(hold[0]);
  ASSERT_TRUE(WaitForOutput(closing, "became primary"));
  EXPECT_EQ(Run("first", {}), 0);
  // Wait until the old player has begun closing.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ReadReport(Report("closing")).size() < 3 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(ReadReport(Report("closing")).size(), 3u);

  WorkFile("late.mov");
  Peer late = Start("late", {"late.mov"}, {{"VP_TEST_BATCHES", "1"}});
  ASSERT_TRUE(WaitForOutput(late, "[Instance] the running player is closing: waiting for its place"));
  EXPECT_TRUE(WaitForOutput(closing, "[Instance] closing: 1 file(s) refused, the sender opens them itself"));
  ::close(hold[1]);  // the old player gives up the place
  EXPECT_EQ(closing.Wait(), 0);
  ASSERT_TRUE(WaitForOutput(late, "[Instance] became primary (test names)"));
  EXPECT_NE(ReadFile(late.out).find("[Instance] took the place after "), std::string::npos);
  const std::vector<json> old_report = ReadReport(Report("closing"));
  ASSERT_EQ(old_report.size(), 3u) << "nothing reached the closing player late";
  EXPECT_EQ(old_report[2]["closing"], 0);
  EXPECT_EQ(Run("after", {}), 0);
  EXPECT_EQ(late.Wait(), 0);
}

TEST_F(LaunchHandoff, DetachedPlayerLeadsItsOwnSessionAndInheritsOnlyTheStandardStreams) {
  const fs::path report = root_ / "detached.report";
  EXPECT_EQ(Run("detach", {"--detach-test=" + report.string()}), 0);
  EXPECT_NE(ReadFile(root_ / "detach.out").find("started=1"), std::string::npos);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ReadReport(report).empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::vector<json> r = ReadReport(report);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["own_session"], true);
  EXPECT_EQ(r[0]["fds"], json({0, 1, 2}));
}

TEST(LaunchHandoffPieces, WaitForThePlaceWithAFakeClock) {
  struct Case {
    const char* name;
    int64_t take_at;       // the place comes free at this time (-1 never)
    int64_t handed_at;     // a hand-over succeeds from this time (-1 never)
    InstanceHandoff::PlaceWait expected;
    int64_t ends_at;
    int hand_overs;
  };
  const std::vector<Case> cases = {
      {"free at once", 0, -1, InstanceHandoff::PlaceWait::Took, 0, 0},
      {"free after a second", 1000, -1, InstanceHandoff::PlaceWait::Took, 1000, 3},
      {"a new player takes the files", -1, 600, InstanceHandoff::PlaceWait::Handed, 750, 3},
      {"stays taken", -1, -1, InstanceHandoff::PlaceWait::StayedTaken, 10000, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t now = 0;
    int hand_overs = 0;
    InstanceHandoff::PlaceWaitOps ops;
    ops.take = [&] { return c.take_at >= 0 && now >= c.take_at; };
    ops.now_ms = [&] { return now; };
    ops.sleep_ms = [&](int64_t ms) {
      EXPECT_GT(ms, 0);
      EXPECT_LE(ms, 50);
      now += ms;
    };
    ops.hand_over = [&] {
      ++hand_overs;
      return c.handed_at >= 0 && now >= c.handed_at;
    };
    EXPECT_EQ(InstanceHandoff::WaitForPlace(ops), c.expected);
    EXPECT_EQ(now, c.ends_at);
    EXPECT_EQ(hand_overs, c.hand_overs);
  }
}

TEST(LaunchHandoffPieces, PureHelpers) {
  EXPECT_EQ(InstanceHandoff::HandoffFiles({{"/a", "/b"}, {"/b", "/c", "/a"}, {}}),
            (std::vector<std::string>{"/a", "/b", "/c"}));
  EXPECT_EQ(InstanceHandoff::RelaunchArgs({"/a", "/b"}, true, 5556),
            (std::vector<std::string>{"--ipc-port", "5556", "/a", "/b"}));
  EXPECT_EQ(InstanceHandoff::RelaunchArgs({"/a", "/b"}, false, 5556),
            (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(InstanceHandoff::HandoffLogLine(2, true, 4242, ""),
            "[Instance] 2 file(s) received during the close handed to a new player (pid 4242)");
  EXPECT_EQ(InstanceHandoff::HandoffLogLine(1, false, 0, "fork errno 11"),
            "[Instance] 1 file(s) received during the close NOT opened: the new player could not "
            "start (fork errno 11)");

  struct PrefCase {
    const char* text;
    bool open;
  };
  for (const PrefCase& c : std::vector<PrefCase>{{"", true},
                                                 {"{", true},
                                                 {"{}", true},
                                                 {R"({"open_in_running_player": false})", false},
                                                 {R"({"open_in_running_player": true})", true},
                                                 {R"({"open_in_running_player": 0})", true},
                                                 {R"({"open_in_running_player": "false"})", true},
                                                 {"[false]", true}}) {
    EXPECT_EQ(SingleInstance::OpenInRunningPlayerFromText(c.text), c.open) << c.text;
  }
  for (const char* ok : {"a", "A-z_09", "abcdefghijklmnopqrstuvwxyz012345"}) {
    EXPECT_TRUE(SingleInstance::ValidInstanceSuffix(ok)) << ok;
  }
  for (const char* bad : {"", "a.b", "a b", "é", "abcdefghijklmnopqrstuvwxyz0123456", "a/b"}) {
    EXPECT_FALSE(SingleInstance::ValidInstanceSuffix(bad)) << bad;
  }
}

}  // namespace
