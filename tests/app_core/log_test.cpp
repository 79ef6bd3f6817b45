#include "app/core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "app/core/profile.h"

namespace fs = std::filesystem;

namespace {

struct SeenLine {
  std::string text;
  bool trace;
  std::string time;
};

std::mutex g_seen_mut;
std::vector<SeenLine> g_seen;
unsigned long long g_seen_dropped = 0;

void CaptureSink(std::string&& copy, bool trace, const char* hhmmss) {
  std::lock_guard<std::mutex> lock(g_seen_mut);
  g_seen.push_back({std::move(copy), trace, hhmmss});
}
void CaptureDrops(unsigned long long n) {
  std::lock_guard<std::mutex> lock(g_seen_mut);
  g_seen_dropped += n;
}

std::vector<SeenLine> Seen() {
  std::lock_guard<std::mutex> lock(g_seen_mut);
  return g_seen;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points the log at a fresh profile under a temporary XDG_CONFIG_HOME and
// captures the console copies; everything is put back afterwards.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "vp-log-XXXXXX").string();
    dir_ = mkdtemp(t.data());
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old) old_xdg_ = old;
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ProfileMigration::detail::ResetOnceForTests();
    logdetail::ResetForTests();
    {
      std::lock_guard<std::mutex> lock(g_seen_mut);
      g_seen.clear();
      g_seen_dropped = 0;
    }
    logdetail::SetConsoleSink(&CaptureSink, &CaptureDrops);
  }
  void TearDown() override {
    logdetail::SetConsoleSink(nullptr);
    logdetail::ResetForTests();
    if (old_xdg_)
      setenv("XDG_CONFIG_HOME", old_xdg_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    ProfileMigration::detail::ResetOnceForTests();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path Profile() const { return dir_ / "config" / "vestrel-review"; }
  fs::path LogFile() const { return Profile() / "player_debug.log"; }
  void Prefill(std::uintmax_t bytes) {
    fs::create_directories(Profile());
    std::ofstream out(LogFile(), std::ios::binary);
    const std::string line(1023, 'o');
    std::uintmax_t left = bytes;
    while (left >= 1024) {
      out << line << '\n';
      left -= 1024;
    }
    out << std::string(left, 'p');
  }

  fs::path dir_;
  std::optional<std::string> old_xdg_;
};

}  // namespace

TEST_F(LogTest, OneLineReachesStdoutFileAndConsoleUnchanged) {
  testing::internal::CaptureStdout();
  LogMsg("[Test] hello");
  LogMsg("");
  FlushLogBlocking();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[Test] hello\n\n");
  EXPECT_EQ(Slurp(LogFile()), "[Test] hello\n\n");
  const auto seen = Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "[Test] hello");
  EXPECT_FALSE(seen[0].trace);
  EXPECT_TRUE(std::regex_match(seen[0].time, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"))) << seen[0].time;
  EXPECT_EQ(seen[1].text, "");
}

TEST(LogConsoleCopy, CutsAtCharacterBoundariesAndDropsOneTrailingCR) {
  const std::string a2044(2044, 'a');
  struct Case {
    std::string in, want;
  } cases[] = {
      {std::string(2048, 'x'), std::string(2048, 'x')},
      {std::string(2049, 'x'), std::string(2045, 'x') + "..."},
      {std::string(3000, 'x'), std::string(2045, 'x') + "..."},
      // "é" (2 bytes) at 2044..2045 would be split at 2045: the cut steps back to 2044.
      {a2044 + "\xC3\xA9" + std::string(100, 'b'), a2044 + "..."},
      // "€" (3 bytes) at 2043..2045.
      {std::string(2043, 'a') + "\xE2\x82\xAC" + std::string(100, 'b'), std::string(2043, 'a') + "..."},
      // A 4-byte character ending exactly before the cut stays whole.
      {std::string(2041, 'a') + "\xF0\x9F\x8E\xAC" + std::string(100, 'b'),
       std::string(2041, 'a') + "\xF0\x9F\x8E\xAC" + "..."},
      {std::string(2048, 'x') + "\r", std::string(2048, 'x')},
      {"line\r", "line"},
      {"line\r\r", "line\r"},
      {"line\r\n", "line\r\n"},
      {"\r", ""},
      {"", ""},
      // Nothing but continuation bytes: the cut walks back to the start.
      {std::string(3000, '\x80'), "..."},
  };
  for (const auto& c : cases) {
    const std::string got = logdetail::ConsoleCopyOf(c.in);
    EXPECT_EQ(got, c.want) << "input of " << c.in.size() << " bytes";
    EXPECT_LE(got.size(), 2048u);
  }
}

TEST_F(LogTest, LongLinesAndCarriageReturnsStayWholeInStdoutAndFile) {
  const std::string long_line = "[Test] " + std::string(2993, 'z');  // 3,000 bytes
  testing::internal::CaptureStdout();
  LogMsg(long_line);
  LogMsg("[Test] ends in CR\r");
  FlushLogBlocking();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string want = long_line + "\n[Test] ends in CR\r\n";
  EXPECT_EQ(out, want);
  EXPECT_EQ(Slurp(LogFile()), want);
  const auto seen = Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, long_line.substr(0, 2045) + "...");
  EXPECT_EQ(seen[1].text, "[Test] ends in CR");
}

