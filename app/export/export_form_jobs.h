// What the export window needs of the player: the facts of the clip it
// would export, and the queueing of its form as export tasks.
#pragma once

#include <string>

#include "export/export_window_records.h"

// The facts of the playlist row with that media path (only its names), or
// of the row on screen when the path is empty.
ExportClipFacts ExportClipFactsFor(const std::string& media_path);

// Turns the form into jobs (the clip on screen, its one clip, or every
// playlist row), checks them and appends them to the export queue named
// after their clips with `label` as their preset; opens the queue window.
// False with `error` when nothing can be queued (then nothing is).
bool EnqueueExportForm(const ExportForm& form, const std::string& label, std::string& error);
