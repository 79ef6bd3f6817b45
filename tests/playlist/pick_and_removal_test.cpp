/*
 * Tests picking playlist rows, removing them with an undo, and the records the playlist windows
 * leave for the status output. The click rules work on plain indices; around them the pick is held
 * by media path and turned into indices on request, so it survives moves. Removal reaches the
 * player through PlaylistRowServices, which lets the tests record loads and set the time by hand.
 * Playlist, pick, undo and notice are globals, so the fixture puts them into a known state before
 * each test.
 */
#include "playlist/playlist_pick.h"
#include "playlist/playlist_ui_last.h"
#include "playlist/playlist_window.h"
#include "playlist/row_removal.h"
#include "playlist_test_support.h"

namespace {

// Builds the expected picks, with rows in ascending order. An anchor of -1 means that there is
// none.
PlaylistPick Pick(std::vector<int> rows, int anchor) { return PlaylistPick{std::move(rows), anchor}; }

TEST(PickAfterClick, ClickRules) {
  const std::vector<bool> all(10, true);
  std::vector<bool> some(10, true);
  some[4] = false;  // hidden by the search
  // The row on screen, or -1, matters only when Shift is held and no anchor exists yet.
  struct Case {
    const char* what;
    PlaylistPick before;
    int clicked;
    std::vector<bool> shown;
    bool ctrl, shift;
    int current;
    PlaylistPick after;
  };
  // Shift keeps an existing anchor: from anchor 3, a click on 1 picks 1 to 3, and a later click on
  // 6 picks 3 to 6 in its place. With Ctrl as well, the range joins what was picked. Ctrl alone
  // moves the anchor to the clicked row, even when that click takes the row out of the pick.
  const Case cases[] = {
      {"plain click", Pick({1, 2}, 1), 7, all, false, false, -1, Pick({7}, 7)},
      {"first shift-click extends from the row on screen", Pick({}, -1), 9, all, false, true, 5,
       Pick({5, 6, 7, 8, 9}, 5)},
      {"shift-click backwards keeps the anchor", Pick({3}, 3), 1, all, false, true, -1, Pick({1, 2, 3}, 3)},
      {"a further shift-click replaces the range", Pick({1, 2, 3}, 3), 6, all, false, true, -1, Pick({3, 4, 5, 6}, 3)},
      {"ctrl+shift adds the range", Pick({0, 8}, 3), 5, all, true, true, -1, Pick({0, 3, 4, 5, 8}, 3)},
      {"ctrl-click unpicks and anchors", Pick({2, 5}, 2), 5, all, true, false, -1, Pick({2}, 5)},
      {"ctrl-click adds", Pick({2}, 2), 6, all, true, false, -1, Pick({2, 6}, 6)},
      {"a range skips hidden rows", Pick({2}, 2), 6, some, false, true, -1, Pick({2, 3, 5, 6}, 2)},
      {"a hidden row keeps the pick", Pick({2}, 2), 4, some, false, false, -1, Pick({2}, 2)},
      {"out of range keeps the pick", Pick({2}, 2), 12, all, false, false, -1, Pick({2}, 2)},
      {"shift without an anchor acts as a plain click", Pick({}, -1), 3, all, false, true, -1, Pick({3}, 3)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaylistPickAfterClick(c.before, c.clicked, c.shown, c.ctrl, c.shift, c.current), c.after) << c.what;
}

// The pick, removal and undo act on the player's one playlist.
class RowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_playlist.SetAutoSavePath(pltest::TestDir() + "/autosave.vpl");
    g_playlist.clear();
    // Has to come after clear(), because clearing the playlist puts the work of its rows among the
    // kept notes.
    for (auto& [k, e] : g_playlist.KeptNotesCopy()) g_playlist.ForgetKeptNotes(k);
    ClearPlaylistPick();
    g_media_notes_undo = MediaNotesUndo();
    g_media_notes_toast = MediaNotesToast();
    g_playlist_remove_ask = 0;
    g_current_playlist_idx = -1;
    // Stands in for loading a shot: it records the request and moves the current index as a real
    // load would, so loads shows exactly what was asked for.
    services.load_row = [this](int32_t row) {
      loads.push_back(row);
      g_current_playlist_idx = row;
    };
    // Time comes from a field, so the undo limit can be tested without waiting.
    services.now = [this] { return clock; };
    services.request_mutex = &request_mutex;
  }
  // Appends shots named from 0 upwards, with "note i" on the listed ones. Numbering starts again
  // at 0 with each call, so a second call can repeat earlier paths.
  void Rows(int n, std::vector<int> with_notes = {}) {
    for (int i = 0; i < n; ++i) {
      PlaylistItem r = pltest::Row("/m/shot" + std::to_string(i) + ".mov");
      r.display_name = "shot" + std::to_string(i);
      if (std::find(with_notes.begin(), with_notes.end(), i) != with_notes.end()) SetRowNotes(r, "note " + std::to_string(i));
      g_playlist.push_back(r);
    }
  }
  std::string PathAt(size_t i) { return g_playlist.GetItem(i).path; }
  void PickRows(std::vector<int> rows) {
    const std::vector<bool> all(g_playlist.size(), true);
    ClearPlaylistPick();
    // A plain click first: a first Ctrl-click would extend from the row on screen.
    for (size_t i = 0; i < rows.size(); ++i) PickPlaylistRow(rows[i], all, i > 0, false);
  }
  PlaylistRowServices services;
  std::vector<int32_t> loads;
  double clock = 100.0;
  std::mutex request_mutex;
};

