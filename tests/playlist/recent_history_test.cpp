/*
 * Exercises the recent-files lists, the playback history with its JSON file and writer thread, and
 * the helpers for resuming a previous session. The two fixtures point the code at a test folder
 * and empty the global lists first, so what a test sees comes from its own calls. Most checks go
 * round through disk: add or write, then read the file back or load it into emptied memory. The
 * last test works on the global playlist instead, holds its lock throughout and clears it again at
 * the end.
 */
#include <chrono>
#include <thread>

#include "app/core/app_state.h"
#include "playlist/playback_history.h"
#include "playlist/previous_session.h"
#include "playlist/recent_files.h"
#include "playlist_test_support.h"

namespace {

class RecentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = pltest::TestDir();
    // Adding an entry writes the list's file at once, as the read of recent_media.txt in the first
    // test shows, so the folder has to be redirected before a test adds anything.
    SetRecentFilesFolderForTests(dir);
    g_recent_media.clear();
    g_recent_playlists.clear();
  }
  void TearDown() override {
    SetRecentFilesFolderForTests("");
    g_recent_media.clear();
    g_recent_playlists.clear();
  }
  std::string dir;
};

TEST_F(RecentTest, OrderLimitAndFiles) {
  // Eleven adds against a limit of ten: 0.mov falls off the back, which leaves 10.mov in front and
  // 1.mov last.
  for (int i = 0; i < 11; ++i) AddRecentMedia("/m/" + std::to_string(i) + ".mov");
  EXPECT_EQ(g_recent_media.size(), 10u);
  EXPECT_EQ(g_recent_media.front(), "/m/10.mov");
  EXPECT_EQ(g_recent_media.back(), "/m/1.mov");
  AddRecentMedia("/m/8.mov");  // third from the top moves up
  EXPECT_EQ(g_recent_media[0], "/m/8.mov");
  EXPECT_EQ(g_recent_media[1], "/m/10.mov");
  EXPECT_EQ(g_recent_media[2], "/m/9.mov");
  EXPECT_EQ(g_recent_media.size(), 10u);
  // Entries are compared with case, so this is a new entry beside /m/8.mov and not a move; the
  // size stays at ten because the oldest one drops out.
  AddRecentMedia("/M/8.mov");
  EXPECT_EQ(g_recent_media.size(), 10u);
  // Each path is 8 characters plus a line break, so 18 characters cover exactly the two newest
  // lines, newest first.
  EXPECT_EQ(pltest::ReadText(dir + "/recent_media.txt").substr(0, 18), "/M/8.mov\n/m/8.mov\n");
}

TEST_F(RecentTest, ReadingKeepsLongFilesAndDropsCarriageReturns) {
  std::string text;
  for (int i = 0; i < 15; ++i) text += "/p/" + std::to_string(i) + ".vpl\r\n";
  // Blank lines at the end must not turn into empty entries; the count below stays 15.
  text += "\n\n";
  pltest::WriteText(dir + "/recent_playlists.txt", text);
  LoadRecentFiles();
  ASSERT_EQ(g_recent_playlists.size(), 15u);
  EXPECT_EQ(g_recent_playlists[0], "/p/0.vpl");
  // The list read from disk is longer than the ten entries media are held to, and an add does not
  // cut it down: the new path goes in front and just /p/14.vpl leaves.
  AddRecentPlaylist("/p/new.vpl");
  EXPECT_EQ(g_recent_playlists.size(), 15u);
  EXPECT_EQ(g_recent_playlists.back(), "/p/13.vpl");
}

// A path the list's file cannot hold one a line stays out of both lists,
// and both files keep reading back as what was added.
TEST_F(RecentTest, PathsWithLineBreaksOrNulStayOut) {
  AddRecentMedia("/m/a.mov");
  AddRecentPlaylist("/p/a.vpl");
  // The NUL case needs its explicit length. Built from the bare literal, the string would end at
  // the NUL and be /m/a.mov, a path the list accepts.
  for (const std::string& odd : {std::string("/m/two\nlines.mov"), std::string("/m/ends\r"),
                                 std::string("/m/cr\rin.mov"), std::string("/m/a.mov\0.png", 14)}) {
    EXPECT_NE(RecentEntryProblem(odd), "") << odd;
    AddRecentMedia(odd);
    AddRecentPlaylist(odd);
  }
  EXPECT_EQ(RecentEntryProblem("/m/plain name.mov"), "");
  ASSERT_EQ(g_recent_media.size(), 1u);
  ASSERT_EQ(g_recent_playlists.size(), 1u);
  EXPECT_EQ(pltest::ReadText(dir + "/recent_media.txt"), "/m/a.mov\n");
  // Memory is emptied first, so the entries checked next can come only from the files.
  g_recent_media.clear();
  g_recent_playlists.clear();
  LoadRecentFiles();
  EXPECT_EQ(std::vector<std::string>(g_recent_media.begin(), g_recent_media.end()), std::vector<std::string>{"/m/a.mov"});
  EXPECT_EQ(std::vector<std::string>(g_recent_playlists.begin(), g_recent_playlists.end()),
            std::vector<std::string>{"/p/a.vpl"});
}

