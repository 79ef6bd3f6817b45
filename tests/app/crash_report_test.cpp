// The built player with "--self-crash": it logs why, leaves a crash report
// in its profile and dies by SIGSEGV; with the handler switched off there is
// no report.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Forks and runs the built binary under an environment given in full, then checks both how it died
// and what it left on disk. RunPlayer waits for the child to end before it returns the signal
// number, so the log and the reports are read only after the writer is gone. The test loops over
// three settings of the switch variable, each with its own root folder that is wiped first, so
// files of an earlier run cannot satisfy or spoil a check.
int RunPlayer(const std::vector<std::string>& env) {
  const std::string binary = std::string(VP_BINARY_DIR) + "/vestrelplayer";
  const std::string flag = "--self-crash";
  std::vector<char*> argv{const_cast<char*>(binary.c_str()), const_cast<char*>(flag.c_str()), nullptr};
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // No core file left behind by the crash on purpose.
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const struct rlimit no_core {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execve(binary.c_str(), argv.data(), envp.data());
    // Reached only if execve failed; _exit leaves the parent's copied stdio buffers unflushed and
    // its exit handlers unrun.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that exits by itself, the 127 included, gives -2, which cannot pass for a signal
  // number.
  return WIFSIGNALED(status) ? WTERMSIG(status) : -2;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(CrashReport, SelfCrashWritesAReportAndTheLogLines) {
  struct Case {
    std::string leaf;
    std::string switch_value;  // VESTRELPLAYER_NO_CRASH_HANDLER, "-" for unset
    bool report;
  };
  for (const Case& c : std::vector<Case>{{"on", "-", true}, {"zero", "0", true}, {"off", "1", false}}) {
    const fs::path root = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "crash_report" / c.leaf;
    fs::remove_all(root);
    fs::create_directories(root);
    std::vector<std::string> env = {"HOME=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
                                    "PATH=/usr/bin:/bin",
                                    // Without the player's handler, a sanitizer build must still die by the signal.
                                    "ASAN_OPTIONS=handle_segv=0", "TSAN_OPTIONS=handle_segv=0"};
    // Set to "0" the variable must still give a report, so its mere presence does not switch the
    // handler off.
    if (c.switch_value != "-") env.push_back("VESTRELPLAYER_NO_CRASH_HANDLER=" + c.switch_value);
    EXPECT_EQ(RunPlayer(env), SIGSEGV) << c.leaf;
    const fs::path profile = root / "config" / "vestrel-review";
    const std::string log = ReadFile(profile / "player_debug.log");
    EXPECT_NE(log.find("[Crash] --self-crash requested: dereferencing a null pointer on purpose\n"),
              std::string::npos)
        << log;
    std::vector<fs::path> reports;
    std::error_code ec;
    // Without a crashes folder the constructor sets ec instead of throwing and the loop is
    // skipped, which leaves reports empty.
    for (fs::directory_iterator it(profile / "crashes", ec), end; !ec && it != end; it.increment(ec))
      reports.push_back(it->path());
    if (!c.report) {
      EXPECT_TRUE(reports.empty()) << c.leaf;
      EXPECT_EQ(log.find("[Crash] SIGSEGV"), std::string::npos) << log;
      continue;
    }
    ASSERT_EQ(reports.size(), 1u) << c.leaf;
    const std::string report = ReadFile(reports[0]);
    EXPECT_EQ(report.rfind("Vestrel Review 1.0.0630 crashed\nsignal: SIGSEGV (11)\nfault address: 0x0\n", 0), 0u)
        << report;
    EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
    EXPECT_NE(log.find("[Crash] SIGSEGV -- report written to " + reports[0].string() + "\n"), std::string::npos)
        << log;
    // find gives npos, the largest value, for missing text; the two earlier checks cover that, so
    // only the order is left to compare.
    EXPECT_LT(log.find("--self-crash requested"), log.find("[Crash] SIGSEGV"));
  }
}

}  // namespace
