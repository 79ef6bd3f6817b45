/*
 * Follows review work (note text, images, drawings, a frame range) after its row leaves the
 * playlist. Removing or clearing rows moves the work into entries keyed by media path; a later
 * restore pass puts it back on a row of the same media. The first fixture checks how entries
 * merge, move, vanish and come back within one playlist. The second loads several playlist files
 * in turn and checks that kept work stays with the file it came from.
 */
#include "playlist_test_support.h"

namespace {

// The digest is one letter repeated 64 times, so equal letters give equal images and different
// letters give different ones.
NoteAttachment Image(char c) {
  NoteAttachment a;
  a.sha256 = std::string(64, c);
  a.name = std::string(1, c) + ".png";
  a.content_type = "image/png";
  a.bytes = 10;
  return a;
}

class KeptNotesTest : public ::testing::Test {
 protected:
  void SetUp() override { store.SetAutoSavePath(pltest::TestDir() + "/autosave.vpl"); }
  PlaylistManager store;
};

TEST_F(KeptNotesTest, BlankRowKeepsNothingAndImageCountsAsNote) {
  PlaylistItem blank = pltest::Row("/m/a.mov");
  // Text made only of spaces, tabs and line breaks counts as no note, so removing this row leaves
  // no entry behind.
  SetRowNotes(blank, "  \t\n");
  store.push_back(blank);
  MediaNotesMove m = store.RemoveRow(0);
  EXPECT_EQ(m.total, 0);
  EXPECT_FALSE(store.HasKeptNotes("/m/a.mov"));

  PlaylistItem img = pltest::Row("/m/b.mov");
  img.attachments.push_back(Image('a'));
  store.push_back(img);
  m = store.RemoveRow(0);
  // An image without any text still makes the row worth keeping, and it is counted as a note
  // rather than a drawing.
  EXPECT_EQ(m.notes, 1);
  EXPECT_EQ(m.drawings, 0);
  EXPECT_TRUE(store.HasKeptNotes("/m/b.mov"));
}

TEST_F(KeptNotesTest, FramesOfOneSequenceMergeIntoOneEntry) {
  PlaylistItem f1 = pltest::Row("/s/a.1001.exr", false), f2 = pltest::Row("/s/a.1002.exr", false);
  SetRowNotes(f1, "too dark");
  SetRowNotes(f2, "too dark");
  f2.annotations[3].strokes.push_back(pltest::Stroke(0.2f));
  store.push_back(f1);
  store.push_back(f2);
  // Row 0 is removed twice on purpose: after the first removal the second frame has moved up to
  // index 0.
  store.RemoveRow(0);
  store.RemoveRow(0);
  // Both frames are found under one key with # in place of the frame number. The entry still
  // remembers the path of the frame removed first.
  auto snap = store.KeptNotesSnapshot("/s/a.#.exr");
  ASSERT_TRUE(snap.has_value());
  EXPECT_EQ(snap->notes, "too dark");
  EXPECT_EQ(snap->path, "/s/a.1001.exr");
  // The equal texts count as one note and the drawn frame as one drawing, which makes 2.
  EXPECT_EQ(store.KeptNoteCount("/s/a.#.exr"), 2);

  PlaylistItem f3 = pltest::Row("/s/a.1003.exr", false);
  SetRowNotes(f3, "and soft");
  store.push_back(f3);
  store.RemoveRow(0);
  // Text that differs from what is kept is added after a blank line; equal text, as above, is not
  // repeated.
  EXPECT_EQ(store.KeptNotesSnapshot("/s/a.#.exr")->notes, "too dark\n\nand soft");
}

TEST_F(KeptNotesTest, AttachmentCapAndRangeRules) {
  PlaylistItem r = pltest::Row("/m/a.mov");
  // Eight images, a to h, fill the entry. In the second removal 'a' is already held and 'z' would
  // be the ninth, so the size stays at 8.
  for (char c = 'a'; c < 'a' + 8; ++c) r.attachments.push_back(Image(c));
  r.note_range = {0, 20000000};  // not usable
  SetRowNotes(r, "note");
  store.push_back(r);
  store.RemoveRow(0);
  PlaylistItem again = pltest::Row("/m/a.mov");
  again.attachments = {Image('a'), Image('z')};
  again.note_range = {10, 20};
  SetRowNotes(again, "note");
  store.push_back(again);
  store.RemoveRow(0);
  auto snap = store.KeptNotesSnapshot("/m/a.mov");
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->attachments.size(), 8u);
  EXPECT_EQ(snap->note_range, (NoteRange{10, 20}));  // a usable range replaces an unusable one
  PlaylistItem third = pltest::Row("/m/a.mov");
  third.note_range = {1, 2};
  SetRowNotes(third, "note");
  store.push_back(third);
  store.RemoveRow(0);
  // Once a usable range is kept, later ones do not replace it: {1, 2} is dropped and {10, 20}
  // stays.
  EXPECT_EQ(store.KeptNotesSnapshot("/m/a.mov")->note_range, (NoteRange{10, 20}));
}

