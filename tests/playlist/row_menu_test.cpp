// The row menu as data: its targets, folders, labels and enabled items; the
// notes it finds on a row and its clip; and the status it sets.
#include "playlist/row_menu.h"

#include "playlist/playlist_pick.h"
#include "playlist/row_status.h"
#include "playlist_test_support.h"
#include "review/review_notes.h"

namespace {

// Finds a menu item by its action, or gives null when the menu lacks it. Separators are passed
// over, since an action on one has no meaning. The pointer leads into the given vector, so it must
// not be used after that vector changes; a call on a temporary menu is fine when the result is
// read in the same expression.
const PlaylistRowMenuItem* Find(const std::vector<PlaylistRowMenuItem>& items, PlaylistRowAction a) {
  for (const auto& it : items)
    if (!it.separator && it.action == a) return &it;
  return nullptr;
}

TEST(RowMenuTargets, ClickedRowAloneUnlessPicked) {
  struct Case {
    const char* what;
    int32_t clicked;
    std::vector<int32_t> picked;
    std::vector<int32_t> targets;
  };
  // A click outside the picked rows acts on the clicked row alone. A click inside acts on all
  // picked rows, put in ascending order: 3, 1, 2 becomes 1, 2, 3. The playlist has 5 rows here, so
  // row 9 is dropped.
  const Case cases[] = {
      {"unpicked row with three others picked", 4, {1, 2, 3}, {4}},
      {"one of three picked", 2, {3, 1, 2}, {1, 2, 3}},
      {"duplicates and rows past the end left out", 1, {1, 1, 9, 0}, {0, 1}},
      {"nothing picked", 0, {}, {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaylistRowMenuTargets(c.clicked, c.picked, 5), c.targets) << c.what;
}

TEST(RowMenuFolders, DistinctInFirstOrder) {
  // A file directly under the root keeps "/" as its folder, while a bare name has none. The
  // difference matters below, where entries without a folder are left out of the list.
  EXPECT_EQ(PlaylistFolderOf("/shows/a/clip.mov"), "/shows/a");
  EXPECT_EQ(PlaylistFolderOf("/clip.mov"), "/");
  EXPECT_EQ(PlaylistFolderOf("clip.mov"), "");
  EXPECT_EQ(PlaylistFoldersOf({"/b/1.mov", "/a/2.mov", "/b/3.mov", "x.mov", ""}),
            (std::vector<std::string>{"/b", "/a"}));
  // Empty paths are skipped before joining, so the text has no blank line, and no line break
  // follows the last path.
  EXPECT_EQ(PlaylistPathsClipboardText({"/a/1.mov", "", "/b/2.mov"}), "/a/1.mov\n/b/2.mov");
  EXPECT_EQ(PlaylistPathsClipboardText({""}), "");
}

TEST(RowMenuItems, LabelsAndEnabledStateFollowTheTargets) {
  // A single row with media and every feature available. The cases after it change one group of
  // fields at a time, so a greyed item can be traced to its cause.
  PlaylistRowMenuModel one;
  one.has_media = true;
  one.row_count = 1;
  one.folder_count = 1;
  one.path_count = 1;
  one.export_window = true;
  one.compare_as_b = true;
  auto items = PlaylistRowMenuItems(one);
  EXPECT_EQ(Find(items, PlaylistRowAction::DeleteShot)->label, "Delete Shot");
  EXPECT_EQ(Find(items, PlaylistRowAction::DeleteShot)->shortcut, "Delete");
  EXPECT_EQ(Find(items, PlaylistRowAction::ExportClip)->label, "Export This Clip...");
  EXPECT_TRUE(Find(items, PlaylistRowAction::ExportClip)->enabled);
  EXPECT_EQ(Find(items, PlaylistRowAction::CopyPaths)->label, "Copy Path");
  EXPECT_EQ(Find(items, PlaylistRowAction::OpenFolders)->label, "Open Folder");
  EXPECT_EQ(Find(items, PlaylistRowAction::SetApproved)->label, "Set Shot to Approved");
  // The model says nothing of notes on this row, so there are none to delete and the item is grey.
  EXPECT_FALSE(Find(items, PlaylistRowAction::DeleteClipNotes)->enabled);
  // One row and several rows use different delete actions, and a menu holds just the one that fits
  // its targets.
  EXPECT_EQ(Find(items, PlaylistRowAction::DeleteShots), nullptr);

  // Three picked rows in two folders.
  PlaylistRowMenuModel three = one;
  // Media and the export window stay available from the copied model, so the export item below
  // turns grey because of the number of rows alone.
  three.row_count = 3;
  three.folder_count = 2;
  three.path_count = 3;
  three.picked_count = 3;
  items = PlaylistRowMenuItems(three);
  EXPECT_EQ(Find(items, PlaylistRowAction::DeleteShots)->label, "Delete 3 Shots...");
  EXPECT_EQ(Find(items, PlaylistRowAction::CopyPaths)->label, "Copy 3 Paths");
  EXPECT_EQ(Find(items, PlaylistRowAction::OpenFolders)->label, "Open 2 Folders");
  EXPECT_EQ(Find(items, PlaylistRowAction::SetNotApproved)->label, "Set 3 Shots to Not Approved");
  const PlaylistRowMenuItem* exp = Find(items, PlaylistRowAction::ExportClip);
  EXPECT_EQ(exp->label, "Export 3 Shots...");
  EXPECT_FALSE(exp->enabled);
  // A greyed item has to tell the user what to do instead; only the part of the tip that does so
  // is checked.
  EXPECT_NE(exp->tip.find("right-click one shot"), std::string::npos);

  // The label gains its dots for a large number of folders: 12 has them, 10 does not.
  three.folder_count = 12;
  EXPECT_EQ(Find(PlaylistRowMenuItems(three), PlaylistRowAction::OpenFolders)->label, "Open 12 Folders...");
  three.folder_count = 10;
  EXPECT_EQ(Find(PlaylistRowMenuItems(three), PlaylistRowAction::OpenFolders)->label, "Open 10 Folders");
}

TEST(RowMenuItems, MissingMediaAndSubsystemsGreyTheirItems) {
  // The features are switched on but has_media and the counts for paths and folders stay unset, so
  // the missing media alone greys the items.
  PlaylistRowMenuModel m;
  m.row_count = 1;
  m.picked_count = 1;
  m.compare_as_b = true;
  m.export_window = true;
  auto items = PlaylistRowMenuItems(m);  // a row without a path
  EXPECT_FALSE(Find(items, PlaylistRowAction::CompareAsB)->enabled);
  EXPECT_FALSE(Find(items, PlaylistRowAction::ExportClip)->enabled);
  EXPECT_FALSE(Find(items, PlaylistRowAction::CopyPaths)->enabled);
  EXPECT_FALSE(Find(items, PlaylistRowAction::OpenFolders)->enabled);
  // One picked row is not enough for a comparison, even though a row was clicked.
  const PlaylistRowMenuItem* sel = Find(items, PlaylistRowAction::CompareSelection);
  EXPECT_FALSE(sel->enabled);
  EXPECT_EQ(sel->tip, "Pick two rows or more first: a click, then Ctrl+Click or Shift+Click");

  // Without the export window or a track-B callback those stay grey with media.
  PlaylistRowMenuModel bare;
  // The opposite case: media is there, but no feature is. Clearing the playlist and opening a
  // terminal need neither and stay enabled.
  bare.has_media = true;
  bare.row_count = 1;
  bare.path_count = 1;
  items = PlaylistRowMenuItems(bare);
  EXPECT_FALSE(Find(items, PlaylistRowAction::ExportClip)->enabled);
  EXPECT_FALSE(Find(items, PlaylistRowAction::ExportPlaylist)->enabled);
  EXPECT_FALSE(Find(items, PlaylistRowAction::CompareAsB)->enabled);
  EXPECT_TRUE(Find(items, PlaylistRowAction::Clear)->enabled);
  EXPECT_TRUE(Find(items, PlaylistRowAction::OpenTerminal)->enabled);

  PlaylistRowMenuModel sel_on = bare;
  sel_on.can_compare_selection = true;
  // The number of shots takes the place of a shortcut at the item's right, so it needs its own
  // singular form.
  sel_on.compare_selection_count = CompareSelectionCountText(3);
  EXPECT_EQ(Find(PlaylistRowMenuItems(sel_on), PlaylistRowAction::CompareSelection)->shortcut, "3 shots");
  EXPECT_EQ(CompareSelectionCountText(1), "1 shot");
}

TEST(RowMenuItems, OrderOfTheMenu) {
  PlaylistRowMenuModel m;
  m.row_count = 1;
  m.folder_count = 1;
  m.path_count = 1;
  std::vector<std::string> labels;
  // Separators become "-", so one comparison covers the order of the items and their grouping. The
  // model has no media, which shows that items which cannot be used are greyed and not left out.
  for (const auto& it : PlaylistRowMenuItems(m)) labels.push_back(it.separator ? "-" : it.label);
  const std::vector<std::string> want = {"Open File or Sequence...", "Add Videos / Image Sequences...", "Add Folder...",
                                         "-", "Export This Clip...", "Export Whole Playlist...", "-", "Compare as B",
                                         "Compare Selection", "-", "Open Folder", "Copy Path", "Open Terminal Here", "-",
                                         "Set Shot to Approved", "Set Shot to Pending", "Set Shot to Not Approved", "-",
                                         "Delete Shot", "Delete notes of this clip...", "Clear Playlist"};
  EXPECT_EQ(labels, want);
}

class RowMenuStore : public ::testing::Test {
 protected:
  void SetUp() override {
    g_playlist.SetAutoSavePath(pltest::TestDir() + "/autosave.vpl");
    g_playlist.clear();
    // Clearing the rows moves their notes into the kept notes, so those are forgotten afterwards.
    // In the other order, notes of earlier rows would show up in the next test. The loop walks
    // over a copy because forgetting changes the store itself.
    for (auto& [k, e] : g_playlist.KeptNotesCopy()) g_playlist.ForgetKeptNotes(k);
  }
  // The playlist is global, so rows and kept notes left here would reach tests outside this
  // fixture.
  void TearDown() override {
    g_playlist.clear();
    for (auto& [k, e] : g_playlist.KeptNotesCopy()) g_playlist.ForgetKeptNotes(k);
  }
};

TEST_F(RowMenuStore, NotesOfTheClipsKeptNotesCount) {
  // Kept notes of a removed row with only a drawing: a fresh row of the same clip has notes to delete.
  PlaylistItem drawn = pltest::Row("/shows/a/clip.mov");
  // A stroke without any text, so the tally has to count the drawing apart from the notes.
  drawn.annotations[5].strokes.push_back(pltest::Stroke(0.1f));
  g_playlist.push_back(drawn);
  g_playlist.clear();
  // This row is not in the playlist and carries no notes of its own. What is found comes from the
  // kept notes, looked up by the clip's path.
  const PlaylistItem fresh = pltest::Row("/shows/a/clip.mov");
  EXPECT_TRUE(RowMenuHasNotes(fresh));
  const MediaNotesTally t = RowMenuNotesTally(fresh);
  EXPECT_EQ(t.drawings, 1);
  EXPECT_EQ(t.notes, 0);

  EXPECT_FALSE(RowMenuHasNotes(pltest::Row("/shows/b/other.mov")));
  // The other way round: nothing is kept for this path, and the row's own text is enough.
  PlaylistItem with_text = pltest::Row("/shows/b/other.mov");
  with_text.notes = "too dark";
  EXPECT_TRUE(RowMenuHasNotes(with_text));
  EXPECT_EQ(RowMenuNotesTally(with_text).notes, 1);
}

TEST_F(RowMenuStore, SetStatusChangesRowsInsideThePlaylistOnly) {
  for (const char* p : {"/a/1.mov", "/a/2.mov", "/a/3.mov"}) g_playlist.push_back(pltest::Row(p));
  g_playlist[1].x_tracking.studio_status = "rev";
  // Starts from a saved state, so the marker and the higher count checked below come from the
  // status change alone.
  g_review_dirty.MarkSaved();
  const uint64_t before = g_review_dirty.changeCount.load();
  // Rows 7 and -1 are outside the playlist and are skipped without stopping the rest. The result
  // counts the rows changed, here 2.
  EXPECT_EQ(SetPlaylistRowsStatus({0, 1, 7, -1}, 1), 2);
  EXPECT_EQ(g_playlist[0].status, 1);
  EXPECT_EQ(g_playlist[1].status, 1);
  EXPECT_EQ(g_playlist[2].status, 0);
  // A status set by hand replaces the studio's, so the studio status must go; otherwise the row
  // would carry two decisions.
  EXPECT_TRUE(g_playlist[1].x_tracking.studio_status.empty());
  EXPECT_TRUE(g_review_dirty.dirty.load());
  EXPECT_GT(g_review_dirty.changeCount.load(), before);
  // Nothing to change: no change counted, the marker left alone.
  g_review_dirty.MarkSaved();
  // Both rows already have status 1 and no studio status, so a repeated choice must not make the
  // playlist look unsaved.
  EXPECT_EQ(SetPlaylistRowsStatus({0, 1}, 1), 0);
  EXPECT_FALSE(g_review_dirty.dirty.load());
  EXPECT_EQ(SetPlaylistRowsStatus({2}, 5), 0);  // no such status
  EXPECT_EQ(g_playlist[2].status, 0);
}

// A status already carried with a studio status: the studio status goes and
// the review changes, but the session hears only of a changed status. A
// guest whose decision goes to the host leaves the row untouched.
TEST_F(RowMenuStore, SessionHearsOfChangedStatusesOnly) {
  for (const char* p : {"/a/1.mov", "/a/2.mov"}) g_playlist.push_back(pltest::Row(p));
  g_playlist[0].status = 1;
  g_playlist[0].x_tracking.studio_status = "apr";
  std::vector<int32_t> told;
  bool guest = false;
  // The first hook is told the row whose status changed. The second is asked beforehand, and when
  // it answers true the decision has gone to the host and the row is left alone. Both refer to
  // local variables, so the answer can be switched during the test.
  InstallReviewDecisionHooks({[&](int32_t row) { told.push_back(row); },
                              [&](int32_t, int32_t) { return guest; }});
  g_review_dirty.MarkSaved();
  // The result is 1 although the status stays the same, since clearing the studio status is a
  // change too. The list of told rows stays empty all the same.
  EXPECT_EQ(SetEssentialShotStatus(0, 1), 1);
  EXPECT_TRUE(g_playlist[0].x_tracking.studio_status.empty());
  EXPECT_TRUE(g_review_dirty.dirty.load());
  EXPECT_TRUE(told.empty());
  // Puts another person's decision on the row, so that the checks below can see it being removed.
  g_playlist[1].decided_by_id = "seat-7";
  g_playlist[1].decided_by_name = "Guest";
  g_playlist[1].decided_at = 1700000000.0;
  EXPECT_EQ(SetEssentialShotStatus(1, 2), 1);
  EXPECT_EQ(told, std::vector<int32_t>{1});
  // The decision is this seat's now: the earlier author goes.
  EXPECT_TRUE(g_playlist[1].decided_by_id.empty());
  EXPECT_TRUE(g_playlist[1].decided_by_name.empty());
  EXPECT_EQ(g_playlist[1].decided_at, 0.0);
  // From here the hook takes the decision: the call reports 0 changed rows, status 2 stays, and
  // the session is not told a second time.
  guest = true;
  EXPECT_EQ(SetEssentialShotStatus(1, 0), 0);
  EXPECT_EQ(g_playlist[1].status, 2);
  EXPECT_EQ(told, std::vector<int32_t>{1});
  guest = false;
  EXPECT_EQ(SetEssentialShotStatus(2, 0), 0);   // past the end
  EXPECT_EQ(SetEssentialShotStatus(1, -1), 0);  // no such status
  // The hooks refer to variables of this test and have to be removed before it returns. The checks
  // above are EXPECTs, which carry on after a failure, so this line is reached.
  InstallReviewDecisionHooks({});
}

TEST(RowMenuStatus, NullOnceTheMenuIsTwoFramesOld) {
  g_playlist_row_menu_last = PlaylistRowMenuOutput();
  // An entry pairs the item's words with its place on screen. The JSON takes the four coordinates
  // but not the flag behind them.
  g_playlist_row_menu_last.items.push_back({"Copy Path", SessionUiRect{1, 2, 3, 4, true}});
  g_playlist_row_menu_row = 2;
  // The menu was last drawn in frame 40. Frame 41 still reports it, which allows for a reader one
  // frame behind; at 42 it counts as closed and the status is null.
  g_playlist_row_menu_frame = 40;
  const nlohmann::json now = PlaylistRowMenuStatusJson(41);
  ASSERT_TRUE(now.is_object());
  EXPECT_EQ(now["row"], 2);
  EXPECT_EQ(now["entries"][0]["words"], "Copy Path");
  EXPECT_EQ(now["entries"][0]["rect"], nlohmann::json::array({1, 2, 3, 4}));
  EXPECT_TRUE(PlaylistRowMenuStatusJson(42).is_null());
}

}  // namespace
