/*
 * Tests the crash handler at two levels. The helpers for time, report names and pruning are called
 * directly, while real crashes happen in forked children, because the handler ends with the
 * process dying by its signal. The parent waits for the child, checks which signal killed it, and
 * then reads the report and the log line from the profile folder. Each child gets its own emptied
 * folder, which is what lets the tests expect exactly one report.
 */
#include "app/core/crash_handler.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/core/log_signal.h"

namespace fs = std::filesystem;

namespace {

// Emptying the folder first keeps reports of an earlier run from being counted. A leaf must be
// used by one test only, since a second call with the same name deletes the first one's files.
fs::path FreshDir(const std::string& leaf) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "crash_handler" / leaf;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(CrashHandler, CivilTimeByArithmetic) {
  struct Case {
    std::int64_t t;
    std::int64_t y;
    int mo, d, h, mi, s;
  };
  // For -1 the day must round down to the one before 1970, leaving 86399 seconds, which is
  // 23:59:59. Rounding towards zero would give 1 January with a negative second.
  const std::vector<Case> cases = {
      {0, 1970, 1, 1, 0, 0, 0},
      {951782400, 2000, 2, 29, 0, 0, 0},      // a leap day of a 400-year leap year
      {1798761599, 2026, 12, 31, 23, 59, 59},
      {-1, 1969, 12, 31, 23, 59, 59},         // floor division before 1970
      {-62135596800, 1, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const crash_detail::CivilTime t = crash_detail::CivilFromSeconds(c.t);
    EXPECT_EQ(t.year, c.y) << c.t;
    EXPECT_EQ(t.month, c.mo) << c.t;
    EXPECT_EQ(t.day, c.d) << c.t;
    EXPECT_EQ(t.hour, c.h) << c.t;
    EXPECT_EQ(t.minute, c.mi) << c.t;
    EXPECT_EQ(t.second, c.s) << c.t;
  }
}

TEST(CrashHandler, ReportNamesAreSafeAndBounded) {
  char name[256];
  const crash_detail::CivilTime t{2026, 3, 5, 7, 8, 9};
  ASSERT_TRUE(crash_detail::ReportName(name, sizeof name, t, "1.0.0630"));
  EXPECT_STREQ(name, "crash-20260305-070809-1.0.0630.txt");
  // The space and the slash both become underscores; a slash left in would point into another
  // folder.
  ASSERT_TRUE(crash_detail::ReportName(name, sizeof name, t, "1.0 beta/2"));
  EXPECT_STREQ(name, "crash-20260305-070809-1.0_beta_2.txt");
  char small[30];
  // The name has 34 characters and needs 35 bytes with its end mark, so 30 are too few, and the
  // call fails instead of giving a shortened name.
  EXPECT_FALSE(crash_detail::ReportName(small, sizeof small, t, "1.0.0630"));
  EXPECT_STREQ(crash_detail::SignalName(11), "SIGSEGV");
  EXPECT_STREQ(crash_detail::SignalName(6), "SIGABRT");
  EXPECT_STREQ(crash_detail::SignalName(15), "signal");
}

TEST(CrashHandler, PruneKeepsTheFiveNewestReportsOnly) {
  const fs::path dir = FreshDir("prune");
  // Seven reports dated 1 to 7 January: keeping five removes the 1st and 2nd.
  for (int i = 1; i <= 7; ++i) std::ofstream(dir / ("crash-2026010" + std::to_string(i) + "-000000-1.txt")) << "x";
  // Neither this file nor the folder below is a report. They must survive, and must not take up
  // one of the five places either, or the report of the 3rd could go as well.
  std::ofstream(dir / "send_log_offered.txt") << "x";
  fs::create_directories(dir / "crash-folder");
  crash_detail::PruneReports(dir.string(), 5);
  EXPECT_FALSE(fs::exists(dir / "crash-20260101-000000-1.txt"));
  EXPECT_FALSE(fs::exists(dir / "crash-20260102-000000-1.txt"));
  for (int i = 3; i <= 7; ++i) EXPECT_TRUE(fs::exists(dir / ("crash-2026010" + std::to_string(i) + "-000000-1.txt")));
  EXPECT_TRUE(fs::exists(dir / "send_log_offered.txt"));
  EXPECT_TRUE(fs::exists(dir / "crash-folder"));
}

TEST(CrashHandler, TheSwitchVariable) {
  // An unset variable, an empty one and "0" leave the handler on; other values such as "1" or
  // "yes" turn it off.
  EXPECT_TRUE(CrashHandlerWanted(nullptr));
  EXPECT_TRUE(CrashHandlerWanted(""));
  EXPECT_TRUE(CrashHandlerWanted("0"));
  EXPECT_FALSE(CrashHandlerWanted("1"));
  EXPECT_FALSE(CrashHandlerWanted("yes"));
}

// A child that aborts leaves a report naming SIGABRT with its negative code,
// the log line, and dies by the signal; an empty version reads "unknown".
TEST(CrashHandler, AnAbortingChildWritesItsReport) {
  const fs::path profile = FreshDir("abort");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A core limit of zero keeps the deliberate crash from leaving a core dump.
    const struct rlimit no_core {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // Installed after the fork, so the signal handling of the test process itself stays as it was.
    InstallCrashHandler(profile.string(), "", nullptr);
    std::abort();
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  std::vector<fs::path> reports;
  for (const auto& e : fs::directory_iterator(profile / "crashes")) reports.push_back(e.path());
  ASSERT_EQ(reports.size(), 1u);
  const std::string name = reports[0].filename().string();
  EXPECT_EQ(name.rfind("crash-", 0), 0u);
  // The last 12 characters are "-unknown.txt", the name's form of the empty version.
  EXPECT_EQ(name.substr(name.size() - 12), "-unknown.txt");
  EXPECT_EQ((fs::status(reports[0]).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
  const std::string report = ReadFile(reports[0]);
  // Only the start is compared, because the address after 0x is not predictable.
  EXPECT_EQ(report.rfind("Vestrel Review unknown crashed\nsignal: SIGABRT (6)\nfault address: 0x", 0), 0u) << report;
  EXPECT_NE(report.find("\nsignal code: -6\nbacktrace:\n"), std::string::npos) << report;
  EXPECT_EQ(ReadFile(profile / "player_debug.log"),
            "[Crash] SIGABRT -- report written to " + (profile / "crashes" / name).string() + "\n");
}

// The log's flush inside the handler writes with write(2) alone: a crash
// while another thread holds standard output's stdio lock still ends with
// the report, the crash line and the log lines still gathered for standard
// output, rather than hanging in the handler.
TEST(CrashHandler, TheFlushInTheHandlerNeverWaitsForStdio) {
  const fs::path profile = FreshDir("stdio_held");
  const fs::path out = profile / "stdout.txt";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const struct rlimit no_core {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // Standard output goes to a file so that the parent can read what the child managed to write.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) _exit(3);
    LogMsg("[Test] written at once");
    LogMsg("[Test] still gathered for standard output");
    std::atomic<bool> held{false};
    std::thread holder([&held] {
      // This thread takes the stdio lock and never gives it back, so a handler that used stdio on
      // standard output would wait forever.
      flockfile(stdout);
      held.store(true);
      for (;;) pause();
    });
    // The thread never ends, so it cannot be joined. The wait below makes sure that the lock is
    // held before the crash.
    holder.detach();
    while (!held.load()) std::this_thread::yield();
    InstallCrashHandler(profile.string(), "", &FlushLogFromSignal);
    TriggerSelfCrash();
    // Reached only if the crash did not kill the child; the parent then sees a normal exit and
    // fails.
    _exit(4);
  }
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t done = 0;
  // Polling rather than a blocking wait turns a hung handler into a failure after 30 seconds
  // instead of a stuck test run.
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the crash handler hung: it waited for the stdio lock";
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  // The exact text also shows that the line already written is not written again by the flush.
  EXPECT_EQ(ReadFile(out), "[Test] written at once\n[Test] still gathered for standard output\n");
  std::vector<fs::path> reports;
  for (const auto& e : fs::directory_iterator(profile / "crashes")) reports.push_back(e.path());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(ReadFile(reports[0]).rfind("Vestrel Review unknown crashed\nsignal: SIGSEGV (11)\n", 0), 0u);
  EXPECT_NE(ReadFile(profile / "player_debug.log").find("[Crash] SIGSEGV -- report written to " + reports[0].string()),
            std::string::npos);
}

}  // namespace
