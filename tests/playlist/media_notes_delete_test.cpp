/*
 * Checks the deletion of all notes of one media: the wording of the question, the pending request,
 * and the delete itself. Deleting reaches the playlist rows and the kept entries alike, and ends
 * the removal notice with its undo only when that notice is about the same media.
 */
#include "playlist/media_notes_delete.h"
#include "playlist/row_removal.h"
#include "playlist_test_support.h"

namespace {

// Parts with a zero count are left out, one and many are worded apart, and the timeline marks are
// named only when there are drawings.
TEST(DeleteNotes, QuestionWords) {
  EXPECT_EQ(DeleteNotesQuestion("sh010", MediaNotesTally{1, 2}),
            "Delete the notes of sh010 (1 note · 2 drawings): its note and the paint-overs of 2 frames, with their "
            "marks on the timeline. This cannot be undone.");
  EXPECT_EQ(DeleteNotesQuestion("sh020", MediaNotesTally{1, 0}),
            "Delete the notes of sh020 (1 note): its note. This cannot be undone.");
  EXPECT_EQ(DeleteNotesQuestion("sh030", MediaNotesTally{0, 1}),
            "Delete the notes of sh030 (1 drawing): the paint-overs of 1 frame, with their marks on the timeline. "
            "This cannot be undone.");
  // Asking only records the request; the global is reset below so that it does not stay pending
  // for other tests.
  AskDeleteMediaNotes("/m/a.mov", "a", MediaNotesTally{1, 0});
  EXPECT_TRUE(g_media_notes_delete.pending);
  EXPECT_EQ(g_media_notes_delete.key, "/m/a.mov");
  g_media_notes_delete = MediaNotesDeleteAsk();
}

class DeleteNotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_playlist.SetAutoSavePath(pltest::TestDir() + "/autosave.vpl");
    g_playlist.clear();
    // Clearing the playlist keeps the work of its rows, so entries must be forgotten after the
    // clear, or an earlier test's notes would be counted here.
    for (auto& [k, e] : g_playlist.KeptNotesCopy()) g_playlist.ForgetKeptNotes(k);
    g_media_notes_toast = MediaNotesToast();
    g_media_notes_undo = MediaNotesUndo();
    // Rows 0 and 2 share one media, so after row 2 is removed its work exists both on a row and in
    // a kept entry.
    for (const char* p : {"/m/a.mov", "/m/b.mov", "/m/a.mov"}) {
      PlaylistItem r = pltest::Row(p);
      SetRowNotes(r, std::string("note of ") + p);
      r.annotations[3].strokes.push_back(pltest::Stroke(0.1f));
      g_playlist.push_back(r);
    }
  }
  PlaylistRowServices services_;
};

TEST_F(DeleteNotesTest, EveryRowAndTheKeptNotesLoseTheWork) {
  services_.now = [] { return 1.0; };
  RemoveRowKeepingNotes(2, services_);  // one row of /m/a.mov leaves: its work is kept
  ASSERT_EQ(g_media_notes_toast.kind, 1);
  // Row 0 and the kept entry both have a drawing on frame 3, yet the tally is 1.
  EXPECT_EQ(MediaNotesTallyOfKey("/m/a.mov").drawings, 1);
  // Deleting another clip's notes keeps the removal notice and its undo.
  ConfirmDeleteMediaNotes("/m/b.mov");
  EXPECT_EQ(g_media_notes_toast.kind, 1);
  EXPECT_TRUE(g_media_notes_undo.active);
  EXPECT_EQ(g_playlist.GetItem(1).notes, "");
  // Deleting the notice's own clip ends both.
  const MediaNotesMove m = ConfirmDeleteMediaNotes("/m/a.mov");
  EXPECT_EQ(m.notes, 2);  // the row's and the kept entry's
  EXPECT_EQ(g_media_notes_toast.kind, 0);
  EXPECT_FALSE(g_media_notes_undo.active);
  EXPECT_FALSE(g_playlist.HasKeptNotes("/m/a.mov"));
  // Either outcome counts as deleted: no frames at all, or a frame left without strokes.
  EXPECT_TRUE(g_playlist.GetItem(0).annotations.empty() || g_playlist.GetItem(0).annotations.begin()->second.strokes.empty());
  EXPECT_EQ(MediaNotesTallyOfKey("/m/a.mov").notes + MediaNotesTallyOfKey("/m/a.mov").drawings, 0);
  // An empty key matches no media and deletes nothing.
  EXPECT_EQ(ConfirmDeleteMediaNotes("").total, 0);
}

}  // namespace
