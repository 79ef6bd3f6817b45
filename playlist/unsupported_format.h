// Files the player was asked to open and cannot read, waiting to be named in
// the "Unsupported Format" notice. Any thread may post; the interface takes.
#pragma once

#include <string>

// `paths` holds one path a line; a notice already waiting gets the new lines.
void PostUnsupportedFormat(const std::string& paths);
// The waiting lines, emptied; "" when none wait.
std::string TakeUnsupportedFormatPending();
bool UnsupportedFormatPending();

// The paths the notice shows (interface thread only); empty when none.
extern std::string g_unsupported_format_path;
