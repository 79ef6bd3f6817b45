#include "app/review/notes_card_earlier.h"

// No earlier reviews are read in this build: the section never shows.
NotesCardEarlier NotesCardEarlierFor(std::int32_t) { return {}; }

NotesCardEarlierOut DrawNotesCardEarlier(std::int32_t, float) { return {}; }

void NotesCardEarlierToggle(std::int32_t) {}

void NotesCardEarlierAsk(std::int32_t, bool, bool) {}