TEST_F(RecentTest, Labels) {
  // std::tm counts years from 1900 and months from 0, so 125, 0 and 31 stand for 2025-01-31.
  std::tm t{};
  t.tm_year = 125;
  t.tm_mon = 0;
  t.tm_mday = 31;
  t.tm_hour = 9;
  t.tm_min = 5;
  // The path is normalised before it is compared with the session's path: "." and "x/.." fall
  // away. Without a time, as in the next check, the bracket is left out.
  EXPECT_EQ(RecentPlaylistLabel("/p/./x/../previous_session.vpl", "/p/previous_session.vpl", &t, false),
            "Previous session (2025-01-31 09:05)");
  EXPECT_EQ(RecentPlaylistLabel("/p/previous_session.vpl", "/p/previous_session.vpl", nullptr, false),
            "Previous session");
  // The last argument decides whether a backslash separates folders. With false, the text holds no
  // separator at all and is shown whole.
  EXPECT_EQ(RecentPlaylistLabel("C:\\r\\a.vpl", "/p/previous_session.vpl", nullptr, true), "a.vpl");
  EXPECT_EQ(RecentPlaylistLabel("C:\\r\\a.vpl", "/p/previous_session.vpl", nullptr, false), "C:\\r\\a.vpl");
}

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = pltest::TestDir();
    PlaybackHistory::SetHistoryFileForTests(dir + "/playback_history.json");
    // The entries and the changed flag are shared with the writer thread, hence the lock even for
    // a reset.
    std::lock_guard<std::mutex> lk(g_playback_history.lock);
    g_playback_history.entries.clear();
    g_playback_history.changed = false;
  }
  void TearDown() override { PlaybackHistory::SetHistoryFileForTests(""); }
  std::string dir;
};

TEST_F(HistoryTest, UpdateRules) {
  // An empty path and a length of 0 are both refused, so neither call leaves an entry.
  PlaybackHistoryManager::Update("", 5, 10);
  PlaybackHistoryManager::Update("/a.mov", 5, 0);
  EXPECT_TRUE(g_playback_history.entries.empty());
  PlaybackHistoryManager::Update("/a.mov", 5, 100);
  EXPECT_TRUE(g_playback_history.changed);
  g_playback_history.changed = false;
  // A timestamp that no clock would give now makes a rewrite visible: had the equal update below
  // touched the entry, 42 would be gone.
  g_playback_history.entries["/a.mov"].timestamp = 42;
  PlaybackHistoryManager::Update("/a.mov", 5, 100);
  EXPECT_FALSE(g_playback_history.changed);
  EXPECT_EQ(g_playback_history.entries["/a.mov"].timestamp, 42);
  // For 100 frames a clip resumes at 5 and at 94, but not at 0 or from 95 on; -1 means there is no
  // place to resume.
  const std::pair<int32_t, int32_t> cases[] = {{0, -1}, {5, 5}, {94, 94}, {95, -1}, {99, -1}};
  for (const auto& [playhead, want] : cases) {
    PlaybackHistoryManager::Update("/r.mov", playhead, 100);
    EXPECT_EQ(ResumePlayheadFor("/r.mov"), want) << playhead;
  }
}

