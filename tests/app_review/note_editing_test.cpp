/*
 * Checks which frame range NoteRangeForCommit saves with a note: cleared text gives {-1, -1}, an
 * edited note keeps its starting range, and a new note on the current shot takes the marks.
 */
#include "app/review/note_editing.h"

#include <gtest/gtest.h>

TEST(NoteRangeForCommit, AFirstNoteOnTheShotOnScreenTakesTheMarks) {
  const NoteRange kept{3, 7};
  // Marks are frame count, in and out, with -1 for unset. Of 100 frames, an in of 20 alone runs to
  // 99, and an out of 10 before it gives {20, 20}. Marks spanning the whole shot count as none.
  struct Case {
    const char* what;
    std::string text;
    std::string text_at_start;
    bool current;
    NoteMarks marks;
    NoteRange want;
  } cases[] = {
      {"in and out", "a", "", true, {100, 20, 50}, {20, 50}},
      {"in, no out", "a", "", true, {100, 20, -1}, {20, 99}},
      {"out only", "a", "", true, {100, -1, 30}, {0, 30}},
      {"no marks", "a", "", true, {100, -1, -1}, kept},
      {"out at the end", "a", "", true, {100, 0, 99}, kept},
      {"out before in", "a", "", true, {100, 20, 10}, {20, 20}},
      {"another row", "a", "", false, {100, 20, 50}, kept},
      {"in past the end", "a", "", true, {100, 100, -1}, kept},
      {"cleared", "", "", true, {100, 20, 50}, {-1, -1}},
  };
  for (const Case& c : cases) {
    NoteRange::EditSession s;
    s.row = 0;
    s.text_at_start = c.text_at_start;
    EXPECT_EQ(NoteRangeForCommit(c.text, s, c.current, kept, c.marks), c.want) << c.what;
  }
}

TEST(NoteRangeForCommit, EditingANoteKeepsTheRangeItBeganWith) {
  NoteRange::EditSession s;
  s.row = 0;
  s.text_at_start = "earlier";
  s.range_at_start = {5, 9};
  EXPECT_EQ(NoteRangeForCommit("earlier, more", s, true, NoteRange{1, 2}, {100, 20, 50}), (NoteRange{5, 9}));
  EXPECT_EQ(NoteRangeForCommit("", s, true, NoteRange{1, 2}, {100, 20, 50}), (NoteRange{-1, -1}));
  // An end beyond the limit is clamped.
  NoteRange::EditSession fresh;
  // The frame count exceeds the out mark, so only kNoteFrameMax can shorten the range.
  EXPECT_EQ(NoteRangeForCommit("a", fresh, true, NoteRange{}, {20000000, 5, 15000000}), (NoteRange{5, kNoteFrameMax}));
}
