/*
 * Checks how refused memory is answered: the growing pause between refusals, the wording of the
 * log line, and the hand-over to a registered handler. The pure helpers get made-up clock values
 * and need no setup, while tests through RelieveMemory or DefaultRelief use a fixture that sends
 * the log to a temporary profile. The handler, the refusal count and the running flag outlive a
 * single test, so tests compare counts with an earlier reading and put the handler and flag back.
 */
#include "app/core/memory_relief.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <mutex>
#include <vector>

#include "app/core/app_state.h"
#include "app/core/log.h"
#include "app/core/profile.h"

using MemoryRelief::detail::NextPauseMs;
using MemoryRelief::detail::Streak;

namespace {

std::mutex g_relief_lines_mut;
std::vector<std::string> g_relief_lines;
// The last test calls DefaultRelief on another thread, so the list is touched only under its
// mutex.
void ReliefLineSink(std::string&& copy, bool, const char*) {
  std::lock_guard<std::mutex> lock(g_relief_lines_mut);
  g_relief_lines.push_back(std::move(copy));
}

int g_forwarded = 0;
std::string g_forwarded_context, g_forwarded_detail;
// Packs detail, frame and bytes into one text, so a single comparison covers three arguments:
// "/m/x.mov", 17 and 4096 become "/m/x.mov|17|4096".
void ForwardCheck(const std::string& context, int frame, const std::string& detail, std::uint64_t bytes) {
  ++g_forwarded;
  g_forwarded_context = context;
  g_forwarded_detail = detail + "|" + std::to_string(frame) + "|" + std::to_string(bytes);
}

// The default handler logs: point the log at a temporary profile.
class MemoryReliefLog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (std::filesystem::temp_directory_path() / "vp-relief-XXXXXX").string();
    dir_ = mkdtemp(t.data());
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_xdg_ = old;
    // The variable is switched before the two resets, so a profile lookup made after them meets
    // the temporary folder.
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    ProfileMigration::detail::ResetOnceForTests();
    logdetail::ResetForTests();
  }
  void TearDown() override {
    logdetail::SetConsoleSink(nullptr);
    logdetail::ResetForTests();
    if (old_xdg_)
      setenv("XDG_CONFIG_HOME", old_xdg_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    ProfileMigration::detail::ResetOnceForTests();
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
  // Empty means the variable was not set at all, in which case TearDown unsets it instead of
  // leaving an empty value.
  std::optional<std::string> old_xdg_;
};

}  // namespace

TEST(MemoryRelief, BackOffGrowsWhileRefusalsRepeatAndRestartsAfterQuiet) {
  Streak s;
  const int want[] = {0, 250, 500, 1000, 2000, 2000, 2000, 2000};
  std::int64_t now = 1000;
  for (int w : want) {
    EXPECT_EQ(NextPauseMs(s, now), w) << "refusal " << s.count;
    now += 100;
  }
  // 9.999 s later the run goes on; 10 s after that it starts again.
  now += 9999 - 100;
  // The last call in the loop was at 1700 and this one is at 11699, so the gap is 9999 ms and the
  // pause stays at its 2000 ms ceiling.
  EXPECT_EQ(NextPauseMs(s, now), 2000);
  now += 10000;
  EXPECT_EQ(NextPauseMs(s, now), 0);
  EXPECT_EQ(NextPauseMs(s, now + 1), 250);
}

TEST(MemoryRelief, LineText) {
  EXPECT_EQ(MemoryRelief::detail::ReliefLine("[IntraFill]", 120, "/shots/a/clip.mov", 33177600, 500, 3),
            "[Memory] [IntraFill]: memory refused at frame 120 of clip.mov (33177600 bytes): no cache gives "
            "memory back, tried again in 500 ms; 3 refusals so far");
  // Frame -1, an empty path and 0 bytes drop out of the text, while frame 0 below is a real frame
  // and is printed.
  EXPECT_EQ(MemoryRelief::detail::ReliefLine("vp-thumb", -1, "", 0, 0, 1),
            "[Memory] vp-thumb: memory refused: no cache gives memory back, tried again at once; 1 refusals so far");
  EXPECT_EQ(MemoryRelief::detail::ReliefLine("t", 0, "C:\\media\\b.exr", 0, 2000, 7),
            "[Memory] t: memory refused at frame 0 of b.exr: no cache gives memory back, tried again in 2000 ms; 7 "
            "refusals so far");
}

TEST_F(MemoryReliefLog, RegisteredHandlerReceivesTheCallAndNullRestoresTheDefault) {
  g_forwarded = 0;
  SetMemoryReliefHandler(&ForwardCheck);
  RelieveMemory("[LongGopFill]", 17, "/m/x.mov", 4096);
  EXPECT_EQ(g_forwarded, 1);
  EXPECT_EQ(g_forwarded_context, "[LongGopFill]");
  EXPECT_EQ(g_forwarded_detail, "/m/x.mov|17|4096");

  SetMemoryReliefHandler(nullptr);
  const auto before = MemoryRelief::DefaultRefusals();
  RelieveMemory("vp-x", -1, "", 0);  // first of a run: no pause
  EXPECT_EQ(g_forwarded, 1);
  EXPECT_EQ(MemoryRelief::DefaultRefusals(), before + 1);
}

TEST_F(MemoryReliefLog, DefaultCountsLogsPacedAndEndsItsPauseWhenTheApplicationStops) {
  struct Restore {
    // Runs on a failed ASSERT too. Being declared before the future, it is destroyed after it, so
    // the worker has ended before the flag turns true again.
    ~Restore() { g_application_running.store(true); }
  } restore;
  MemoryRelief::detail::ResetLinePaceForTests();
  {
    std::lock_guard<std::mutex> lock(g_relief_lines_mut);
    g_relief_lines.clear();
  }
  logdetail::SetConsoleSink(&ReliefLineSink);
  auto run = std::async(std::launch::async, [] {
    const auto before = MemoryRelief::DefaultRefusals();
    for (int i = 0; i < 4; ++i) MemoryRelief::DefaultRelief("vp-seq", i, "/a/b.dpx", 0);
    return MemoryRelief::DefaultRefusals() - before;
  });
  // The pauses of the 2nd to 4th refusals add up to 1.75 s; stopping cuts them short.
  g_application_running.store(false);
  ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(run.get(), 4u);
  std::lock_guard<std::mutex> lock(g_relief_lines_mut);
  int memory_lines = 0;
  // rfind with position 0 tests only the start of the line, and the resulting bool adds 0 or 1.
  for (const auto& l : g_relief_lines) memory_lines += l.rfind("[Memory] vp-seq: memory refused", 0) == 0;
  EXPECT_EQ(memory_lines, 1) << "one line, then none within the same second";
  ASSERT_FALSE(g_relief_lines.empty());
  // The only line was written at the first of four refusals, so it shows the final total less 3: a
  // total of 5 gives "2 refusals so far".
  EXPECT_EQ(g_relief_lines[0],
            "[Memory] vp-seq: memory refused at frame 0 of b.dpx: no cache gives memory back, tried again at once; " +
                std::to_string(MemoryRelief::DefaultRefusals() - 3) + " refusals so far");
}