TEST_F(LogTest, StartRotationOnlyAboveEightMiB) {
  struct Case {
    std::uintmax_t size;
    bool rotated;
  } cases[] = {{8388608, false}, {8388609, true}};
  for (const auto& c : cases) {
    logdetail::ResetForTests();
    std::error_code ec;
    fs::remove(LogFile().string() + ".1", ec);
    Prefill(c.size);
    // An older generation is replaced by a rotation.
    std::ofstream(LogFile().string() + ".1") << "older generation";
    testing::internal::CaptureStdout();
    LogMsg("[Test] first line of the run");
    FlushLogBlocking();
    testing::internal::GetCapturedStdout();
    if (c.rotated) {
      EXPECT_EQ(fs::file_size(LogFile().string() + ".1"), c.size);
      EXPECT_EQ(Slurp(LogFile()), "[Test] first line of the run\n");
    } else {
      EXPECT_EQ(Slurp(LogFile().string() + ".1"), "older generation");
      EXPECT_EQ(fs::file_size(LogFile()), c.size + 29);
    }
  }
}

TEST_F(LogTest, MidRunRotationOnlyAtAFlushAfterMoreThan256KiB) {
  Prefill(8388608);  // left alone at start
  std::uintmax_t written = 0;
  auto log = [&written](const std::string& text) {
    LogMsg(text);
    written += text.size() + 1;
  };
  const std::string line = "[Test] " + std::string(992, 'm');
  testing::internal::CaptureStdout();
  log("[Test] start");  // flushes at once; far below the check interval

  // 200 KiB more: the file is above 8 MiB but no size check is due yet.
  for (int i = 0; i < 200; ++i) log(line);
  logdetail::ExpireFlushIntervalForTests();
  log("[Test] flush below the interval");
  FlushLogBlocking();
  EXPECT_FALSE(fs::exists(LogFile().string() + ".1"));
  EXPECT_EQ(fs::file_size(LogFile()), 8388608 + written);

  // Past 256 KiB since the last check: the next due flush rotates.
  for (int i = 0; i < 100; ++i) log(line);
  logdetail::ExpireFlushIntervalForTests();
  log("[Test] flush above the interval");
  log("[Test] fresh file");
  FlushLogBlocking();
  testing::internal::GetCapturedStdout();

  const std::string rotated = LogFile().string() + ".1";
  ASSERT_TRUE(fs::exists(rotated));
  EXPECT_GT(fs::file_size(rotated), 8388608u + 256 * 1024);
  EXPECT_EQ(fs::file_size(rotated) + fs::file_size(LogFile()), 8388608 + written);  // nothing lost
  EXPECT_THAT(Slurp(LogFile()), testing::EndsWith("[Test] fresh file\n"));
  EXPECT_LT(fs::file_size(LogFile()), 256u * 1024);
}

