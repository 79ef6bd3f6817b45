/*
 * Fills the console inbox directly, through the log sink and from several threads, then checks
 * what TakeConsoleInbox hands back. Log, profile and inbox state outlives a single test, so the
 * fixture resets all three before and after. A take empties the inbox and zeroes its drop count,
 * so successive takes must be added up.
 */
#include "ui/console_inbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "app/core/log.h"
#include "app/core/profile.h"

namespace fs = std::filesystem;

namespace {

// Points the log at a temporary profile; detaches the console afterwards.
class ConsoleInboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters in place, so it needs this writable
    // string.
    std::string t = (fs::temp_directory_path() / "vp-console-XXXXXX").string();
    dir_ = mkdtemp(t.data());
    // Saved before the overwrite; an empty optional tells TearDown to unset the variable instead
    // of restoring it.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_xdg_ = old;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    ProfileMigration::detail::ResetOnceForTests();
    logdetail::SetConsoleSink(nullptr);
    logdetail::ResetForTests();
    TakeConsoleInbox();
  }
  void TearDown() override {
    logdetail::SetConsoleSink(nullptr);
    logdetail::ResetForTests();
    TakeConsoleInbox();
    if (old_xdg_)
      setenv("XDG_CONFIG_HOME", old_xdg_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    ProfileMigration::detail::ResetOnceForTests();
    // With an error code, a failed removal does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
  std::optional<std::string> old_xdg_;
};

}  // namespace

TEST_F(ConsoleInboxTest, CapDropsTheOldestAndTheTakeResetsTheCount) {
  // One line over the cap of 10,000: l0 falls out, l1 to l10000 stay.
  for (int i = 0; i < 10001; ++i) AppendConsoleLine({"l" + std::to_string(i), false, "12:00:00"});
  {
    // The inner block releases the lock before TakeConsoleInbox runs.
    ConsoleInbox& box = ConsoleLogInbox();
    std::lock_guard<std::mutex> lock(box.mut);
    EXPECT_EQ(box.lines.size(), 10000u);
    EXPECT_EQ(box.dropped, 1u);
  }
  ConsoleInboxTake take = TakeConsoleInbox();
  ASSERT_EQ(take.lines.size(), 10000u);
  EXPECT_EQ(take.lines.front().text, "l1");
  EXPECT_EQ(take.lines.back().text, "l10000");
  EXPECT_EQ(take.dropped, 1u);
  EXPECT_EQ(ConsoleDroppedReport(take.dropped),
            "[Console] 1 log lines dropped while the interface was not drawn (the log file has them)");

  take = TakeConsoleInbox();
  EXPECT_TRUE(take.lines.empty());
  EXPECT_EQ(take.dropped, 0u);
  EXPECT_EQ(ConsoleDroppedReport(0), "");
  EXPECT_EQ(ConsoleDroppedReport(12345),
            "[Console] 12345 log lines dropped while the interface was not drawn (the log file has them)");
}

TEST_F(ConsoleInboxTest, LinesLoggedBeforeInstallAreHandedOver) {
  testing::internal::CaptureStdout();
  for (int i = 0; i < 10005; ++i) LogMsg("early " + std::to_string(i));
  InstallConsoleLogInbox();
  LogTrace("never unless verbose");
  LogMsg("[Test] " + std::string(3000, 'q') + "\r");
  testing::internal::GetCapturedStdout();

  ConsoleInboxTake take = TakeConsoleInbox();
  const size_t traced = LogVerboseEnabled() ? 1 : 0;
  // The cap holds across the hand-over: the newest 10,000 lines stay.
  ASSERT_EQ(take.lines.size(), 10000u);
  // 10,005 early lines, the [Test] line and perhaps a trace make 10,006 or 10,007, so 6 or 7 go
  // and the front is "early 6" or "early 7".
  EXPECT_EQ(take.dropped, 5u + 1 + traced);
  EXPECT_EQ(take.lines.front().text, "early " + std::to_string(6 + traced));
  const ConsoleRawLine& last = take.lines.back();
  // The cut text is 2,048 characters long: 7 of prefix, 2,038 of q and 3 dots.
  EXPECT_EQ(last.text, "[Test] " + std::string(2038, 'q') + "...");
  EXPECT_FALSE(last.trace);
  EXPECT_TRUE(std::regex_match(last.time, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"))) << last.time;
}

TEST_F(ConsoleInboxTest, ConcurrentLoggingAndTakingLoseNothingBelowTheCap) {
  InstallConsoleLogInbox();
  // 4,000 lines in total stay under the cap even if no take happens in between.
  constexpr int kThreads = 4, kLines = 1000;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  testing::internal::CaptureStdout();
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &running] {
      for (int i = 0; i < kLines; ++i) LogMsg("[T" + std::to_string(t) + "] " + std::to_string(i));
      // Counted down after the thread's last line, so the loop below ends once all logging is
      // done.
      running.fetch_sub(1);
    });
  std::vector<int> next(kThreads, 0);
  size_t got = 0;
  std::uint64_t dropped = 0;
  bool in_order = true;
  auto drain = [&] {
    ConsoleInboxTake take = TakeConsoleInbox();
    dropped += take.dropped;
    for (const auto& l : take.lines) {
      // In "[T2] 17" index 2 is the thread digit and the number starts at index 5, so thread
      // numbers must stay single digits.
      const int t = l.text[2] - '0';
      // Order is checked per thread; lines of different threads may interleave freely.
      in_order = in_order && std::stoi(l.text.substr(5)) == next[static_cast<size_t>(t)];
      next[static_cast<size_t>(t)] += 1;
      ++got;
    }
  };
  while (running.load() > 0) drain();
  for (auto& th : threads) th.join();
  // Picks up lines logged after the loop's last take.
  drain();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(got, static_cast<size_t>(kThreads * kLines));
  EXPECT_EQ(dropped, 0u);
  EXPECT_TRUE(in_order);
}
