/*
 * Checks that playlist changes reach the autosave file, and that a review can be reopened after
 * the program has quit. The fixture swaps the file writer and the clock of a PlaylistManager, then
 * calls FlushPendingAutoSave by hand in place of the writer thread: false is an ordinary poll,
 * true a forced flush. The restart test instead runs this test program twice as a child process
 * with one shared profile folder. The first run writes the autosave, the second turns it into the
 * previous session and loads it, so the order of the two matters.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/core/app_state.h"
#include "app/core/profile.h"
#include "playlist/playlist_file.h"
#include "playlist/previous_session.h"
#include "playlist/recent_files.h"
#include "playlist_test_support.h"

namespace {

class AutoSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = pltest::TestDir();
    store.SetAutoSavePath(dir + "/autosave.vpl");
    store.path_rules = nullptr;
    // Counts each attempt, failed ones included. While fail_writes is above zero an attempt
    // returns false without touching the disk, as a folder that refuses writes would.
    store.autosave_writer = [this](const std::string& path, const std::string& text) {
      ++writes;
      if (fail_writes > 0) {
        --fail_writes;
        return false;
      }
      return WriteFileWhole(path, text);
    };
    store.SetAutoSaveDeferred(true);
    // Retry pauses are measured on this variable, so a test crosses a pause by adding seconds to
    // it instead of sleeping.
    store.autosave_clock = [this] { return clock; };
  }
  size_t RowsInAutosave() {
    return nlohmann::json::parse(pltest::ReadText(dir + "/autosave.vpl"))["playlist"].size();
  }
  std::string dir;
  PlaylistManager store;
  int writes = 0;
  int fail_writes = 0;
  double clock = 1000.0;
};

TEST_F(AutoSaveTest, DeferredChangesAreWrittenOnceTheySettle) {
  store.push_back(pltest::Row("/a.mov"));
  store.FlushPendingAutoSave(false);  // first poll sees the change arrive
  EXPECT_EQ(writes, 0);
  store.FlushPendingAutoSave(false);  // a quiet poll writes
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(RowsInAutosave(), 1u);
  store.FlushPendingAutoSave(false);
  EXPECT_EQ(writes, 1);  // nothing pending
  const std::string text = pltest::ReadText(dir + "/autosave.vpl");
  EXPECT_EQ(text.find('\n'), std::string::npos);  // compact, no trailing newline
}

TEST_F(AutoSaveTest, EmptyPlaylistIsWrittenAsAnEmptyDocument) {
  store.clear();
  store.FlushPendingAutoSave(true);
  EXPECT_EQ(nlohmann::json::parse(pltest::ReadText(dir + "/autosave.vpl"))["playlist"], nlohmann::json::array());
}

TEST_F(AutoSaveTest, FailedWriteIsRetriedAfterAGrowingPauseAndTheShutdownFlushStillWrites) {
  store.push_back(pltest::Row("/a.mov"));
  fail_writes = 3;
  store.FlushPendingAutoSave(false);
  store.FlushPendingAutoSave(false);  // write fails
  EXPECT_EQ(writes, 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/autosave.vpl"));
  EXPECT_EQ(store.AutoSaveFailuresInARow(), 1);
  EXPECT_DOUBLE_EQ(store.AutoSaveRetryPauseSeconds(), 1.0);
  // The polls of the next second leave the refusing folder alone.
  for (int i = 0; i < 4; ++i) {
    // The write failed at 1000 with a pause of 1 s, so the polls at 1000.2 to 1000.8 must not
    // write; the one at about 1001 does. That second failure doubles the pause, which puts the
    // third attempt at 1003.
    clock += 0.2;
    store.FlushPendingAutoSave(false);
  }
  EXPECT_EQ(writes, 1);
  clock += 0.2;
  store.FlushPendingAutoSave(false);  // retried without a new change, fails again
  EXPECT_EQ(writes, 2);
  EXPECT_DOUBLE_EQ(store.AutoSaveRetryPauseSeconds(), 2.0);
  clock += 1.0;
  store.push_back(pltest::Row("/c.mov"));  // a new change does not shorten the pause
  store.FlushPendingAutoSave(false);
  EXPECT_EQ(writes, 2);
  clock += 1.0;
  store.FlushPendingAutoSave(false);
  EXPECT_EQ(writes, 3);
  EXPECT_DOUBLE_EQ(store.AutoSaveRetryPauseSeconds(), 4.0);
  store.push_back(pltest::Row("/b.mov"));
  store.FlushPendingAutoSave(true);  // the forced flush at shutdown writes the last change
  EXPECT_EQ(writes, 4);
  EXPECT_EQ(RowsInAutosave(), 3u);
  EXPECT_EQ(store.AutoSaveFailuresInARow(), 0);
  // The pause never passes a minute.
  fail_writes = 100;
  // Each round moves the clock 120 s, past the longest pause, and polls twice, once to see the new
  // row and once to try the write. Doubling from 1 s gives 32 at the sixth failure and would give
  // 64 at the seventh, so ten rounds are enough to reach the cap.
  for (int i = 0; i < 10; ++i) {
    store.push_back(pltest::Row("/d" + std::to_string(i) + ".mov"));
    clock += 120.0;
    store.FlushPendingAutoSave(false);
    store.FlushPendingAutoSave(false);
  }
  EXPECT_DOUBLE_EQ(store.AutoSaveRetryPauseSeconds(), 60.0);
}

TEST_F(AutoSaveTest, RowsChangedDuringTheBuildAbandonTheRound) {
  for (int i = 0; i < 3; ++i) store.push_back(pltest::Row("/r" + std::to_string(i) + ".mov"));
  bool interrupted = false;
  const std::string text = store.AutoSaveTextByRows(&interrupted);
  EXPECT_FALSE(interrupted);
  EXPECT_EQ(nlohmann::json::parse(text)["playlist"].size(), 3u);
  // A structural change while the rows are converted (simulated by an
  // observer of the row reads is not possible; change the revision instead).
  std::atomic<bool> stop{false};
  std::thread mover([&] {
    while (!stop) store.MoveRow(0, 2);
  });
  int abandoned = 0;
  // The interleaving is up to the scheduler: try until it happens, within a bound.
  const auto t0 = std::chrono::steady_clock::now();
  while (abandoned == 0 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20)) {
    // An interrupted build returns empty text, not a half-converted playlist. Only EXPECT is used
    // until the join: a failed ASSERT would return and destroy a std::thread that is still
    // joinable, which ends the process.
    const std::string t = store.AutoSaveTextByRows(&interrupted);
    if (interrupted) {
      EXPECT_TRUE(t.empty());
      ++abandoned;
    }
  }
  stop = true;
  mover.join();
  EXPECT_GT(abandoned, 0);
}

TEST_F(AutoSaveTest, HasAndDiscard) {
  EXPECT_FALSE(store.HasAutoSave());
  // Only the size decides here: 10 bytes do not count as an autosave, 11 do, though neither text
  // is valid JSON.
  pltest::WriteText(dir + "/autosave.vpl", std::string(10, 'x'));
  EXPECT_FALSE(store.HasAutoSave());
  pltest::WriteText(dir + "/autosave.vpl", std::string(11, 'x'));
  EXPECT_TRUE(store.HasAutoSave());
  store.push_back(pltest::Row("/a.mov"));
  store.DiscardAutoSave();
  EXPECT_FALSE(std::filesystem::exists(dir + "/autosave.vpl"));
  store.FlushPendingAutoSave(false);
  store.FlushPendingAutoSave(false);
  EXPECT_FALSE(std::filesystem::exists(dir + "/autosave.vpl"));  // the discarded change stays unwritten
}

TEST_F(AutoSaveTest, FailedReplacingLoadLeavesTheAutosave) {
  store.SetAutoSaveDeferred(false);
  store.autosave_writer = nullptr;
  PlaylistItem r = pltest::Row("/keep.mov");
  SetRowNotes(r, "precious");
  store.push_back(r);
  const std::string before = pltest::ReadText(dir + "/autosave.vpl");
  // The first row is good and the second has text where status needs a number, so the load fails
  // on a later row. Neither the rows in memory nor the autosave may have changed by then.
  pltest::WriteText(dir + "/broken.vpl", R"({"playlist":[{"path":"/x.mov"},{"path":"/y.mov","status":"no"}]})");
  EXPECT_FALSE(store.LoadFromJson(dir + "/broken.vpl", false));
  EXPECT_EQ(pltest::ReadText(dir + "/autosave.vpl"), before);
  EXPECT_EQ(store.GetItem(0).notes, "precious");
}

// The restart: one child process builds a review with the writer thread
// running and quits; a second one starts afresh, sets the last session aside
// as the previous session and reopens it.
std::string ChildMode() {
  const char* m = std::getenv("VP_PLAYLIST_CHILD");
  return m ? m : "";
}

int RunChild(const std::string& mode, const std::string& profile) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Set after the fork, so the parent's environment stays as it was. The exec then starts the
    // program afresh, with no globals carried over, and the filter keeps the child from running
    // the restart test again.
    setenv("VP_PLAYLIST_CHILD", mode.c_str(), 1);
    setenv("VP_PLAYLIST_KEEP_PROFILE", "1", 1);
    setenv("XDG_CONFIG_HOME", profile.c_str(), 1);
    execl("/proc/self/exe", "playlist_tests", "--gtest_filter=ChildProcess.*", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The child exits with 0 only if its step passed; 127 means the program could not be started,
  // and 128 stands for a child that did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(ChildProcess, Step) {
  const std::string mode = ChildMode();
  if (mode.empty()) GTEST_SKIP() << "runs only inside the restart test";
  const std::string profile = GetUserDataDir();
  g_playlist.SetAutoSavePath(profile + "/autosave.vpl");
  SetRecentFilesFolderForTests(profile);
  if (mode == "write") {
    g_application_running = true;
    g_playlist.SetAutoSaveDeferred(true);
    std::thread writer(PlaylistAutoSaveWriterThread);
    PlaylistItem a = pltest::Row("/shots/sh010_v003.mov");
    SetRowNotes(a, "hold the last frame");
    a.status = 1;
    a.annotations[12].strokes = {pltest::Stroke(0.2f)};
    g_playlist.push_back(a);
    g_playlist.push_back(pltest::Row("/shots/sh020_v001.mov"));
    g_current_playlist_idx = 1;
    // The writer is stopped and joined first; the forced flush then writes whatever it had not yet
    // written, with no second thread flushing.
    g_application_running = false;
    writer.join();
    g_playlist.FlushPendingAutoSave(true);
    ASSERT_TRUE(std::filesystem::exists(profile + "/autosave.vpl"));
  } else if (mode == "restore") {
    ASSERT_TRUE(g_playlist.empty());
    // The last session as the session configuration keeps it.
    const nlohmann::json saved = nlohmann::json::parse(pltest::ReadText(profile + "/autosave.vpl"));
    // The autosave calls the row index current_idx and the session calls it current_index, so the
    // value is carried over by hand. It is the 1 set in the write step, checked again after the
    // load.
    const nlohmann::json last_session = {{"current_index", saved["current_idx"]},
                                         {"playlist", saved["playlist"]},
                                         {"saved_at", 1}};
    ASSERT_TRUE(SetLastSessionAside(last_session, 0));
    ASSERT_FALSE(g_recent_playlists.empty());
    EXPECT_EQ(g_recent_playlists.front(), PreviousSessionPath());
    g_playlist.path_rules = nullptr;
    ASSERT_TRUE(g_playlist.LoadFromJson(PreviousSessionPath(), false));
    ASSERT_EQ(g_playlist.size(), 2u);
    EXPECT_EQ(g_playlist.GetItem(0).notes, "hold the last frame");
    EXPECT_EQ(g_playlist.GetItem(0).status, 1);
    EXPECT_EQ(g_playlist.GetItem(0).annotations.at(12).strokes.size(), 1u);
    EXPECT_EQ(g_current_playlist_idx.load(), 1);
    EXPECT_TRUE(SessionHasReviewData());
  }
}

TEST(Restart, AutosaveAndPreviousSessionSurviveAProcessRestart) {
  if (!ChildMode().empty()) GTEST_SKIP();
  const std::string profile = pltest::TestDir();
  ASSERT_EQ(RunChild("write", profile), 0);
  ASSERT_EQ(RunChild("restore", profile), 0);
  std::string folder;
  for (const auto& e : std::filesystem::recursive_directory_iterator(profile))
    if (e.path().filename() == "previous_session.vpl") folder = e.path().parent_path().string();
  ASSERT_FALSE(folder.empty());
  // Emptied so that the entries checked below can only come from the list the child left on disk.
  g_recent_playlists.clear();
  SetRecentFilesFolderForTests(folder);
  LoadRecentFiles();
  ASSERT_FALSE(g_recent_playlists.empty());
  EXPECT_EQ(RecentPlaylistLabel(g_recent_playlists.front(), folder + "/previous_session.vpl", nullptr, false),
            "Previous session");
  SetRecentFilesFolderForTests("");
  g_recent_playlists.clear();
}

}  // namespace
