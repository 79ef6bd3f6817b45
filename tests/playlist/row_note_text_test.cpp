#include <gtest/gtest.h>

#include "playlist/playlist_item.h"

// A note longer than the row's edit buffer is read whole, never cut inside
// a character; a shorter edit in the buffer still wins.
TEST(RowNoteText, ALongNoteIsReadWhole) {
  PlaylistItem row;
  std::string text;
  while (text.size() < kNotesBufferSize + 100) text += "\xE2\x80\x94 long ";  // a 3-byte dash across the cut
  SetRowNotes(row, text);
  EXPECT_EQ(RowCurrentNoteText(row), text);
  EXPECT_EQ(RowNoteTextForFile(row), text);
  SetRowNotes(row, "short");
  EXPECT_EQ(RowCurrentNoteText(row), "short");
  row.notes.clear();
  EXPECT_EQ(RowCurrentNoteText(row), "short");
}
