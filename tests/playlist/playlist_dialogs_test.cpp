// The playlist's file dialogs: which dialog each action starts, and what the
// result of each does to the playlist, with a starter that answers for the user.
#include "playlist/playlist_dialogs.h"

#include <algorithm>
#include <filesystem>

#include "playlist/drops.h"
#include "playlist/recent_files.h"
#include "playlist_test_support.h"

namespace {

namespace fs = std::filesystem;

// Records every request; answers with `answer` (or refuses) on Deliver().
struct FakeDialogs {
  std::vector<NativeDialogRequest> requests;
  // Holds the callback of the dialog that is open; while it is set, the starter turns further
  // requests down.
  NativeDialogResult pending;
  bool refuse = false;
  FakeDialogs() {
    // The starter captures this object, so the destructor has to uninstall it before the object
    // goes away.
    InstallNativeDialogStarter([this](const NativeDialogRequest& r, NativeDialogResult result) {
      if (refuse || pending) return false;
      requests.push_back(r);
      pending = std::move(result);
      return true;
    });
  }
  ~FakeDialogs() { InstallNativeDialogStarter(nullptr); }
  void Deliver(std::vector<std::string> paths) {
    // The callback is taken out and the slot cleared before it runs, so it may itself start a
    // dialog. The explicit nullptr matters because a moved-from callable may still test as set.
    NativeDialogResult r = std::move(pending);
    pending = nullptr;
    ASSERT_TRUE(r);
    r(std::move(paths));
  }
};

// The playlist and drop queues are globals shared by the tests, so they are emptied on both sides
// of each one. The recent lists are not reset, which is why the tests look only at their front
// entry.
class PlaylistDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = pltest::TestDir();
    g_playlist.SetAutoSavePath(dir + "/autosave.vpl");
    g_playlist.clear();
    g_current_playlist_path.clear();
    g_dropped_playlists_to_add.clear();
    g_dropped_files = false;
  }
  void TearDown() override {
    g_playlist.clear();
    g_current_playlist_path.clear();
    g_dropped_playlists_to_add.clear();
    g_dropped_files = false;
  }
  std::string dir;
};