TEST_F(RowsTest, PickFollowsMediaNotIndices) {
  Rows(4);
  PickRows({1, 3});
  EXPECT_EQ(CurrentPlaylistPick().rows, (std::vector<int>{1, 3}));
  // Moves shot3 to the front, which pushes shot1 from index 1 to 2. The picked clips are the same,
  // now at 0 and 2.
  g_playlist.MoveRow(3, 0);
  EXPECT_EQ(CurrentPlaylistPick().rows, (std::vector<int>{0, 2}));
  // Two rows of one clip are picked and unpicked together.
  g_playlist.push_back(pltest::Row(PathAt(0)));
  EXPECT_EQ(CurrentPlaylistPick().rows, (std::vector<int>{0, 2, 4}));
  // Rows 0 and 4 share a path, so unpicking one drops both and only shot1 at index 2 is left. The
  // list of shown rows has to cover the added row too.
  PickPlaylistRow(4, std::vector<bool>(5, true), true, false);
  EXPECT_EQ(CurrentPlaylistPick().rows, (std::vector<int>{2}));
  PickDraggedPlaylistRow(2);  // already picked: the pick stays
  EXPECT_EQ(CurrentPlaylistPick().rows, (std::vector<int>{2}));
  // Dragging a row outside the pick makes it the whole pick, while -1 in the call after this one
  // changes nothing.
  PickDraggedPlaylistRow(1);
  EXPECT_EQ(CurrentPlaylistPick().rows, (std::vector<int>{1}));
  PickDraggedPlaylistRow(-1);
  EXPECT_EQ(CurrentPlaylistPick().rows, (std::vector<int>{1}));
}

// While the player follows a driver, the pick follows the shot on screen, but only when that shot
// changes and not when its index does.
TEST_F(RowsTest, FollowingTheDriverMovesThePick) {
  Rows(4);
  bool following = true;
  SetPickFollowProbe([&] { return following; });
  g_current_playlist_idx = 2;
  EXPECT_EQ(CurrentPlaylistPick(), Pick({2}, 2));
  PickRows({0, 1});  // a hand-made pick survives while the driver stays on the shot
  g_playlist.MoveRow(3, 0);
  // After the move the order is shot3, shot0, shot1, shot2, so index 3 is still the driver's shot2
  // and the pick of shot0 and shot1 stays.
  g_current_playlist_idx = 3;
  EXPECT_EQ(CurrentPlaylistPick().rows, (std::vector<int>{1, 2}));
  g_current_playlist_idx = 0;  // the driver moved to another shot
  EXPECT_EQ(CurrentPlaylistPick(), Pick({0}, 0));
  // The probe refers to a local of this test, so it must be taken away before the test ends.
  SetPickFollowProbe(nullptr);
}

TEST_F(RowsTest, RemovingPickedRowsKeepsTheShotOnScreen) {
  Rows(8);
  g_current_playlist_idx = 6;
  PickRows({2, 5, 7});
  RemovePickedPlaylistRows(services);
  EXPECT_EQ(g_playlist.size(), 5u);
  // Rows 2 and 5 lay above the shot on screen and row 7 below it, so its index falls by two, from
  // 6 to 4.
  EXPECT_EQ(g_current_playlist_idx.load(), 4);
  EXPECT_EQ(PathAt(4), "/m/shot6.mov");
  EXPECT_TRUE(loads.empty());  // not reloaded
  EXPECT_TRUE(g_playlist_picked_paths.empty());
}

TEST_F(RowsTest, RemovingTheShotOnScreenLoadsTheOneInItsPlace) {
  Rows(8);
  g_current_playlist_idx = 6;
  PickRows({2, 6});
  RemovePickedPlaylistRows(services);
  // With row 2 gone as well, the place of shot6 is index 5, where shot7 now stands. A single load
  // is expected, not one for each removed row.
  EXPECT_EQ(loads, (std::vector<int32_t>{5}));
  EXPECT_EQ(PathAt(5), "/m/shot7.mov");
}