TEST_F(KeptNotesTest, RestorePassBringsWorkBackOnce) {
  PlaylistItem r = pltest::Row("/m/a.mov");
  SetRowNotes(r, "fix the edge");
  r.annotations[7].strokes.push_back(pltest::Stroke(0.3f));
  r.attachments.push_back(Image('c'));
  r.note_range = {5, 9};
  store.push_back(r);
  store.RemoveRow(0);
  store.push_back(pltest::Row("/m/a.mov"));
  store.push_back(pltest::Row("/m/a.mov"));
  // Two rows show the same media, but the work goes to the first one only. Text and image together
  // count as one note and frame 7 as one drawing, so the total is 2.
  const auto moves = store.RestoreKeptNotes();
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].row, 0);
  EXPECT_EQ(moves[0].total, 2);
  const PlaylistItem back = store.GetItem(0);
  EXPECT_EQ(back.notes, "fix the edge");
  // The edit buffer must be filled along with the stored text, or the two would disagree after a
  // restore.
  EXPECT_EQ(NotesBufferText(back), "fix the edge");
  EXPECT_EQ(back.note_range, (NoteRange{5, 9}));
  EXPECT_EQ(back.attachments.size(), 1u);
  EXPECT_EQ(back.annotations.at(7).strokes.size(), 1u);
  EXPECT_TRUE(store.GetItem(1).notes.empty());
  EXPECT_TRUE(store.RestoreKeptNotes().empty());  // nothing pending any more
}

TEST_F(KeptNotesTest, ClearRaisesEpochOnlyWhenWorkWasKept) {
  store.push_back(pltest::Row("/m/a.mov"));
  const int32_t e0 = store.KeptNotesEpoch();
  store.clear();
  // A clear that keeps no work leaves the epoch alone, so a changed epoch tells that something was
  // kept.
  EXPECT_EQ(store.KeptNotesEpoch(), e0);
  PlaylistItem r = pltest::Row("/m/a.mov");
  SetRowNotes(r, "x");
  store.push_back(r);
  store.push_back(pltest::Row("/m/b.mov"));
  store.clear();
  // Two rows are cleared but the epoch rises by one; the row without notes adds nothing.
  EXPECT_EQ(store.KeptNotesEpoch(), e0 + 1);
}

TEST_F(KeptNotesTest, RelinkMergesIntoAnExistingEntry) {
  PlaylistItem a = pltest::Row("/old/a.mov");
  SetRowNotes(a, "old note");
  a.note_range = {1, 2};
  a.x_tracking.shot_name = "SH010";
  PlaylistItem b = pltest::Row("/new/a.mov");
  SetRowNotes(b, "new note");
  b.note_range = {3, 4};
  store.push_back(a);
  store.push_back(b);
  store.RemoveRow(0);
  store.RemoveRow(0);
  // The new path is given with backslashes and still meets the entry kept under /new/a.mov.
  EXPECT_TRUE(store.RelinkKeptNotes("/old/a.mov", "\\new\\a.mov"));
  EXPECT_FALSE(store.KeptNotesSnapshot("/old/a.mov"));
  auto e = store.KeptNotesSnapshot("/new/a.mov");
  ASSERT_TRUE(e);
  // The entry already at the target wins: its text comes first and its range {3, 4} stays. Only
  // what it lacks, here the shot name, is taken from the moved entry.
  EXPECT_EQ(e->notes, "new note\n\nold note");
  EXPECT_EQ(e->note_range, (NoteRange{3, 4}));
  EXPECT_EQ(e->shot, "SH010");
  EXPECT_FALSE(store.RelinkKeptNotes("/none.mov", "/x.mov"));
}

