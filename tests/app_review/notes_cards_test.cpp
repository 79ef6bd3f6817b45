/*
 * Checks how playlist rows turn into the notes cards' texts and lists. Small helpers build
 * strokes, rows and a context whose callbacks supply the first frame number, the rate and the
 * drop-frame choice. NotesCardsForRows combines the two into one view per row it keeps, and can
 * fill a tally on the way. No interface is drawn and no media is opened: frame counts are plain
 * fields of the rows, and the expected labels follow from them by arithmetic.
 */
#include <gtest/gtest.h>

#include "app/review/notes_cards.h"

namespace {

// Track 0 is shown as A and track 1 as B. One point is enough here, since the cards only ask
// whether a frame has strokes and on which tracks.
AnnotationStroke On(int track, const std::string& version) {
  AnnotationStroke s;
  s.points = {{0.1f, 0.1f, 1.0f}};
  s.track = track;
  s.version = version;
  return s;
}

PlaylistItem Row(const std::string& name, int frames) {
  PlaylistItem r;
  r.path = "/shots/" + name + ".mov";
  r.display_name = name;
  r.duration_frames = frames;
  r.is_video = true;
  return r;
}

// Annotations are keyed from 0 while labels count from 1001, so index 5 reads as frame 1006. The
// callbacks capture by value because they run after this function has returned.
NotesCardsContext Context(double rate, bool drop) {
  NotesCardsContext c;
  c.first_number = [](int32_t, const PlaylistItem&) { return 1001; };
  c.rate = [rate](const PlaylistItem&) { return rate; };
  c.drop_frame = [drop](const PlaylistItem&, double) { return drop; };
  return c;
}

}  // namespace

// Text counts once it holds something other than white space, and an image counts without any
// text. Guest notes follow the same idea, but a guest's name alone is not a note.
TEST(NotesCards, WhatCountsAsANote) {
  struct Case {
    const char* what;
    void (*make)(PlaylistItem&);
    bool note;
  };
  const Case cases[] = {
      {"nothing", [](PlaylistItem&) {}, false},
      {"blanks, tabs and line breaks", [](PlaylistItem& r) { SetRowNotes(r, " \t\n\r "); }, false},
      {"a word", [](PlaylistItem& r) { SetRowNotes(r, "  ok "); }, true},
      {"an image of its own", [](PlaylistItem& r) { r.attachments.push_back({}); }, true},
      {"a guest's text", [](PlaylistItem& r) { r.guest_notes.push_back({"", "grain", {}}); }, true},
      {"a guest's image", [](PlaylistItem& r) { r.guest_notes.push_back({"Ann", "", {NoteAttachment{}}}); }, true},
      {"an empty guest note", [](PlaylistItem& r) { r.guest_notes.push_back({"Ann", "", {}}); }, false},
  };
  for (const Case& c : cases) {
    PlaylistItem r = Row("sh010", 10);
    c.make(r);
    EXPECT_EQ(NotesRowHasNote(r), c.note) << c.what;
  }
}

TEST(NotesCards, MetaLinePaintOversAndTimecodes) {
  // Frames are added as 30, 5, 12 and are expected back in ascending order.
  PlaylistItem r = Row("sh010_comp_v003", 48);
  r.annotations[30].strokes.push_back(On(0, "V003"));
  r.annotations[5].strokes.push_back(On(0, "V003"));
  r.annotations[5].strokes.push_back(On(1, ""));
  r.annotations[12].strokes.push_back(On(1, "V005"));
  r.annotations[40];  // every stroke erased: no paint-over
  struct Case {
    double rate;
    bool drop;
    const char* first;  // timecode of frame 1006 (index 5)
  };
  // The timecode counts the shown number 1006, not the index: at 24 it is 41 * 24 + 22, at 25 it
  // is 40 * 25 + 6. At 29.97 it is 33 * 30 + 16, still inside the first minute, so no number has
  // been skipped yet.
  const Case cases[] = {{24, false, "00:00:41:22"}, {25, false, "00:00:40:06"}, {30000.0 / 1001, true, "00:00:33;16"}};
  for (const Case& c : cases) {
    const std::vector<NotesCardView> cards = NotesCardsForRows({r}, Context(c.rate, c.drop), nullptr);
    ASSERT_EQ(cards.size(), 1u);
    const NotesCardView& card = cards[0];
    EXPECT_EQ(card.summary, std::string("48 frames \xC2\xB7 3 drawings \xC2\xB7 first at ") + c.first) << c.rate;
    ASSERT_EQ(card.drawings.size(), 3u);
    EXPECT_EQ(card.drawings[0].frame, 5);
    EXPECT_EQ(card.drawings[1].frame, 12);
    EXPECT_EQ(card.drawings[2].frame, 30);
    EXPECT_EQ(card.drawings[0].label, std::string("frame 1006 \xC2\xB7 ") + c.first);
  }
  // Past the first minute drop-frame skips two frame numbers; non-drop does not.
  PlaylistItem late = Row("late", 2000);
  // Index 799 is frame 1800, exactly 60 * 30. Drop-frame leaves out 00 and 01 at this minute, so
  // its label ends in 02.
  late.annotations[799].strokes.push_back(On(0, ""));
  EXPECT_EQ(NotesCardsForRows({late}, Context(30000.0 / 1001, true), nullptr)[0].drawings[0].label,
            "frame 1800 \xC2\xB7 00:01:00;02");
  EXPECT_EQ(NotesCardsForRows({late}, Context(30000.0 / 1001, false), nullptr)[0].drawings[0].label,
            "frame 1800 \xC2\xB7 00:01:00:00");
  const NotesCardView card = NotesCardsForRows({r}, Context(24, false), nullptr)[0];
  // Both tracks are drawn on at index 5; the stroke on B has no version, so only its letter
  // appears. The side is -1 when both tracks are used, 1 for B alone and 0 for A alone.
  EXPECT_EQ(card.drawings[0].tracks, "A V003 | B");
  EXPECT_EQ(card.drawings[0].side, -1);
  EXPECT_EQ(card.drawings[1].tracks, "B V005");
  EXPECT_EQ(card.drawings[1].side, 1);
  EXPECT_EQ(card.drawings[2].side, 0);
  EXPECT_EQ(card.title, "sh010_comp \xC2\xB7 v003");
  EXPECT_EQ(card.index_label, "01");
  // Parts with a zero count are left out together with their separator, and a count of one takes
  // the singular.
  EXPECT_EQ(NotesCardMetaLine(1, 0, ""), "1 frame");
  EXPECT_EQ(NotesCardMetaLine(0, 1, "x"), "1 drawing \xC2\xB7 first at x");
  EXPECT_EQ(NotesCardMetaLine(0, 0, ""), "");
}

