// The export window's controller, called once per frame by the main loop:
// it starts the next queued export when none runs, keeps the window's form
// between frames, builds its model and applies what the user asked for.
#pragma once

#include <string>
#include <vector>

#include "export/export_job.h"
#include "export/export_presets.h"
#include "export/export_window_records.h"

// Export this one clip (a media path) from the next frame on; consumed.
extern std::string g_export_dialog_source;
// Export the whole playlist from the next frame on; consumed.
extern bool g_export_dialog_whole_playlist;

// The footer's line for a finished run: "Failed: ", or "Done: " or
// "Canceled after " with the frames, the output, the encoder and the first
// warning.
std::string ExportResultMessage(const ExportResult& result, const ExportJob& current);

// The H.264 or H.265 encoders this build can open, found once; empty for
// other codecs.
const std::vector<std::string>& InBuildMovieEncoders(ExportCodec codec);
// The built-in presets followed by the user's, as the export windows list them.
std::vector<ExportPresetEntry> ExportPresetEntries(const std::vector<NamedExportJob>& user);
// Sets the form's output text, cut to its buffer.
void WriteOutputText(ExportForm& form, const std::string& text);
// A dialog's first path without trailing slashes and line ends; empty when
// the user cancelled.
std::string FirstDialogPath(const std::vector<std::string>& paths);

// When no export runs, starts the first queued task.
void PumpExportQueue();
// The queue pump, the output-settings window, the watermark window and the
// export window, in that order.
void DrawExportDialog();

// Opens the export window; `clear_source` makes it follow the clip on
// screen again.
void OpenExportWindow(bool clear_source);