TEST_F(KeptNotesTest, DeleteAndUndo) {
  PlaylistItem r = pltest::Row("/m/a.mov");
  SetRowNotes(r, "n");
  store.push_back(r);
  store.push_back(r);
  // One delete covers both rows of the media: two notes are counted, and the reported row is the
  // first of them, 0.
  MediaNotesMove m = store.DeleteMediaNotes("/m/a.mov");
  EXPECT_EQ(m.row, 0);
  EXPECT_EQ(m.notes, 2);
  EXPECT_TRUE(store.GetItem(1).notes.empty());
  EXPECT_TRUE(NotesBufferText(store.GetItem(1)).empty());

  store.RemoveRow(0);
  PlaylistItem k = pltest::Row("/m/k.mov");
  SetRowNotes(k, "kept");
  store.push_back(k);
  // Taken before the removal, when nothing is kept for this media, so it is empty. Undo uses it as
  // the state to go back to.
  const auto before = store.KeptNotesSnapshot("/m/k.mov");
  store.RemoveRow(store.size() - 1);
  EXPECT_TRUE(store.UndoKeptNotesOfRemoval("/m/k.mov", before));  // no entry before: erased
  EXPECT_FALSE(store.KeptNotesSnapshot("/m/k.mov"));
  // A second undo finds no entry left to change and reports false.
  EXPECT_FALSE(store.UndoKeptNotesOfRemoval("/m/k.mov", before));
}

TEST_F(KeptNotesTest, TrackBDrawingsMoveOntoARow) {
  // The reference leads into the store, so strokes added through it are kept there without any row
  // in the playlist.
  FrameAnnotationMap& drawings = store.ClipAnnotationsFor("/b/clip.mov", "/b/clip.mov");
  drawings[2].strokes.push_back(pltest::Stroke(0.4f));
  FrameAnnotationMap row;
  EXPECT_TRUE(store.MoveClipAnnotationsInto("/b/clip.mov", row));
  EXPECT_EQ(row.at(2).strokes.size(), 1u);
  EXPECT_FALSE(store.KeptNotesSnapshot("/b/clip.mov"));  // nothing else was kept: erased
}

}  // namespace

// Two review days of one shot list: the work kept from the first file's rows
// stays with the first file.
class KeptNotesAcrossFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = pltest::TestDir();
    store.SetAutoSavePath(dir + "/autosave.vpl");
    store.path_rules = nullptr;
    day1 = dir + "/day1.vpl";
    day2 = dir + "/day2.vpl";
    pltest::WriteText(day1, R"({"playlist":[{"path":"/m/a.mov","notes":"day 1: too dark"},
                                             {"path":"/m/b.mov","notes":"day 1: soft"}]})");
    pltest::WriteText(day2, R"({"playlist":[{"path":"/m/a.mov","notes":"day 2: approved"}]})");
  }
  std::string NotesOf(size_t row) { return store.GetItem(row).notes; }
  std::string dir, day1, day2;
  PlaylistManager store;
};