TEST(NotesCards, FilterTallyRangeAndStatus) {
  std::vector<PlaylistItem> rows = {Row("a", 10), Row("b", 10), Row("c", 10)};
  SetRowNotes(rows[2], "note");
  rows[2].note_range = {2, 5};
  rows[1].note_range = {5, 3};  // out before in: no label
  rows[0].status = 9;           // out of range reads as Pending
  rows[0].annotations[3];       // erased frame: not counted
  NotesCardsContext ctx = Context(24, false);
  ctx.only_annotated = true;
  // Row 0 has no note, yet the filter keeps it because it is the current one; row 1, just as
  // empty, is dropped.
  ctx.current_row = 0;
  MediaNotesTally tally;
  const std::vector<NotesCardView> cards = NotesCardsForRows(rows, ctx, &tally);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].row, 0);
  EXPECT_TRUE(cards[0].kept_for_current);
  EXPECT_TRUE(cards[0].empty);
  EXPECT_TRUE(cards[0].current);
  EXPECT_EQ(cards[0].status, 0);
  EXPECT_EQ(cards[0].summary, "10 frames");
  EXPECT_EQ(cards[1].row, 2);
  // The label follows the place in the playlist, not among the kept cards, so row 2 stays "03" as
  // the second card. Its range 2 to 5 is shown as 1001 + 2 to 1001 + 5.
  EXPECT_EQ(cards[1].index_label, "03");
  EXPECT_EQ(cards[1].range_label, "1003-1006");
  EXPECT_EQ(tally.notes, 1);
  EXPECT_EQ(tally.drawings, 0);
  ctx.only_annotated = false;
  const std::vector<NotesCardView> all = NotesCardsForRows(rows, ctx, nullptr);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].range_label, "");
  EXPECT_TRUE(NotesCardsForRows({}, ctx, &tally).empty());
  // A call without rows leaves the earlier count standing, so a caller who reuses a tally must
  // clear it first.
  EXPECT_EQ(tally.notes, 1);
}

TEST(NotesCards, BadBytesInNamesAreShownCleaned) {
  // The literal is split because a hex escape takes every hex digit that follows it, and "010"
  // would be read as part of the number. The byte 0xFF cannot occur in valid UTF-8.
  PlaylistItem r = Row("sh\xff" "010", 5);
  // Past the first minute drop-frame skips two frame numbers; non-drop does not.
  PlaylistItem late = Row("late", 2000);
  late.annotations[799].strokes.push_back(On(0, ""));
  EXPECT_EQ(NotesCardsForRows({late}, Context(30000.0 / 1001, true), nullptr)[0].drawings[0].label,
            "frame 1800 \xC2\xB7 00:01:00;02");
  EXPECT_EQ(NotesCardsForRows({late}, Context(30000.0 / 1001, false), nullptr)[0].drawings[0].label,
            "frame 1800 \xC2\xB7 00:01:00:00");
  const NotesCardView card = NotesCardsForRows({r}, Context(24, false), nullptr)[0];
  EXPECT_EQ(card.title.find('\xff'), std::string::npos);
  // Cleaning has to deal with the bad byte alone; throwing away the whole name would also pass the
  // check above.
  EXPECT_FALSE(card.title.empty());
}
