// The notes as one file (PDF, CSV or HTML): a review folder written into a
// private temporary folder, read back on "vp-notes-file", converted, written
// beside the target and renamed into place; the outcome handed to the UI
// thread for the result box and the "notes-file-exported" event.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/notes_file_shot.h"
#include "export/review_folder_export.h"
#include "playlist/playlist_item.h"

// 0 PDF, 1 CSV, 2 HTML.
enum NotesFileFormat : std::int32_t { kNotesPdf = 0, kNotesCsv = 1, kNotesHtml = 2 };
// "pdf", "csv", "html"; "" for anything else.
const char* NotesFileFormatWord(std::int32_t format);
// The format of a word (any case), -1 when it is none.
std::int32_t NotesFileFormatOf(const std::string& word);

// The folder of the last file chosen in the save dialog ("notes_export_dir").
extern std::string g_notes_export_dir;

// An absolute path (a leading "/", two backslashes, or a drive letter, ":"
// and a separator) whose extension is pdf, csv or html in any case.
bool NotesExportOpenable(const std::string& path);
// Letters, digits and "-" kept, every run of anything else one "_", no "_"
// at either end.
std::string NotesExportCleanName(const std::string& name);
// "Review_<clean name>_<date>.<format>", without the name part when empty.
std::string NotesExportDefaultName(const std::string& playlist_name, const std::string& date, std::int32_t format);
// The rate of a row's frame-rate choice (a rate of its own for the others).
double NotesCsvRateOf(const PlaylistItem& row);
NotesCsvOptions NotesCsvOptionsOf(const std::vector<PlaylistItem>& rows, const std::string& author);

// track 0 A, 1 B (handed on: every row is exported); an empty path asks for
// one. Returns at once. UI thread.
void StartNotesFileExport(int track, int format, const std::string& path);

// The body of "vp-notes-file": waits for the review folder in `temp` to be
// published, converts it into `path` and removes `temp` whatever happened.
NotesExportedResult FinishNotesFileExport(const std::shared_ptr<ReviewExportProgress>& record, const std::string& temp,
                                          const std::string& path, std::int32_t format, const NotesCsvOptions& csv,
                                          const NotesHtmlOptions& html);

// The finished exports not yet taken by the UI thread, oldest first.
std::vector<NotesExportedResult> TakeNotesExportedResults();
// Exports started and not yet handed over.
std::int32_t NotesFileExportsRunning();
// At close: waits up to `seconds` for the running exports to write their
// files and remove their temporary folders; false when some still run.
bool WaitNotesFileExportsAtClose(double seconds);

// Hands the file to the desktop's opener ("xdg-open", no shell).
void OpenExportedNotesFile(const std::string& path);

// Reads "notes_export_dir" and keeps it in the session configuration.
void InstallNotesFileExport();

// The automation command "export-notes-file". UI thread.
nlohmann::json ExportNotesFileIpcReply(const nlohmann::json& request);