// The key acts on the pick, or on the row on screen when nothing is picked. Steps build on each
// other: three rows, then two, then one, then none.
TEST_F(RowsTest, DeleteKeyRules) {
  Rows(3);
  g_current_playlist_idx = 2;
  ApplyPlaylistDeleteKey(services);  // no pick: the row on screen goes, the new last row loads
  EXPECT_EQ(g_playlist.size(), 2u);
  EXPECT_EQ(loads, (std::vector<int32_t>{1}));
  PickRows({0, 1});
  ApplyPlaylistDeleteKey(services);  // several: ask first
  EXPECT_EQ(g_playlist_remove_ask, 2);
  EXPECT_EQ(g_playlist.size(), 2u);
  PickRows({0});
  ApplyPlaylistDeleteKey(services);  // one picked row goes at once
  EXPECT_EQ(g_playlist.size(), 1u);
  bool cleared = false;
  // The last row takes a separate path through this service, so the test supplies one that empties
  // the playlist and notes that it was called.
  services.clear_playlist = [&] {
    cleared = true;
    g_playlist.clear();
  };
  g_current_playlist_idx = 0;
  ApplyPlaylistDeleteKey(services);  // the only row: the playlist is cleared
  EXPECT_TRUE(cleared);
  EXPECT_EQ(g_current_playlist_idx.load(), -1);
}

// Undo and notice appear only when the removed row had work worth keeping, so a row without notes
// is removed first to show the quiet case.
TEST_F(RowsTest, RemovalWithWorkArmsUndoAndTheNotice) {
  Rows(3, {1});
  g_current_playlist_idx = 1;
  RemoveRowKeepingNotes(0, services);  // nothing kept: no notice, no undo
  EXPECT_EQ(g_media_notes_toast.kind, 0);
  EXPECT_FALSE(g_media_notes_undo.active);
  g_current_playlist_idx = 0;
  RemoveRowKeepingNotes(0, services);
  ASSERT_TRUE(g_media_notes_undo.active);
  EXPECT_EQ(g_media_notes_toast.kind, 1);
  EXPECT_EQ(g_media_notes_toast.text, "shot1 removed · 1 note kept");
  // With the clock at 100, undo is offered up to but not including 108.
  EXPECT_TRUE(MediaNotesUndoOffered(clock + 7.9));
  EXPECT_FALSE(MediaNotesUndoOffered(clock + 8.0));
  // The removal notice is down to half strength at 7.5, shortly before the undo runs out at 8. The
  // second call checks the other kind of notice, still full at 1.0.
  EXPECT_FLOAT_EQ(MediaNotesToastOpacity(1, 7.5), 0.5f);
  EXPECT_FLOAT_EQ(MediaNotesToastOpacity(2, 1.0), 1.0f);

  g_current_playlist_idx = 0;
  UndoRowRemoval(services);
  ASSERT_EQ(g_playlist.size(), 2u);
  EXPECT_EQ(PathAt(0), "/m/shot1.mov");
  EXPECT_EQ(g_playlist.GetItem(0).notes, "note 1");
  EXPECT_EQ(loads, (std::vector<int32_t>{0}));  // it was on screen
  EXPECT_FALSE(g_playlist.HasKeptNotes("/m/shot1.mov"));
  EXPECT_EQ(g_media_notes_toast.kind, 0);
  UndoRowRemoval(services);  // nothing pending
  EXPECT_EQ(g_playlist.size(), 2u);
}

// Three endings of a pending undo: overtaken by newer kept work, made pointless because the clip
// came back, and still valid although the old index no longer exists.
TEST_F(RowsTest, UndoGoesStaleOrAwayWithTheWork) {
  Rows(3, {0, 1, 2});
  RemoveRowKeepingNotes(0, services);
  g_playlist.clear();  // work kept by the clear: the undo is stale
  EXPECT_FALSE(MediaNotesUndoOffered(clock));
  UndoRowRemoval(services);
  EXPECT_TRUE(g_playlist.empty());

  Rows(2, {0});
  RemoveRowKeepingNotes(0, services);
  g_playlist.push_back(pltest::Row("/m/shot0.mov"));  // added back: the notes return, Undo goes
  g_playlist.RestoreKeptNotes();
  EXPECT_FALSE(MediaNotesUndoOffered(clock));
  UndoRowRemoval(services);
  // The playlist holds shot1 and the shot0 that was added back; an undo that still worked would
  // have added shot0 twice.
  EXPECT_EQ(g_playlist.size(), 2u);

  // A row removed at index 9 comes back at the end of a shorter playlist.
  g_playlist.clear();
  Rows(10, {9});
  RemoveRowKeepingNotes(9, services);
  // Nine rows are left after the removal and five more go, none of them with notes. The remaining
  // four leave index 4 as the end, where shot9 comes back instead of at 9.
  for (int i = 0; i < 5; ++i) g_playlist.erase(0);
  UndoRowRemoval(services);
  ASSERT_EQ(g_playlist.size(), 5u);
  EXPECT_EQ(PathAt(4), "/m/shot9.mov");
}

