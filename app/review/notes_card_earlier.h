// The earlier reviews' notes as a notes card shows them. The card asks these
// three; the earlier-notes side of the player answers them. Until it does, no
// card has an "Earlier notes" section.
#pragma once

#include <cstdint>
#include <string>

struct NotesCardEarlier {
  bool available = false;  // the card shows the "Earlier notes" section
  bool shown = false;      // the section is open
  std::string label;       // its head line; empty reads "Earlier notes"
};

struct NotesCardEarlierOut {
  bool show_older = false;  // "Show Older" was pressed
  bool try_again = false;   // "Try Again" was pressed
};

// The section's facts for playlist row `row` (UI thread, playlist not locked).
NotesCardEarlier NotesCardEarlierFor(std::int32_t row);
// Draws the open section's body at the cursor, `width` wide.
NotesCardEarlierOut DrawNotesCardEarlier(std::int32_t row, float width);
// The section's head was clicked: open or close it.
void NotesCardEarlierToggle(std::int32_t row);
// What the body asked for after it was drawn: the older page, or again.
void NotesCardEarlierAsk(std::int32_t row, bool older, bool retry);