TEST_F(LogTest, LinesBeforeTheConsoleRegistersAreKeptWithinTheCap) {
  logdetail::SetConsoleSink(nullptr);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 10001; ++i) LogMsg("line " + std::to_string(i));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Seen().empty());
  logdetail::SetConsoleSink(&CaptureSink, &CaptureDrops);
  auto seen = Seen();
  ASSERT_EQ(seen.size(), 10000u);
  EXPECT_EQ(seen.front().text, "line 1");
  EXPECT_EQ(seen.back().text, "line 10000");
  EXPECT_EQ(g_seen_dropped, 1u);
  LogMsg("after");
  seen = Seen();
  ASSERT_EQ(seen.size(), 10001u);
  EXPECT_EQ(seen.back().text, "after");
}

TEST_F(LogTest, ConcurrentLinesNeverInterleave) {
  constexpr int kThreads = 8, kLines = 500;
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) LogMsg("[T" + std::to_string(t) + "] " + std::string(100, char('a' + t)));
    });
  for (auto& th : threads) th.join();
  FlushLogBlocking();
  const std::string out = testing::internal::GetCapturedStdout();
  std::ifstream in(LogFile());
  std::string l;
  int count = 0;
  const std::regex shape("\\[T([0-7])\\] ([a-h]){100}");
  while (std::getline(in, l)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, shape)) << l;
    EXPECT_EQ(m[2].str()[0], char('a' + (m[1].str()[0] - '0')));
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(out.size(), static_cast<size_t>(kThreads * kLines) * 106);
  EXPECT_EQ(Seen().size(), static_cast<size_t>(kThreads * kLines));
}

TEST_F(LogTest, UnwritableProfileStillReachesStdoutAndConsole) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "plain-file") << "x";
  setenv("XDG_CONFIG_HOME", (dir_ / "plain-file").c_str(), 1);
  logdetail::ResetForTests();
  testing::internal::CaptureStdout();
  LogMsg("[Test] no profile folder");
  FlushLog();
  FlushLogBlocking();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Test] no profile folder\n");
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_EQ(Seen()[0].text, "[Test] no profile folder");
}

TEST_F(LogTest, TheLogIsTheOwnersAloneAndAPlantedLinkIsNotFollowed) {
  // A log left readable by others is closed to them at the first line.
  fs::create_directories(Profile());
  std::ofstream(LogFile()) << "old\n";
  ::chmod(LogFile().c_str(), 0644);
  LogMsg("[Test] kept private");
  FlushLogBlocking();
  struct stat st {};
  ASSERT_EQ(::stat(LogFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Slurp(LogFile()), "old\n[Test] kept private\n");

  // Another user's link in place of the log: nothing is appended through it.
  logdetail::ResetForTests();
  const fs::path victim = dir_ / "victim.txt";
  std::ofstream(victim) << "untouched";
  fs::remove(LogFile());
  fs::create_symlink(victim, LogFile());
  testing::internal::CaptureStdout();
  LogMsg("[Test] not through the link");
  FlushLogBlocking();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Slurp(victim), "untouched");
  EXPECT_NE(out.find("is a link: the log is not written through it"), std::string::npos) << out;
  EXPECT_NE(out.find("[Test] not through the link"), std::string::npos) << out;
}

namespace {
std::mutex g_block_mut;
std::condition_variable g_block_cv;
bool g_in_sink = false, g_release = false;
void BlockingSink(std::string&&, bool, const char*) {
  std::unique_lock<std::mutex> lock(g_block_mut);
  g_in_sink = true;
  g_block_cv.notify_all();
  g_block_cv.wait(lock, [] { return g_release; });
}
}  // namespace

TEST_F(LogTest, FlushLogNeverWaitsForTheLogLock) {
  logdetail::SetConsoleSink(&BlockingSink);
  testing::internal::CaptureStdout();
  std::thread holder([] { LogMsg("[Test] holds the log lock"); });
  {
    std::unique_lock<std::mutex> lock(g_block_mut);
    ASSERT_TRUE(g_block_cv.wait_for(lock, std::chrono::seconds(30), [] { return g_in_sink; }));
  }
  auto flushed = std::async(std::launch::async, [] { FlushLog(); });
  const bool returned = flushed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  {
    std::lock_guard<std::mutex> lock(g_block_mut);
    g_release = true;
  }
  g_block_cv.notify_all();
  holder.join();
  flushed.wait();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(returned) << "FlushLog waited for the thread holding the log lock";
}

