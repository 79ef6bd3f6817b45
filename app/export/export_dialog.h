// The export window's controller, called once per frame by the main loop:
// it starts the next queued export when none runs, keeps the window's form
// between frames, builds its model and applies what the user asked for.
#pragma once

#include <string>

#include "export/export_job.h"

// Export this one clip (a media path) from the next frame on; consumed.
extern std::string g_export_dialog_source;
// Export the whole playlist from the next frame on; consumed.
extern bool g_export_dialog_whole_playlist;

// The footer's line for a finished run: "Failed: ", or "Done: " or
// "Canceled after " with the frames, the output, the encoder and the first
// warning.
std::string ExportResultMessage(const ExportResult& result, const ExportJob& current);

// When no export runs, starts the first queued task.
void PumpExportQueue();
void DrawExportDialog();

// Opens the export window; `clear_source` makes it follow the clip on
// screen again.
void OpenExportWindow(bool clear_source);