TEST_F(KeptNotesAcrossFilesTest, ReplacingLoadNeverMergesAnotherFilesNotes) {
  // The second argument false replaces the playlist, true appends to it. Each load is followed by
  // the restore pass, since that is the step where kept work could reach a wrong row.
  ASSERT_TRUE(store.LoadFromJson(day1, false));
  store.RestoreKeptNotes();
  ASSERT_TRUE(store.LoadFromJson(day2, false));
  store.RestoreKeptNotes();
  ASSERT_EQ(store.size(), 1u);
  EXPECT_EQ(NotesOf(0), "day 2: approved");
  EXPECT_TRUE(store.KeptNotesCopy().empty());
  ASSERT_TRUE(store.SaveToJson(day2));
  // Reading the saved file back shows that the first day's text has not slipped into it by way of
  // the kept entries.
  const std::string saved = pltest::ReadText(day2);
  EXPECT_EQ(saved.find("day 1"), std::string::npos) << saved;

  // Back to the first day: its own work, and nothing of the second.
  ASSERT_TRUE(store.LoadFromJson(day1, false));
  store.RestoreKeptNotes();
  ASSERT_EQ(store.size(), 2u);
  EXPECT_EQ(NotesOf(0), "day 1: too dark");
  EXPECT_EQ(NotesOf(1), "day 1: soft");
}

TEST_F(KeptNotesAcrossFilesTest, RemovedRowsWorkComesBackWithItsOwnFile) {
  ASSERT_TRUE(store.LoadFromJson(day1, false));
  store.RestoreKeptNotes();
  // The reference edits the row in place and is not used after the removal below, which takes that
  // row away.
  PlaylistItem& b = store[1];
  SetRowNotes(b, "day 1: soft, unsaved edit");
  store.RemoveRow(1);
  ASSERT_TRUE(store.HasKeptNotes("/m/b.mov"));

  ASSERT_TRUE(store.LoadFromJson(day2, false));
  EXPECT_FALSE(store.HasKeptNotes("/m/b.mov"));
  EXPECT_FALSE(store.HasKeptNotes("/m/a.mov"));
  // Loading another file sets the entry aside under the path of the file it belonged to, out of
  // reach of the current lookups.
  EXPECT_EQ(store.KeptNotesAsideCopy(day1).count("/m/b.mov"), 1u);
  // An OTIO timeline holding the removed clip is another playlist as well.
  const std::string otio = dir + "/cut.otio";
  // The timeline points at the same /m/b.mov, so an entry still current would land on its row.
  pltest::WriteText(otio, R"({"OTIO_SCHEMA":"Clip.2","media_reference":{"target_url":"file:///m/b.mov"}})");
  store.LoadPlaylistAnyFormat(otio, false, "");
  store.RestoreKeptNotes();
  ASSERT_EQ(store.size(), 1u);
  EXPECT_EQ(NotesOf(0), "");

  ASSERT_TRUE(store.LoadFromJson(day1, false));
  store.RestoreKeptNotes();
  ASSERT_EQ(store.size(), 2u);
  // The file's saved text comes first and the unsaved edit follows after a blank line, because the
  // two texts differ.
  EXPECT_EQ(NotesOf(1), "day 1: soft\n\nday 1: soft, unsaved edit");
  // Work that has come back is no longer set aside, so it cannot be merged a second time.
  EXPECT_TRUE(store.KeptNotesAsideCopy(day1).empty());
}

TEST_F(KeptNotesAcrossFilesTest, AppendingAndReloadingKeepTheCurrentNotes) {
  ASSERT_TRUE(store.LoadFromJson(day1, false));
  store.RestoreKeptNotes();
  store.RemoveRow(1);
  // Appending another file adds its rows to this playlist: the removed row's
  // work stays current and meets a row of the same media.
  pltest::WriteText(dir + "/more.vpl", R"({"playlist":[{"path":"/m/b.mov"}]})");
  ASSERT_TRUE(store.LoadFromJson(dir + "/more.vpl", true));
  store.RestoreKeptNotes();
  ASSERT_EQ(store.size(), 2u);
  EXPECT_EQ(NotesOf(1), "day 1: soft");
  // Reloading the open file is no other playlist.
  store.RemoveRow(1);
  ASSERT_TRUE(store.LoadFromJson(day1, false));
  store.RestoreKeptNotes();
  // The reloaded row already has this text from the file, and the kept copy is equal, so it
  // appears once.
  EXPECT_EQ(NotesOf(1), "day 1: soft");
}