// The search for ".vpl" is case-sensitive and covers the whole path, folders included:
// "/shows/a.vpl.d/review" stays as it is, while "review.VPL" gains a second extension.
TEST(PlaylistExtension, AddedOnlyWhenNoVplAnywhere) {
  const std::pair<const char*, const char*> cases[] = {
      {"/shows/review", "/shows/review.vpl"},
      {"/shows/review.vpl", "/shows/review.vpl"},
      {"/shows/review.vpl.old", "/shows/review.vpl.old"},
      {"/shows/a.vpl.d/review", "/shows/a.vpl.d/review"},
      {"/shows/review.VPL", "/shows/review.VPL.vpl"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(WithPlaylistExtension(in), out) << in;
}

TEST_F(PlaylistDialogs, ImportActionsStartTheirNamedDialogs) {
  FakeDialogs d;
  PlaylistRowServices s;
  const std::pair<PlaylistRowAction, const char*> cases[] = {
      {PlaylistRowAction::OpenFileOrSequence, "Open File or Sequence"},
      {PlaylistRowAction::AddMedia, "Select media"},
      {PlaylistRowAction::AddFolder, "Select Folder to Add"},
  };
  for (const auto& [action, name] : cases) {
    RunPlaylistImport(s, action);
    ASSERT_FALSE(d.requests.empty()) << name;
    EXPECT_EQ(d.requests.back().name, name);
    // Answering also frees the fake; without it the next action in the loop would be refused and
    // record no request.
    d.Deliver({});  // a cancel changes nothing
  }
  EXPECT_EQ(d.requests[0].kind, NativeDialogKind::Open);
  EXPECT_TRUE(d.requests[0].several);
  // A find result of 0 means that the pattern list begins with these image types.
  EXPECT_EQ(d.requests[0].filters[0].patterns.find("*.png *.jpg"), 0u);
  EXPECT_EQ(d.requests[2].kind, NativeDialogKind::Folder);
  EXPECT_TRUE(d.requests[2].filters.empty());
  // Actions that need no file dialog must leave the request count unchanged.
  const size_t n = d.requests.size();
  RunPlaylistImport(s, PlaylistRowAction::Clear);
  RunPlaylistImport(s, PlaylistRowAction::None);
  EXPECT_EQ(d.requests.size(), n);
  ImportShotListDialog();
  EXPECT_EQ(d.requests.back().name, "Import Playlist");
  EXPECT_FALSE(d.requests.back().several);
  EXPECT_EQ(d.requests.back().filters[0].patterns, "*.vpl *.otio *.csv *.json *.edl");
}

TEST_F(PlaylistDialogs, OpenReplacesOnlyWhenSomethingWasPicked) {
  g_playlist.push_back(pltest::Row(dir + "/old.mov"));
  int cleared = 0;
  std::vector<int32_t> loads;
  PlaylistRowServices s;
  s.clear_playlist = [&] {
    ++cleared;
    g_playlist.clear();
  };
  s.load_row = [&](int32_t r) { loads.push_back(r); };
  // An empty pick is what a cancelled dialog delivers, so the existing row must survive and the
  // clear service must not be called.
  OpenFilesReplacing({}, s);
  EXPECT_EQ(cleared, 0);
  EXPECT_EQ(g_playlist.size(), 1u);
  EXPECT_TRUE(loads.empty());
}

TEST_F(PlaylistDialogs, ImportGoesTheDropRoadAndSaveAsWritesAFileThatLoadsBack) {
  // Importing only queues the path and raises the drop flag; no row is added here. The
  // empty-at-drop flag is true because the fixture has just cleared the playlist.
  ImportPickedPlaylist({dir + "/cut.otio"});
  EXPECT_EQ(g_dropped_playlists_to_add, std::vector<std::string>{dir + "/cut.otio"});
  EXPECT_TRUE(g_dropped_files);
  EXPECT_TRUE(g_was_empty_at_drop);
  EXPECT_EQ(g_recent_playlists.front(), dir + "/cut.otio");

  PlaylistItem row = pltest::Row(dir + "/a.mov");
  row.status = 1;
  row.notes = "fine";
  g_playlist.push_back(row);
  FakeDialogs d;
  SavePlaylistAsDialog();
  ASSERT_EQ(d.requests.size(), 1u);
  EXPECT_EQ(d.requests[0].name, "Save Playlist As");
  EXPECT_EQ(d.requests[0].kind, NativeDialogKind::Save);
  EXPECT_EQ(d.requests[0].filters.size(), 1u);
  // The picked name has no extension, so the file, the current path and the recent entry must all
  // agree on the completed name.
  d.Deliver({dir + "/review"});
  ASSERT_TRUE(fs::exists(dir + "/review.vpl"));
  EXPECT_EQ(g_current_playlist_path, dir + "/review.vpl");
  EXPECT_EQ(g_recent_playlists.front(), dir + "/review.vpl");
  // The rows are dropped first, so the values checked below can only have come from the file. The
  // false argument replaces the rows rather than appending to them.
  g_playlist.clear();
  ASSERT_TRUE(g_playlist.LoadFromJson(dir + "/review.vpl", false));
  ASSERT_EQ(g_playlist.size(), 1u);
  EXPECT_EQ(g_playlist[0].path, dir + "/a.mov");
  EXPECT_EQ(g_playlist[0].status, 1);
  EXPECT_EQ(g_playlist[0].notes, "fine");
}

TEST_F(PlaylistDialogs, SaveNowOrChoose) {
  g_playlist.push_back(pltest::Row(dir + "/a.mov"));
  FakeDialogs d;
  std::vector<bool> done;
  int after = 0;
  auto run_after = [&] { ++after; };
  // Each completion is appended rather than overwritten, so a callback that ran twice or not at
  // all would show in the length.
  auto record = [&](bool ok) { done.push_back(ok); };

  // A known file saves at once without asking.
  g_current_playlist_path = dir + "/known.vpl";
  SavePlaylistNowOrChoose(run_after, false, record);
  EXPECT_TRUE(d.requests.empty());
  EXPECT_TRUE(fs::exists(dir + "/known.vpl"));
  EXPECT_EQ(done, std::vector<bool>{true});
  EXPECT_EQ(after, 1);

  // Always ask shows "Save Playlist" even with a known file; a cancel runs
  // the completion with false and not the after action.
  SavePlaylistNowOrChoose(run_after, true, record);
  ASSERT_EQ(d.requests.size(), 1u);
  EXPECT_EQ(d.requests[0].name, "Save Playlist");
  d.Deliver({});
  EXPECT_EQ(done, (std::vector<bool>{true, false}));
  EXPECT_EQ(after, 1);

  // A picked path saves with the extension and runs both.
  SavePlaylistNowOrChoose(run_after, true, record);
  d.Deliver({dir + "/picked"});
  EXPECT_TRUE(fs::exists(dir + "/picked.vpl"));
  EXPECT_EQ(done, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(after, 2);

  // A save into a folder that cannot exist reports false; after still runs.
  SavePlaylistNowOrChoose(run_after, true, record);
  // /dev/full is a device and not a folder, so nothing can be created below it, not even by root.
  // This is the fourth completion, and the after action still counts up to 3.
  d.Deliver({"/dev/full/review.vpl"});
  EXPECT_EQ(done.back(), false);
  EXPECT_EQ(after, 3);

  // Another dialog open: refused at once, completion false, after not run.
  d.refuse = true;
  // The starter returns false, so no answer will ever arrive and the completion has to run within
  // this call. It becomes the fifth entry while the after count stays at 3.
  SavePlaylistNowOrChoose(run_after, true, record);
  EXPECT_EQ(done.size(), 5u);
  EXPECT_EQ(done.back(), false);
  EXPECT_EQ(after, 3);
}

TEST_F(PlaylistDialogs, MainMenuOpenTakesTheDropRoadInOneDrop) {
  // The fixture does not reset this queue, so the test empties it to compare the whole list below.
  g_dropped_paths_to_add.clear();
  FakeDialogs d;
  OpenFileOrSequenceFromMenu();
  ASSERT_EQ(d.requests.size(), 1u);
  EXPECT_EQ(d.requests[0].name, "Open File or Sequence");
  EXPECT_EQ(d.requests[0].filters[0].patterns.find("*.mp4 *.mov"), 0u);  // the short list
  const std::vector<std::string> five = {"/m/1.mov", "/m/2.mov", "/m/3.mov", "/m/4.mov", "/m/5.mov"};
  // All five paths arrive in one answer and must reach the queue together and in order.
  d.Deliver(five);
  EXPECT_EQ(g_dropped_paths_to_add, five);
  EXPECT_TRUE(g_dropped_files);
  EXPECT_TRUE(g_was_empty_at_drop);
  EXPECT_EQ(g_playlist.size(), 0u);  // nothing added before the loop takes the drop
  g_dropped_paths_to_add.clear();
  g_dropped_files = false;
  OpenFolderFromMenu();
  EXPECT_EQ(d.requests.back().name, "Open Folder");
  EXPECT_EQ(d.requests.back().kind, NativeDialogKind::Folder);
  d.Deliver({});
  // The flag was lowered above, so a cancelled folder pick must leave it down.
  EXPECT_FALSE(g_dropped_files);
}

// The result is a list, so text that holds no usable path gives an empty list instead of one empty
// string. A lone "/" loses its slash and is dropped in the same way.
TEST(DialogPaths, TrailingLineFeedsAndSlashesGo) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"/shows/a/\n", {"/shows/a"}},
      {"/shows/review.vpl\n\n", {"/shows/review.vpl"}},
      {"\n", {}},
      {"", {}},
      {"/", {}},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DialogPathsOf(in), out) << in;
}

}  // namespace

