/*
 * Keeps a row's full note and its fixed-size edit buffer in step, and decides which of the two
 * counts as the current text.
 */
#include "playlist/playlist_item.h"

#include <cstring>

std::string NotesBufferText(const PlaylistItem& row) {
  const char* b = row.notes_edit_buffer.data();
  return std::string(b, strnlen(b, kNotesBufferSize - 1));
}

void SetRowNotes(PlaylistItem& row, const std::string& text) {
  row.notes = text;
  row.notes_edit_buffer.fill(0);
  const size_t n = std::min(text.size(), kNotesBufferSize - 1);
  std::memcpy(row.notes_edit_buffer.data(), text.data(), n);
}

std::string RowNoteTextForFile(const PlaylistItem& row) {
  const std::string buf = NotesBufferText(row);
  if (buf.empty()) return row.notes;
  // With a 20000-byte note the buffer holds the first 16383; while those still match, the full
  // note is returned.
  if (buf.size() == kNotesBufferSize - 1 && row.notes.size() > buf.size() &&
      row.notes.compare(0, buf.size(), buf) == 0)
    return row.notes;
  return buf;
}

std::string RowCurrentNoteText(const PlaylistItem& row) { return RowNoteTextForFile(row); }
