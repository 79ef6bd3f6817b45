// Runs the built vestrelplayer with a private HOME and no display, and checks
// what its start-up leaves behind: the exit code of a player that finds no
// display to open its window on, the hint that says how to run it, the
// profile folder, the log and its launch lines. (The tests under tests/e2e
// run it with a display.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one run of the player left for the tests to check. An exit_code still at -1 means the pipe
// or the spawn failed, so the ASSERT_EQ on 1 in each test also catches a player that never
// started.
struct RunResult {
  int exit_code = -1;
  std::string out;
};

// Starts the player with exactly `env` as its environment and collects its
// standard output.
RunResult RunPlayer(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // This string, args and env must outlive the spawn call, because argv and envp hold bare
  // pointers into them.
  const std::string binary = std::string(VP_BINARY_DIR) + "/vestrelplayer";
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // posix_spawn takes no counts; a null pointer ends each of the two arrays.
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  RunResult r;
  int fds[2];
  // O_CLOEXEC closes both pipe ends in the child when the player starts. The copy that dup2 puts
  // on standard output does not inherit the flag and stays open. Standard error is not redirected,
  // so it never reaches out.
  if (pipe2(fds, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop below would never see end of file.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return r;
  }
  // The pipe is drained before waitpid: a player that filled it while the parent was waiting would
  // block, and neither would finish.
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A normal exit gives its own code. Death by a signal gives 128 plus the signal number, as
  // shells report it: signal 11 becomes 139.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Reads the whole file. One that cannot be opened gives an empty string, so a missing log shows up
// as failed Contains checks.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Empties and recreates the folder, so no profile or log from an earlier run can satisfy a check.
// Each test passes its own leaf and so shares no folder with another.
fs::path FreshDir(const std::string& leaf) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "player_launch" / leaf;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

bool Contains(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}

// Four paths go in: a.mov, ./a.mov, v.mov and shots/b.exr. The second names the same file as the
// first, which leaves 3 files and 1 dropped.
TEST(PlayerLaunch, SetsUpProfileAndLogsParsedArguments) {
  const fs::path root = FreshDir("args");
  const fs::path config = root / "config";
  const RunResult r = RunPlayer(
      {"--frame", "120", "--ipc-port", "6001", "a.mov", "./a.mov", "--video", "v.mov", "--review-dir",
       "/tmp/reviews", "--no-such-option", "shots/b.exr"},
      {"HOME=" + (root / "home").string(), "XDG_CONFIG_HOME=" + config.string(), "PATH=/usr/bin:/bin"});
  ASSERT_EQ(r.exit_code, 1) << r.out;

  const fs::path profile = config / "vestrel-review";
  ASSERT_TRUE(fs::is_directory(profile));
  const fs::path log_path = profile / "player_debug.log";
  ASSERT_TRUE(fs::is_regular_file(log_path));
  const std::string log = ReadFile(log_path);

  // Each line must appear both in the log file and on standard output.
  for (const std::string& line :
       {std::string("[Launch] files: 3 (1 repeated path(s) dropped)"),
        std::string("[Launch] file: \"a.mov\""), std::string("[Launch] file: \"v.mov\""),
        std::string("[Launch] file: \"shots/b.exr\""), std::string("[Launch] links: 0"),
        std::string("[Launch] automation port: 6001 (given on the command line)"),
        std::string("[Launch] frame: 120"), std::string("[Launch] review folder: \"/tmp/reviews\""),
        std::string("[Profile] profile folder: " + profile.string())}) {
    EXPECT_TRUE(Contains(log, line)) << "missing: " << line << "\nlog:\n" << log;
    EXPECT_TRUE(Contains(r.out, line)) << "missing on standard output: " << line;
  }
  // The first spelling of a repeated path is the one kept, so the dotted one must not appear
  // anywhere in the log.
  EXPECT_FALSE(Contains(log, "./a.mov"));
  // Without a display the run ends before any worker starts, and says how
  // to run the player.
  EXPECT_TRUE(Contains(log, "[Window] no display to open the window on")) << log;
  EXPECT_TRUE(Contains(log, "scripts/with-display.sh")) << log;
  EXPECT_FALSE(Contains(log, "[IPC] listening")) << log;
  EXPECT_FALSE(Contains(log, "--no-such-option"));
  // Every line carries its area tag, but for the library version line the
  // start-up writes as it is.
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 matches only at the start of the line, so it works as a prefix test.
    if (!line.empty() && line.rfind("FFmpeg ", 0) != 0) {
      EXPECT_EQ(line.front(), '[') << line;
    }
  }
  EXPECT_TRUE(Contains(log, "\nFFmpeg ")) << log;
}

// A link on the command line displaces the plain file beside it: files is 0 and a.mov is not
// logged at all. Port 0 falls back to 5556, though the log still says it was given on the command
// line.
TEST(PlayerLaunch, LinkLaunchOpensOnlyItsLinksAndDefaultPort) {
  const fs::path root = FreshDir("link");
  const fs::path home = root / "home";
  // Only the home folder is made here; .config below it is left for the player to create.
  fs::create_directories(home);
  // No XDG_CONFIG_HOME: the profile lives under HOME/.config.
  const RunResult r = RunPlayer({"a.mov", "VestrelReview:playlist/42", "--ipc-port", "0"},
                                {"HOME=" + home.string(), "PATH=/usr/bin:/bin"});
  ASSERT_EQ(r.exit_code, 1) << r.out;
  const std::string log = ReadFile(home / ".config" / "vestrel-review" / "player_debug.log");
  EXPECT_TRUE(Contains(log, "[Launch] files: 0")) << log;
  EXPECT_TRUE(Contains(log, "[Launch] link: \"VestrelReview:playlist/42\"")) << log;
  EXPECT_TRUE(Contains(log, "[Launch] automation port: 5556 (given on the command line)")) << log;
  EXPECT_FALSE(Contains(log, "a.mov")) << log;
}

// The frame number is clamped to 2147483647, the largest 32-bit signed value. The port, too large
// even for 64 bits, is not clamped but replaced by the default 5556.
TEST(PlayerLaunch, AbsurdNumbersStillStartCleanly) {
  const fs::path root = FreshDir("absurd");
  const RunResult r = RunPlayer({"--frame", "99999999999999", "--ipc-port", "99999999999999999999"},
                                {"HOME=" + root.string(), "XDG_CONFIG_HOME=" + root.string()});
  ASSERT_EQ(r.exit_code, 1) << r.out;
  EXPECT_TRUE(Contains(r.out, "[Launch] frame: 2147483647")) << r.out;
  EXPECT_TRUE(Contains(r.out, "[Launch] automation port: 5556")) << r.out;
}

// With no profile folder there is no log in it to read, so the checks use standard output alone.
TEST(PlayerLaunch, UnusableProfileFolderIsReportedAndTheRunStillEnds) {
  const fs::path root = FreshDir("blocked");
  // A plain file where the configuration folder should be: no folder can be made.
  const fs::path blocker = root / "config";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the player starts.
  std::ofstream(blocker) << "not a folder";
  const RunResult r =
      RunPlayer({"clip.mov"}, {"HOME=" + root.string(), "XDG_CONFIG_HOME=" + blocker.string()});
  ASSERT_EQ(r.exit_code, 1) << r.out;
  EXPECT_TRUE(Contains(r.out, "[Profile] the profile folder cannot be created")) << r.out;
  EXPECT_TRUE(Contains(r.out, "[Launch] file: \"clip.mov\"")) << r.out;
  // The player must leave the blocking file in place rather than replace it with a folder.
  EXPECT_TRUE(fs::is_regular_file(blocker));
}

TEST(PlayerLaunch, OlderProfileFolderIsCopiedOnceAndLogged) {
  const fs::path root = FreshDir("migrate");
  const fs::path config = root / "config";
  fs::create_directories(config / "vestrelplayer");
  std::ofstream(config / "vestrelplayer" / "session_config.json") << "{}";
  const std::vector<std::string> env = {"HOME=" + root.string(), "XDG_CONFIG_HOME=" + config.string()};

  const RunResult first = RunPlayer({}, env);
  ASSERT_EQ(first.exit_code, 1) << first.out;
  EXPECT_TRUE(fs::is_regular_file(config / "vestrel-review" / "session_config.json"));
  EXPECT_TRUE(Contains(first.out, "[Profile] copied")) << first.out;

  // Runs on the same folders without FreshDir in between. The profile made by the first run is
  // already there, so nothing may be copied again.
  const RunResult second = RunPlayer({}, env);
  ASSERT_EQ(second.exit_code, 1) << second.out;
  EXPECT_FALSE(Contains(second.out, "[Profile] copied")) << second.out;
}

}  // namespace
