/*
 * Exercises how media that moved is found again: first the matching of names on plain strings,
 * then searches over files on disk, then the change of the playlist's rows. The main path runs
 * from loading a playlist, through the list of missing rows, to a search job that sets a done
 * flag, and ends when its finds are applied. Row numbers can be out of date by then, so each find
 * carries the old path as well. The fixture empties the global playlist and its kept notes before
 * each test.
 */
#include "playlist/relink.h"
#include "playlist_test_support.h"

#include <thread>

namespace {

TEST(RelinkTarget, ChoosesByNameFoldersAndFrame) {
  struct Case {
    const char* what;
    std::string missing;
    std::vector<std::string> candidates;
    bool movie;
    std::string chosen;
  };
  // In the first case the second candidate shares comp, sh010, sq1 and show with the missing path
  // and the first shares none, so it wins although it is listed later. For sequences an exact name
  // beats a lower frame, 1001 over 0999; without one, 0999 comes before 1005.
  const Case cases[] = {
      {"more shared trailing folders win", "/old/show/sq1/sh010/comp/sh010_v003.mov",
       {"/new/backup/sh010_v003.mov", "/new/show/sq1/sh010/comp/sh010_v003.mov"}, true,
       "/new/show/sq1/sh010/comp/sh010_v003.mov"},
      {"an exact frame name wins", "/old/sh020/plates/sh020.1001.exr",
       {"/n/sh020.1005.exr", "/n/sh020.1001.exr", "/n/sh020.0999.exr"}, false, "/n/sh020.1001.exr"},
      {"else the lowest frame of the sequence", "/old/sh020/plates/sh020.1001.exr",
       {"/n/sh020.1005.exr", "/n/sh020.0999.exr"}, false, "/n/sh020.0999.exr"},
      {"movies never match another number", "/old/clip_0012.mov", {"/n/clip_0013.mov"}, true, ""},
      {"names compare byte for byte", "/old/shot.exr", {"/n/Shot.EXR"}, false, ""},
      {"no name", "/old/", {"/n/a.mov"}, true, ""},
      {"ties go to the first", "/old/a.mov", {"/x/a.mov", "/y/a.mov"}, true, "/x/a.mov"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindRelinkTarget(c.missing, c.candidates, c.movie, false), c.chosen) << c.what;
  // Windows paths fold case and take both separators.
  EXPECT_EQ(FindRelinkTarget("C:\\Show\\Shot.EXR", {"/n/show/shot.exr"}, false, true), "/n/show/shot.exr");
  // The frame number becomes #, so all frames of a sequence share one key, while the 020 in the
  // shot's name stays. A name without a frame number passes through unchanged.
  EXPECT_EQ(RelinkNameKey("Sh020.1001.EXR", true, true), "sh020.#.exr");
  EXPECT_EQ(RelinkNameKey("clip.mov", true, false), "clip.mov");
}

class RelinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = pltest::TestDir();
    // The autosave path is set before any row changes, so that a save they cause lands in the test
    // folder.
    g_playlist.SetAutoSavePath(dir + "/autosave.vpl");
    g_playlist.path_rules = nullptr;
    g_playlist.clear();
    for (auto& [k, e] : g_playlist.KeptNotesCopy()) g_playlist.ForgetKeptNotes(k);
  }
  void Touch(const std::string& path) { pltest::WriteText(path, "x"); }
  std::string dir;
};