TEST_F(RowsTest, RestoringKeptWorkSaysSoAndEndsTheUndo) {
  Rows(2, {0});
  RemoveRowKeepingNotes(0, services);
  ASSERT_TRUE(MediaNotesUndoOffered(clock));
  // With no matching row in the playlist nothing is restored, and the removal notice stays as it
  // was.
  EXPECT_EQ(RestoreKeptMediaNotes(clock + 1), 0);  // its clip is not back yet
  EXPECT_EQ(g_media_notes_toast.kind, 1);

  g_playlist.push_back(pltest::Row("/m/shot0.mov"));
  // Once the work is back on its row, the undo has nothing left to bring back: it is switched off
  // and the notice changes to the restored kind.
  EXPECT_EQ(RestoreKeptMediaNotes(clock + 2), 1);
  EXPECT_EQ(g_media_notes_toast.kind, 2);
  EXPECT_EQ(g_media_notes_toast.text, "1 note restored for shot0");
  EXPECT_EQ(g_media_notes_toast.shown_at, clock + 2);
  EXPECT_FALSE(g_media_notes_undo.active);
  EXPECT_EQ(RowCurrentNoteText(g_playlist.back()), "note 0");
  EXPECT_EQ(RestoreKeptMediaNotes(clock + 3), 0);  // once only
}

// Each window has one record stamped with the frame it was drawn in. Asking again in the same
// frame returns the same record; a later frame starts it afresh.
TEST(PlaylistUi, RecordsPerWindowAndStatusBlock) {
  g_playlist_ui_last.clear();
  PlaylistUiLast& a = PlaylistUiLastHere("Playlist", 10);
  PlaylistUiRowLast row;
  row.index = 0;
  row.playing = true;
  row.box = SessionUiRect{1, 2, 3, 4, true};
  a.rows.push_back(row);
  EXPECT_EQ(PlaylistUiLastHere("Playlist", 10).rows.size(), 1u);  // same frame: kept
  PlaylistUiLastHere("Copy", 11);
  g_playlist_filter = 3;
  nlohmann::json b = PlaylistUiStatusBlock(PlaylistUiFacts{12, false, true, false});
  EXPECT_EQ(b["filter"], "approved");
  ASSERT_EQ(b["views"].size(), 2u);
  EXPECT_EQ(b["views"][0]["window"], "Playlist");
  EXPECT_EQ(b["views"][0]["rows"][0]["box"], nlohmann::json::parse("[1.0,2.0,3.0,4.0]"));
  EXPECT_FALSE(b["views"][0]["rows"][0].contains("lines"));  // plain views carry no lines
  EXPECT_TRUE(b["selection"]["remove_confirm"].is_null());
  // At frame 14 the record from frame 11 is still reported and the one from frame 10 is not.
  EXPECT_EQ(PlaylistUiStatusBlock(PlaylistUiFacts{14, false, false, false})["views"].size(), 1u);
  PlaylistUiLastHere("Playlist", 16);  // old records go
  // Asking at frame 16 drops the record from frame 11 and starts the Playlist one again without
  // rows.
  EXPECT_EQ(g_playlist_ui_last.size(), 1u);
  EXPECT_TRUE(g_playlist_ui_last[0].rows.empty());
  g_playlist_filter = 0;
  g_playlist_ui_last.clear();
}

TEST(PlaylistUi, FilterAndRowLine) {
  // The filter number is not the status number: filter 1 shows status 0, 2 shows status 2 and 3
  // shows status 1. An unknown filter such as 9 shows all rows.
  EXPECT_EQ(PlaylistRowsShown({0, 1, 2, 0}, 1), (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(PlaylistRowsShown({0, 1, 2, 0}, 2), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(PlaylistRowsShown({0, 1, 2, 0}, 3), (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(PlaylistRowsShown({0, 1, 2}, 9), (std::vector<bool>{true, true, true}));
  // The label is the display name, else the file name from the path, else "(no media)". The number
  // in front counts from 1, so index 4 reads "5.".
  EXPECT_EQ(PlaylistRowLine(0, "", "/a/b/sh010.mov"), "1. sh010.mov");
  EXPECT_EQ(PlaylistRowLine(4, "hero", "/x.mov"), "5. hero");
  EXPECT_EQ(PlaylistRowLine(1, "", ""), "2. (no media)");
}

}  // namespace
