// The crash-report offer at start in the real player: a run ended by
// "--self-crash" leaves a report, the next start offers it once, a report
// its marker names is not offered again, and a newer crash is.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "crash_offer" / leaf).string();
}

// The player with "--self-crash" on the profile of `home`; the signal that ended it.
int SelfCrash(const std::string& home) {
  const std::string binary = std::string(VP_BINARY_DIR) + "/vestrelplayer";
  std::vector<std::string> env_s = {"HOME=" + home + "/home", "XDG_CONFIG_HOME=" + home + "/config",
                                    "XDG_CACHE_HOME=" + home + "/cache"};
  std::vector<char*> envp;
  for (std::string& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string flag = "--self-crash";
  std::vector<char*> argv{const_cast<char*>(binary.c_str()), flag.data(), nullptr};
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // No core file from the crash on purpose.
    const struct rlimit no_core {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -2;
}

std::vector<std::string> Reports(const fs::path& crashes) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(crashes, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("crash-", 0) == 0) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t Count(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

std::string OfferLine(const std::string& name) {
  return "[SendLog] the last run closed unexpectedly (" + name + "): asking whether to send it";
}

// Starts the player on `home`, waits until its frame loop answers, quits it
// and returns the whole log (written out by the close).
std::string RunOnce(const std::string& leaf, const std::string& home) {
  e2e::Player p(Root(leaf), home, {}, {}, true);
  EXPECT_TRUE(p.Connect(20)) << p.Output();
  EXPECT_EQ(p.Request({{"cmd", "status"}}).value("status", ""), "ok");
  p.Request({{"cmd", "quit"}});
  EXPECT_EQ(p.WaitExit(30), 0);
  return p.Log();
}

TEST(CrashOfferE2E, ReportOfferedOnceThenNotAgainUntilANewerCrash) {
  const std::string home = e2e::FreshDir(Root("home"));
  const fs::path profile = fs::path(home) / "config" / "vestrel-review";
  const fs::path crashes = profile / "crashes";
  ASSERT_EQ(SelfCrash(home), SIGSEGV);
  const std::vector<std::string> first = Reports(crashes);
  ASSERT_EQ(first.size(), 1u);

  std::string log = RunOnce("run1", home);
  EXPECT_EQ(Count(log, OfferLine(first[0])), 1u) << log;

  // The offer was answered: the marker names the report.
  { std::ofstream(crashes / "send_log_offered.txt") << first[0] << "\n"; }
  log = RunOnce("run2", home);
  EXPECT_EQ(Count(log, OfferLine(first[0])), 1u) << "offered again\n" << log;
  EXPECT_EQ(Count(log, "[SendLog] the last run closed unexpectedly"), 1u);

  // A crash in a later second has a greater name, so it is offered.
  const std::time_t first_second = std::time(nullptr);
  while (std::time(nullptr) == first_second) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(SelfCrash(home), SIGSEGV);
  const std::vector<std::string> both = Reports(crashes);
  ASSERT_EQ(both.size(), 2u);
  log = RunOnce("run3", home);
  EXPECT_EQ(Count(log, OfferLine(both[1])), 1u) << log;
}

// The window asks about the crash at the next start; its close box answers
// "Don't send" and the marker keeps it from being asked again.
TEST(CrashOfferE2E, WindowAsksAndItsCloseBoxAnswersDontSend) {
  using nlohmann::json;
  const std::string home = e2e::FreshDir(Root("window-home"));
  const fs::path crashes = fs::path(home) / "config" / "vestrel-review" / "crashes";
  ASSERT_EQ(SelfCrash(home), SIGSEGV);
  const std::vector<std::string> reports = Reports(crashes);
  ASSERT_EQ(reports.size(), 1u);

  e2e::Player p(Root("window"), home, {}, {}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json w = p.StatusSettled([](const json& s) { return s["send_log"]["window"]; })["send_log"];
  ASSERT_EQ(w["window_open"], true) << w.dump(1);
  EXPECT_EQ(w["reason"], "crash");
  EXPECT_EQ(w["crash_question"], true);
  EXPECT_EQ(w["include_crash"], true);
  EXPECT_TRUE(w["crash_box"].is_array());
  EXPECT_TRUE(w["dont_send"].is_array());
  EXPECT_EQ(w["close"], nullptr);
  bool listed = false;
  for (const json& f : w["files"]) listed = listed || (f["part"] == "crash" && f["name"] == reports[0]);
  EXPECT_TRUE(listed) << w["files"].dump();

  // The close box sits at the title bar's right end.
  const json& r = w["window"];
  ASSERT_TRUE(p.InjectClick(r[2].get<float>() - 12, r[1].get<float>() + 10));
  w = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !s["send_log"].value("window_open", true); }, 10)["send_log"];
  EXPECT_EQ(w["window_open"], false);
  p.Request({{"cmd", "quit"}});
  EXPECT_EQ(p.WaitExit(30), 0);
  EXPECT_EQ(Count(p.Log(), "[SendLog] crash report not sent (Don't send)"), 1u) << p.Log();
  EXPECT_EQ(e2e::Slurp(crashes / "send_log_offered.txt"), reports[0] + "\n");
}

}  // namespace
