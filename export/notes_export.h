// Call point of the notes file export (PDF, CSV, HTML of the review notes),
// which is still to come: the finish flow and the essential inspector's
// Export menu ask for it here.
#pragma once

#include <string>

// track 0 A, 1 B; format 0 PDF, 1 CSV, 2 HTML; an empty path asks for one.
void StartNotesFileExport(int track, int format, const std::string& path);
