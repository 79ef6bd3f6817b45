#include "app/timeline_one_line.h"

// Placeholder until the one-line form lands.
bool DrawTimelineOneLine(PlayerContext&) { return false; }
