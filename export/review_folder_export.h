// The review folder export: every playlist row's notes, status, note images
// and drawn frames written into one folder on "vp-notes-export", and the
// automation events that tell of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/review_folder_progress.h"

// The record the next export is to use, set around one ExportReviewNotes
// call (UI thread only); at close also the flag.
extern std::shared_ptr<ReviewExportProgress> g_review_dir_export;
extern bool g_review_dir_export_at_close;
// The folder last chosen in the folder dialog.
extern std::string g_export_notes_chosen_dir;
// The record of the review folder a launch with "--review-dir" is to
// publish at close, registered at launch; the close's last step asks it
// whether its export still runs. UI thread.
extern std::shared_ptr<ReviewExportProgress> g_review_dir_waited;
void RegisterReviewDirExport(const std::string& folder);
// Whether the registered record's export has started and not ended.
bool ReviewDirExportStillRuns();

// Runs on the export thread when a record's export has published.
using ReviewExportEnd = std::function<void(const ReviewExportReport& report)>;

// Starts an export of every row (track is only handed on); an empty folder
// asks for one first. UI thread.
void ExportReviewNotes(std::int32_t track, const std::string& folder, ReviewExportEnd on_end = {});

// "YYYY-MM-DD", local time.
std::string NotesExportToday();
// The open playlist's file name without its last extension; "" without one.
std::string NotesExportPlaylistName();
std::string NotesExportPlaylistNameOf(const std::string& playlist_path);

// The frames that carry a drawing, over the rows with media.
std::uint64_t ReviewExportPictureCount(const std::vector<PlaylistItem>& rows);

// The events, members in ascending key order.
nlohmann::json ReviewExportingEvent(const std::string& dir, std::uint64_t pictures);
nlohmann::json ReviewExportedEvent(const std::string& dir, const ReviewExportReport& report);

struct NotesExportedResult {
  std::string path;
  std::string format;
  std::string error;
  bool complete = false;
  std::vector<std::string> missing;
};
nlohmann::json NotesExportedEvent(const NotesExportedResult& result);

// The argument vector of a message box for a dialog helper ("zenity",
// "matedialog", "qarma" or "kdialog").
std::vector<std::string> ReviewMessageBoxArgv(const std::string& helper, const std::string& title,
                                              const std::string& text, bool error);
// The box told at the end of a user's export: "Export Complete" when every
// file was written, else how many were not.
struct ReviewEndBox {
  std::string title;
  std::string text;
  bool error = false;
};
// Shown through the dialog helper on the dialog thread, never blocking the
// frame loop; false (logged) when no helper could show it. UI thread.
bool ShowReviewBox(const ReviewEndBox& box);
ReviewEndBox ReviewExportEndBox(const std::string& folder, std::int32_t not_written, const std::string& stopped_at);

// The automation command "export-notes": refuses a request without
// "output_dir", an empty playlist or a folder that cannot be made, else
// starts the export (published through a part folder) and answers at once;
// `send_event` gets its "review-exported" line when it ends. UI thread.
nlohmann::json ExportNotesFromIpc(const nlohmann::json& request, std::function<void(const std::string&)> send_event);

// The export at close into the "--review-dir" folder, through the record
// registered at launch (one is made when none was): started, published
// within 280 s (waited for at most 290 s) and reported. `record` stays for
// the close's last step to ask whether its thread still runs.
struct ReviewDirAtClose {
  ReviewExportReport report;
  std::shared_ptr<ReviewExportProgress> record;
};
ReviewDirAtClose ExportReviewDirAtClose(const std::string& folder, bool playlist_empty);