namespace {

// "Open & Play": one file from "Select media", shown in its own row; the
// same file again, even written with backslashes, shows that row again.
TEST_F(PlaylistDialogs, OpenAndPlayShowsTheRowOfThePickedFileAddingItOnce) {
  FakeDialogs dialogs;
  std::vector<int32_t> loads;
  PlaylistRowServices s;
  s.load_row = [&](int32_t r) { loads.push_back(r); };
  // A row is already present, so the picked file lands at index 1 and a load of row 0 by mistake
  // would be noticed.
  g_playlist.AddToPlaylist(dir + "/first.mov", std::string(), false);
  const std::string picked = dir + "/shots/take.mov";

  ASSERT_TRUE(RunOpenAndPlayDialog(s));
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].name, "Select media");
  EXPECT_EQ(dialogs.requests[0].kind, NativeDialogKind::Open);
  EXPECT_FALSE(dialogs.requests[0].several);
  ASSERT_EQ(dialogs.requests[0].filters.size(), 2u);
  EXPECT_EQ(dialogs.requests[0].filters[0].label, "Media Files");
  EXPECT_EQ(dialogs.requests[0].filters[1].patterns, "*");
  // The first request has not been answered, so the starter refuses and the function reports that
  // by returning false.
  EXPECT_FALSE(RunOpenAndPlayDialog(s)) << "a second dialog while one is open";

  dialogs.Deliver({picked});
  ASSERT_EQ(g_playlist.size(), 2u);
  std::string path;
  ASSERT_TRUE(g_playlist.GetItemPath(1, path));
  EXPECT_EQ(path, picked);
  EXPECT_EQ(loads, std::vector<int32_t>({1}));
  EXPECT_EQ(g_recent_media.front(), picked);

  std::string back = picked;
  // Every separator is turned, so the match with the existing row has to compare paths with
  // slashes made equal and not byte by byte.
  std::replace(back.begin(), back.end(), '/', '\\');
  ASSERT_TRUE(RunOpenAndPlayDialog(s));
  // Only the first path of an answer counts; the second must add no row. The load list grows to
  // {1, 1} because the existing row is shown again.
  dialogs.Deliver({back, dir + "/ignored.mov"});
  EXPECT_EQ(g_playlist.size(), 2u) << "the same file got a second row";
  EXPECT_EQ(loads, std::vector<int32_t>({1, 1}));

  ASSERT_TRUE(RunOpenAndPlayDialog(s));
  dialogs.Deliver({});  // cancelled
  EXPECT_EQ(g_playlist.size(), 2u);
  EXPECT_EQ(loads.size(), 2u);
}

}  // namespace