TEST_F(LogTest, LastLinesReachTheFileWhenTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        LogMsg("[Test] flushed at once");
        LogMsg("[Test] still buffered");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Slurp(LogFile()), "[Test] flushed at once\n[Test] still buffered\n");
}

TEST(LogVerbose, SwitchValues) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true},
               {"yes", true},    {"00", true}, {" 0", true}, {"false", true}};
  for (const auto& c : cases)
    EXPECT_EQ(logdetail::VerboseValueEnabled(c.value), c.on) << (c.value ? c.value : "(unset)");
}

// The switch is read once per process, so each value runs in a fresh child.
TEST(LogVerbose, TraceLinesAppearOnlyWhenSwitchedOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* value;
    int code;  // 1 trace line everywhere, 0 nowhere
  } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"1", 1}, {"yes", 1}, {"00", 1}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          std::string t = (fs::temp_directory_path() / "vp-trace-XXXXXX").string();
          const fs::path dir = mkdtemp(t.data());
          setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
          if (c.value)
            setenv("VESTRELPLAYER_VERBOSE", c.value, 1);
          else
            unsetenv("VESTRELPLAYER_VERBOSE");
          logdetail::SetConsoleSink(&CaptureSink);
          LogTrace("[Test] traced");
          LogMsg("[Test] plain");
          FlushLogBlocking();
          const std::string file = Slurp(dir / "vestrel-review" / "player_debug.log");
          const auto seen = Seen();
          fs::remove_all(dir);
          int code = 2;
          if (file == "[Test] plain\n" && seen.size() == 1 && !seen[0].trace && !LogVerboseEnabled()) code = 0;
          if (file == "[Test] traced\n[Test] plain\n" && seen.size() == 2 && seen[0].trace && !seen[1].trace &&
              LogVerboseEnabled())
            code = 1;
          std::_Exit(code);
        },
        ::testing::ExitedWithCode(c.code), "")
        << (c.value ? c.value : "(unset)");
  }
}

// Every line is in the file the moment LogMsg returns: nothing waits in a
// buffer for a flush that a crash would never run.
TEST_F(LogTest, EachLineIsInTheFileAsSoonAsItIsLogged) {
  testing::internal::CaptureStdout();
  LogMsg("[Test] first");  // the first line also flushes standard output
  LogMsg("[Test] second");
  EXPECT_EQ(Slurp(LogFile()), "[Test] first\n[Test] second\n");
  LogMsg("[Test] third");
  EXPECT_EQ(Slurp(LogFile()), "[Test] first\n[Test] second\n[Test] third\n");
  testing::internal::GetCapturedStdout();
}

// A crash signal writes out what standard output still held, then the
// signal's own action ends the process.
TEST_F(LogTest, CrashSignalsFlushStandardOutputBeforeTheDefaultAction) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const struct {
    int sig;
    const char* name;
  } cases[] = {{SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logdetail::ResetForTests();
    const fs::path out = dir_ / (std::string("stdout-") + c.name);
    EXPECT_EXIT(
        {
          const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) std::_Exit(3);
          // A sanitizer's own handler would end the child with its report
          // instead; the handler hands the signal on to the default action.
          std::signal(c.sig, SIG_DFL);
          InstallLogCrashFlush();
          LogMsg("[Test] flushed at once");
          LogMsg(std::string("[Test] still buffered at ") + c.name);
          ::raise(c.sig);
          std::_Exit(4);
        },
        ::testing::KilledBySignal(c.sig), "");
    const std::string both = "[Test] flushed at once\n[Test] still buffered at " + std::string(c.name) + "\n";
    EXPECT_EQ(Slurp(out), both);
    EXPECT_EQ(Slurp(LogFile()), both);
    fs::remove(LogFile());
  }
}