TEST_F(RelinkTest, LoadedPlaylistFindsMovedMediaAndKeepsTheReview) {
  // Stills so the probes need no decoder: the relink only needs the files.
  Touch(dir + "/new/show/a.png");
  // No file is made for b.png, which therefore stays missing after the search.
  Touch(dir + "/new/show/gone.png");
  pltest::WriteText(dir + "/review.vpl",
                    R"({"playlist":[{"path":"/old/show/a.png","notes":"too dark","status":2},
                                    {"path":"/old/show/b.png"},
                                    {"path":"/old/show/gone.png","notes":"kept"}]})");
  ASSERT_TRUE(g_playlist.LoadFromJson(dir + "/review.vpl", false));
  g_playlist.RemoveRow(2);  // its notes are kept, its media missing
  // Two rows are left but three entries come back: kept notes whose media is missing are listed
  // too, with kRelinkNoRow in place of a row number.
  const RelinkMissing missing = g_playlist.MissingRows();
  ASSERT_EQ(missing.size(), 3u);
  EXPECT_EQ(missing[0], (std::pair<uint64_t, std::string>{0, "/old/show/a.png"}));
  EXPECT_EQ(missing[2], (std::pair<uint64_t, std::string>{kRelinkNoRow, "/old/show/gone.png"}));

  auto job = StartRelinkSearch([&](const RelinkMissing& m) { return FindMissingMediaInFolder(m, dir + "/new", 200000); });
  // Waits at most five seconds, 500 times 10 ms, so a stuck search fails the test instead of
  // blocking it.
  for (int i = 0; i < 500 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(job->done.load());
  EXPECT_EQ(job->missing_count, 3);
  ASSERT_EQ(job->found.size(), 2u);
  // The move puts b.png in row 0 and a.png in row 1. The find still says row 0, but its old path
  // matches row 1, which is the row reported; the -1 is the find that has only kept notes.
  g_playlist.MoveRow(1, 0);  // rows move while the search runs: found again by path
  EXPECT_EQ(g_playlist.ApplyRelink(job->found), (std::vector<int32_t>{1, -1}));
  const PlaylistItem a = g_playlist.GetItem(1);
  EXPECT_EQ(a.path, dir + "/new/show/a.png");
  EXPECT_EQ(a.notes, "too dark");
  EXPECT_EQ(a.status, 2);
  EXPECT_EQ(a.display_name, "a");  // the new file's name
  // Kept notes are filed under the media's path, so they have to move to the new key and leave the
  // old one.
  EXPECT_TRUE(g_playlist.HasKeptNotes(PlaylistManager::MediaKeyOf(dir + "/new/show/gone.png")));
  EXPECT_FALSE(g_playlist.HasKeptNotes("/old/show/gone.png"));
}

TEST_F(RelinkTest, ByStartOfPath) {
  Touch(dir + "/mnt/show/a/b.mov");
  // Only the first path leads to a file. The start has to match whole folders, which Showreel does
  // not, and none.mov has no file at its new place.
  const RelinkMissing missing = {{0, "/Volumes/Show/a/b.mov"}, {1, "/Volumes/Showreel/a/b.mov"},
                                 {2, "/Volumes/Show/a/none.mov"}};
  const auto found = FindMissingMediaByStart(missing, "/Volumes/Show", dir + "/mnt/show");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].new_path, dir + "/mnt/show/a/b.mov");
  EXPECT_TRUE(FindMissingMediaByStart(missing, "", "/x").empty());
  EXPECT_TRUE(FindMissingMediaInFolder(missing, "", 10).empty());
  // A removed row is skipped; an empty path relinks nothing.
  EXPECT_TRUE(g_playlist.ApplyRelink({RelinkFind{0, "/nowhere.mov", "/x.mov", MediaProbe()}}).empty());
  // Row 0 exists now, so the first refusal is due to the empty path alone and the second to row 5
  // lying past the end.
  g_playlist.push_back(pltest::Row("/r.mov"));
  EXPECT_FALSE(g_playlist.RelinkRow(0, "", MediaProbe()));
  EXPECT_FALSE(g_playlist.RelinkRow(5, "/x.mov", MediaProbe()));
}

TEST_F(RelinkTest, FolderWalkStopsAtTheLimit) {
  for (int i = 0; i < 5; ++i) Touch(dir + "/many/f" + std::to_string(i) + ".mov");
  const RelinkMissing missing = {{0, "/old/f0.mov"}, {1, "/old/f1.mov"}, {2, "/old/f2.mov"},
                                 {3, "/old/f3.mov"}, {4, "/old/f4.mov"}};
  // Every file in the folder is wanted, so the number of finds tells how many files the walk took.
  // At the limit it returns what it has; which two those are depends on the folder's order, so
  // only the count is checked.
  EXPECT_EQ(FindMissingMediaInFolder(missing, dir + "/many", 5).size(), 5u);
  EXPECT_EQ(FindMissingMediaInFolder(missing, dir + "/many", 2).size(), 2u);
}

}  // namespace