TEST_F(HistoryTest, FileIsMergedAndReadUntilDamage) {
  // The playhead of /b.mov is text where a number is needed. The entry /c.mov after it is sound
  // but is lost too, since reading does not go on past the damage.
  pltest::WriteText(dir + "/playback_history.json",
                    R"({"/a.mov":{"playhead":3,"total_frames":9,"timestamp":1.5},"/b.mov":{"playhead":"12"},
                        "/c.mov":{"playhead":1,"total_frames":2}})");
  auto m = ReadPlaybackHistoryFile();
  ASSERT_EQ(m.size(), 1u);  // reading ends at the damaged member
  // A fractional timestamp is cut to a whole number, 1.5 to 1.
  EXPECT_EQ(m["/a.mov"].timestamp, 1);
  pltest::WriteText(dir + "/playback_history.json", R"({"/other.mov":{"playhead":7,"total_frames":70,"timestamp":9}})");
  PlaybackHistory::Map mine;
  // The fields stand in the order playhead, total frames, timestamp, as the text checked below
  // confirms.
  mine["/mine.mov"] = {4, 40, 5};
  // This entry has the older timestamp, 6 against 9 in the file, so its win shows that the merge
  // does not go by time.
  mine["/other.mov"] = {8, 80, 6};
  ASSERT_TRUE(WritePlaybackHistoryFile(mine));
  m = ReadPlaybackHistoryFile();
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m["/other.mov"].playhead, 8);  // memory wins
  const std::string text = pltest::ReadText(dir + "/playback_history.json");
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.find("\"playhead\": 4,\n        \"timestamp\": 5,\n        \"total_frames\": 40"), std::string::npos);
  PlaybackHistory::Map odd;
  odd["/caf\xE9.mov"] = {1, 10, 1};  // not UTF-8: the write still happens
  EXPECT_TRUE(WritePlaybackHistoryFile(odd));
  // Two entries from the merge above plus this one: the odd name neither spoils the file for
  // reading nor drops what was there.
  EXPECT_EQ(ReadPlaybackHistoryFile().size(), 3u);
}

TEST_F(HistoryTest, WriterThreadWritesChangesAndStops) {
  g_application_running = true;
  std::thread writer(PlaybackHistoryWriterThread);
  PlaybackHistoryManager::Update("/w.mov", 12, 50);
  // Twenty seconds is just an upper bound; the loop ends once the file exists. If it never
  // appears, the check on the playhead fails instead of the test hanging.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(dir + "/playback_history.json") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The flag has to fall before the join, since the writer runs as long as the application does
  // and the join would wait for it.
  g_application_running = false;
  writer.join();
  EXPECT_EQ(ReadPlaybackHistoryFile()["/w.mov"].playhead, 12);
  PlaybackHistoryManager::Update("/w.mov", 13, 50);
  WritePlaybackHistoryAtClose();  // the last change, after the writer stopped
  EXPECT_EQ(ReadPlaybackHistoryFile()["/w.mov"].playhead, 13);
  g_application_running = true;
}

TEST(PreviousSession, ReviewDataAndLayers) {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  g_playlist.clear();
  // The kept notes are forgotten after the clear because clearing rows itself keeps their notes.
  for (const auto& [key, e] : g_playlist.KeptNotesCopy()) g_playlist.ForgetKeptNotes(key);
  EXPECT_FALSE(SessionHasReviewData());
  PlaylistItem blank = pltest::Row("/w.mov");
  SetRowNotes(blank, "   ");
  g_playlist.push_back(blank);
  // With its row removed, the item can be found only through the kept notes, so these checks cover
  // that path and not the rows.
  g_playlist.RemoveRow(0);
  EXPECT_FALSE(SessionHasReviewData());  // white space alone is no work
  PlaylistItem drawn = pltest::Row("/d.mov");
  drawn.annotations[1].strokes = {pltest::Stroke(0.1f)};
  g_playlist.push_back(drawn);
  g_playlist.RemoveRow(0);
  EXPECT_TRUE(SessionHasReviewData());
  g_playlist.ForgetKeptNotes("/d.mov");

  g_playlist.push_back(pltest::Row("/l0.exr", false));
  g_playlist.push_back(pltest::Row("/l1.exr", false));
  // The session lists the two files in the opposite order to the rows, so the first two pairs join
  // unlike positions, and the 5 of the third lies outside both lists. Only /l1.exr gets a layer:
  // the name stored for /l0.exr is 256 characters long and is turned down.
  g_last_session_json = {{"playlist",
                          {{{"path", "/l1.exr"}, {"layer", "diffuse"}},
                           {{"path", "/l0.exr"}, {"layer", std::string(256, 'x')}},
                           {{"path", "/l0.exr"}}}}};
  ArmResumedLayers({{0, 1}, {1, 0}, {5, 0}});
  EXPECT_EQ(g_resume_layers.armed, (std::map<std::string, std::string>{{"/l1.exr", "diffuse"}}));
  g_last_session_json = {{"saved_at", static_cast<int64_t>(std::time(nullptr)) - 30}};
  EXPECT_EQ(ResumeClosedWhen(), "closed just now");
  // A saved time of 0 counts as unknown and gives no words, rather than a very old date.
  g_last_session_json = {{"saved_at", 0}};
  EXPECT_EQ(ResumeClosedWhen(), "");
  g_last_session_json = nullptr;
  g_playlist.clear();
}

}  // namespace
