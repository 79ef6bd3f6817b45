/*
 * Carries a notes export from the dialog or an IPC request to a finished PDF, CSV or HTML file.
 * StartNotesFileExport copies what it needs from the playlist, starts the review export into a
 * private temporary folder and leaves the rest to a worker thread. There FinishNotesFileExport
 * waits for the review, reads its export.json back, renders it and moves the result to the chosen
 * path. HandOver queues the outcome under a mutex for TakeNotesExportedResults and lowers the
 * running count, which WaitNotesFileExportsAtClose watches.
 */
#include "export/notes_export.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/core/desktop_open.h"
#include "app/core/log.h"
#include "app/core/native_dialog.h"
#include "app/core/profile_identity.h"
#include "app/core/session_config_file.h"
#include "app/core/thread_names.h"
#include "export/notes_csv.h"
#include "export/notes_html.h"
#include "export/notes_pdf.h"
#include "media/redraw.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/notifications.h"

namespace fs = std::filesystem;
using nlohmann::json;

// The folder last chosen in the save dialog, kept in the session config; while it is empty,
// AskForPath starts in HOME instead.
std::string g_notes_export_dir;

namespace {

std::atomic<std::int32_t> g_notes_file_export_seq{0};
// Raised in StartNotesFileExport before the worker exists and lowered in HandOver, so an export
// counts as running until its result is queued.
std::atomic<std::int32_t> g_notes_file_exports_running{0};
std::mutex g_notes_exported_mu;
std::condition_variable g_notes_exported_cv;
// A list, not one slot: two exports ending between two frames each get
// their event and their turn in the box.
std::vector<NotesExportedResult> g_notes_exported_pending;

std::string ReadWhole(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  if (!in) return {};
  std::ostringstream o;
  // An empty file makes this insertion fail, but that marks only `o`, so such a file still counts
  // as read, with no bytes.
  o << in.rdbuf();
  *ok = !in.bad();
  return o.str();
}

// The private folder of one export, made with mkdtemp (mode 0700) so no
// other user can plant names in it; "" when it cannot be made.
std::string MakeTempFolder() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec || base.empty()) base = "/tmp";
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  const std::int32_t seq = g_notes_file_export_seq.fetch_add(1) + 1;
  std::string pattern =
      (base / ("vestrel-notes-" + std::to_string(ns) + "-" + std::to_string(seq) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so it needs a writable copy with its own terminating null.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return {};
  return std::string(buf.data());
}

// Moves the written file onto the target; across file systems it is copied
// to the target's ".part" first, so a reader never sees half a file.
bool PlaceFile(const std::string& from, const std::string& path) {
  std::error_code ec;
  fs::rename(from, path, ec);
  if (!ec) return true;
  // Only a move between file systems is worth a copy; any other rename error is final.
  if (ec != std::errc::cross_device_link) return false;
  const std::string part = path + ".part";
  ::unlink(part.c_str());  // a leftover, never followed if it is a link
  bool ok = false;
  const std::string bytes = ReadWhole(from, &ok);
  if (!ok) return false;
  // O_EXCL makes the open fail if something has taken the name again since the unlink, instead of
  // writing into it.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // One write may take fewer bytes than offered, so the loop goes on from `done`; an interrupted
    // call is repeated, and any other error or a zero count ends it short, which the size test
    // below catches.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts towards success.
  const bool closed = ::close(fd) == 0;
  if (done != bytes.size() || !closed) {
    ::unlink(part.c_str());
    return false;
  }
  // The ".part" file lies beside the target, so this rename stays within one file system and
  // replaces the target in one step.
  fs::rename(part, path, ec);
  if (ec) ::unlink(part.c_str());
  return !ec;
}

// Ends one export, whether it succeeded or not, and must run exactly once for each increment of
// the running count. The count drops under the mutex: otherwise it could change between the
// waiter's test and its sleep, and the notification would be lost. The result is queued in the
// same locked step, so whoever sees the count at zero under the lock also finds the result.
void HandOver(const NotesExportedResult& result) {
  {
    std::lock_guard<std::mutex> lock(g_notes_exported_mu);
    g_notes_exported_pending.push_back(result);
    g_notes_file_exports_running.fetch_sub(1);
  }
  g_notes_exported_cv.notify_all();
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

void AskForPath(int track, std::int32_t format) {
  const char* word = NotesFileFormatWord(format);
  NativeDialogRequest request;
  request.name = "Export notes";
  request.kind = NativeDialogKind::Save;
  request.filters.push_back({std::string(word) + " file", std::string("*.") + word});
  request.default_name = NotesExportDefaultName(NotesExportPlaylistName(), NotesExportToday(), format);
  if (!g_notes_export_dir.empty()) {
    request.folder = g_notes_export_dir;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    request.folder = home;
  }
  // The answer leads back into StartNotesFileExport, this time with a path, so the second call
  // exports instead of asking again. A cancelled dialog leaves the remembered folder as it was.
  StartNativeDialog(request, [track, format](std::vector<std::string> paths) {
    if (paths.empty() || paths.front().empty()) return;  // cancelled
    const std::string& chosen = paths.front();
    const size_t slash = chosen.find_last_of("/\\");
    g_notes_export_dir = slash == std::string::npos ? std::string() : chosen.substr(0, slash);
    SaveSessionConfigAuto();
    StartNotesFileExport(track, format, chosen);
  });
}

}  // namespace

const char* NotesFileFormatWord(std::int32_t format) {
  switch (format) {
    case kNotesPdf:
      return "pdf";
    case kNotesCsv:
      return "csv";
    case kNotesHtml:
      return "html";
    default:
      return "";
  }
}

// Matches without regard to ASCII case, so "PDF" and "pdf" give the same format; -1 means unknown.
// The loop relies on the format constants being 0 to 2: a new one needs a wider loop here and a
// wider range check in StartNotesFileExport.
std::int32_t NotesFileFormatOf(const std::string& word) {
  std::string w = word;
  for (char& c : w)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::int32_t f = 0; f < 3; ++f)
    if (w == NotesFileFormatWord(f)) return f;
  return -1;
}

// Accepts an absolute path, in POSIX, drive letter or share form, that ends in a known extension.
// It looks at the text alone and does not ask whether the file exists.
bool NotesExportOpenable(const std::string& path) {
  const bool drive = path.size() >= 3 &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                     (path[2] == '/' || path[2] == '\\');
  const bool unc = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
  if (!drive && !unc && (path.empty() || path[0] != '/')) return false;
  const size_t sep = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder: "/a.pdf/notes" has no extension and is
  // refused.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return false;
  return NotesFileFormatOf(path.substr(dot + 1)) >= 0;
}

// Keeps ASCII letters, digits and "-", and turns each run of other bytes into one underscore, then
// trims underscores at both ends. "Cut 7 (v3)" becomes "Cut_7_v3_" and then "Cut_7_v3". The test
// is on bytes, so a multi-byte UTF-8 letter also shrinks to a single underscore.
std::string NotesExportCleanName(const std::string& name) {
  std::string out;
  bool run = false;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (keep) {
      out += ch;
      run = false;
    } else if (!run) {
      out += '_';
      run = true;
    }
  }
  const size_t first = out.find_first_not_of('_');
  // Nothing usable was left; NotesExportDefaultName then drops the name together with its
  // underscore.
  if (first == std::string::npos) return {};
  const size_t last = out.find_last_not_of('_');
  return out.substr(first, last - first + 1);
}

std::string NotesExportDefaultName(const std::string& playlist_name, const std::string& date, std::int32_t format) {
  const std::string clean = NotesExportCleanName(playlist_name);
  return "Review_" + (clean.empty() ? std::string() : clean + "_") + date + "." + NotesFileFormatWord(format);
}

double NotesCsvRateOf(const PlaylistItem& row) {
  switch (row.target_fps_idx) {
    case 0:
      // The preset has float precision: widened it is about 23.97599983, so it does not compare
      // equal to the double 23.976.
      return static_cast<double>(23.976f);
    case 1:
      return 24;
    case 2:
      return 25;
    case 3:
      return 30;
    case 4:
      return 50;
    case 5:
      return 60;
    default:
      return row.custom_fps > 0 ? static_cast<double>(row.custom_fps) : 24;
  }
}

// Stores one rate per playlist row in playlist order, because the CSV looks rates up by the shot's
// index in the record; leaving a row out would shift all the later ones.
NotesCsvOptions NotesCsvOptionsOf(const std::vector<PlaylistItem>& rows, const std::string& author) {
  NotesCsvOptions o;
  o.author = author;
  for (const PlaylistItem& r : rows) o.rates.push_back(NotesCsvRateOf(r));
  return o;
}

// Runs on the worker thread and uses only its arguments for playlist and profile data. A failure
// is returned in result.error, while pictures missing from the review are just listed and do not
// stop the file from being written.
NotesExportedResult FinishNotesFileExport(const std::shared_ptr<ReviewExportProgress>& record, const std::string& temp,
                                          const std::string& path, std::int32_t format, const NotesCsvOptions& csv,
                                          const NotesHtmlOptions& html) {
  // Both waits must come before the report and the folder are read, since the review is still
  // being written when the worker starts.
  AwaitReviewDirExport(record, 280, [record] { record->Publish(); });
  record->WaitPublished(290);
  const ReviewExportReport report = record->Report();
  NotesExportedResult result;
  result.path = path;
  result.format = NotesFileFormatWord(format);
  result.complete = report.complete;
  for (const ReviewExportMissing& m : report.missing)
    result.missing.push_back(m.shot + ", frame " + std::to_string(m.display_frame) + ": " + m.reason);

  const std::string folder = record->target;
  bool read = false;
  // Parsing without exceptions gives a discarded value for malformed text; that is not an object,
  // so the test below covers it along with an unreadable file.
  const json doc = json::parse(ReadWhole(folder + "/export.json", &read), nullptr, false);
  if (!read || !doc.is_object()) {
    result.error = "The review could not be read back (export.json)";
  } else {
    const NotesFileReader reader = [folder](const std::string& name, std::string& bytes) {
      // The names come out of the record, so one that PlainName rejects is never joined to the
      // folder path.
      if (!NotesFileShot::PlainName(name)) return false;
      bool ok = false;
      bytes = ReadWhole(folder + "/" + name, &ok);
      return ok;
    };
    std::string out;
    NotesPdfError failure;
    if (format == kNotesCsv) out = NotesCsvFromExportJson(doc, csv);
    if (format == kNotesHtml) out = NotesHtmlFromExportJson(doc, reader, html);
    if (format == kNotesPdf) out = NotesPdfFromExportJson(doc, reader, html, &failure);
    // Empty output is the sign of failure for all three formats, but only the PDF renderer fills
    // in `failure`; the others get the general text.
    if (out.empty()) {
      result.error = failure.error != 0 ? NotesPdfFailureText(failure) : "This format is not available";
    } else {
      // The document is written in full inside the temporary folder first, so a failed write
      // leaves a file already at the user's path untouched.
      const std::string part = temp + "/notes." + result.format + ".part";
      if (!WriteExportFile(part, out) || !PlaceFile(part, path)) result.error = "Cannot write " + path;
    }
  }
  std::error_code ec;
  // Reached after success and failure alike. A removal error is ignored, as it does not change
  // whether the file was written.
  fs::remove_all(temp, ec);

  LogMsg("[NotesExport] " + (result.error.empty() ? "wrote " + path : result.error) + ", " +
         std::to_string(result.missing.size()) + " picture(s) missing");
  return result;
}

// Without a path it only opens the dialog, whose answer calls it again with one. With a path it
// returns once the worker is started, and the outcome arrives later through
// TakeNotesExportedResults.
void StartNotesFileExport(int track, int format, const std::string& path) {
  if (format < 0 || format > 2) return;
  if (g_playlist.empty()) {
    // The message is for a user about to get the dialog; the IPC route refuses an empty playlist
    // in its own reply.
    if (!path.empty()) return;
    if (!ShowReviewBox({"Export Error", "Playlist is empty.", true})) ShowMediaNotice("Export Error: Playlist is empty.");
    return;
  }
  if (path.empty()) {
    AskForPath(track, format);
    return;
  }
  // Rows, author, playlist name and date are taken here, so later changes in the player do not
  // reach the worker.
  const std::vector<PlaylistItem> rows = g_playlist.GetItemsCopy();
  const NotesCsvOptions csv = NotesCsvOptionsOf(rows, g_profile_identity.name);
  const NotesHtmlOptions html{NotesExportPlaylistName(), NotesExportToday()};
  const std::string temp = MakeTempFolder();
  // From here on each way out must end in HandOver, or the count stays raised and closing waits in
  // vain.
  g_notes_file_exports_running.fetch_add(1);
  if (temp.empty()) {
    NotesExportedResult r;
    r.path = path;
    r.format = NotesFileFormatWord(format);
    r.error = "Cannot write " + path + ": no private temporary folder could be made";
    LogMsg("[NotesExport] " + r.error + ", 0 picture(s) missing");
    HandOver(r);
    return;
  }
  auto record = std::make_shared<ReviewExportProgress>(temp + "/review");
  // The global names this record only around the ExportReviewNotes call; afterwards the local
  // pointer and the worker's copy keep it alive.
  g_review_dir_export = record;
  g_review_dir_export_at_close = false;
  ExportReviewNotes(track, record->part);
  g_review_dir_export.reset();
  // Starting a thread can throw. The worker's own HandOver then never happens, so the handler
  // removes the folder and reports the failure in its place.
  try {
    ThreadNames::StartNamedThread("vp-notes-file", [record, temp, path, format, csv, html] {
      HandOver(FinishNotesFileExport(record, temp, path, format, csv, html));
    }).detach();
  } catch (...) {
    std::error_code ec;
    NotesExportedResult r;
    r.path = path;
    r.format = NotesFileFormatWord(format);
    r.error = "Cannot write " + path + ": the export thread could not start";
    // The review folder's own thread may still be writing: the folder goes
    // once its record is done.
    record->WaitDone(290);
    fs::remove_all(temp, ec);
    LogMsg("[NotesExport] " + r.error + ", 0 picture(s) missing");
    HandOver(r);
  }
}

// Gives out each result once, in the order the exports ended; the swap empties the queue while the
// lock is held.
std::vector<NotesExportedResult> TakeNotesExportedResults() {
  std::lock_guard<std::mutex> lock(g_notes_exported_mu);
  std::vector<NotesExportedResult> out;
  out.swap(g_notes_exported_pending);
  return out;
}

std::int32_t NotesFileExportsRunning() { return g_notes_file_exports_running.load(); }

// Returns true when no export is left and false when the time runs out; the workers are detached,
// so one still running is not joined.
bool WaitNotesFileExportsAtClose(double seconds) {
  std::unique_lock<std::mutex> lock(g_notes_exported_mu);
  const std::int32_t running = g_notes_file_exports_running.load();
  if (running <= 0) return true;
  // A file the user asked for is written before the player ends, and its
  // temporary folder goes with it.
  LogMsg("[Close] waiting for " + std::to_string(running) + " notes file export(s)");
  const auto t0 = std::chrono::steady_clock::now();
  // Waiting releases the mutex, which HandOver needs to lower the count. The test reads the live
  // count, so an export started meanwhile is waited for too.
  const bool done = g_notes_exported_cv.wait_for(lock, std::chrono::duration<double>(seconds),
                                                 [] { return g_notes_file_exports_running.load() <= 0; });
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  if (done)
    LogMsg("[Close] notes file export(s) finished in " + std::to_string(ms) + " ms");
  else
    LogMsg("[Close] " + std::to_string(g_notes_file_exports_running.load()) + " notes file export(s) still running after " +
           std::to_string(ms) + " ms: the player ends without them");
  return done;
}

void OpenExportedNotesFile(const std::string& path) { StartDetached({"xdg-open", path}, std::string()); }

void InstallNotesFileExport() {
  const json& doc = SessionConfigAtStart();
  // A value of another type is ignored, which leaves the folder empty.
  if (const auto it = doc.find("notes_export_dir"); it != doc.end() && it->is_string())
    g_notes_export_dir = it->get<std::string>();
  RegisterSessionConfigWriter("notes_file_export", [](json& d, std::int32_t) {
    if (!g_notes_export_dir.empty()) d["notes_export_dir"] = g_notes_export_dir;
  });
}

// Checks everything before starting, because StartNotesFileExport returns nothing and would drop a
// bad format or an empty playlist silently. An "ok" reply therefore means the request was
// accepted, not that the file has been written.
json ExportNotesFileIpcReply(const json& request) {
  auto refuse = [](const char* reason) {
    return json{{"status", "error"}, {"cmd", "export-notes-file"}, {"reason", reason}};
  };
  if (!request.is_object()) return refuse("'format' must be \"pdf\", \"csv\" or \"html\"");
  const auto p = request.find("path");
  const std::string path = p != request.end() && p->is_string() ? p->get<std::string>() : std::string();
  const auto f = request.find("format");
  const std::int32_t format = f != request.end() && f->is_string() ? NotesFileFormatOf(f->get<std::string>()) : -1;
  // Kept at 64 bits until the range check, since 4294967297 narrowed to int would typically become
  // 1 and pass. Unsigned values are capped at 2, which is refused like any larger number; a
  // missing or non-integer track means 0.
  std::int64_t track = 0;
  if (const auto t = request.find("track"); t != request.end() && t->is_number_integer())
    track = t->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(t->get<std::uint64_t>(), 2))
                                    : t->get<std::int64_t>();
  if (format < 0) return refuse("'format' must be \"pdf\", \"csv\" or \"html\"");
  // A drive letter or a "\\" share is absolute only on Windows: here it
  // would land beside the player's working folder.
  if (!NotesExportOpenable(path) || path[0] != '/')
    return refuse("'path' must be an absolute path ending in .pdf, .csv or .html");
  if (track != 0 && track != 1) return refuse("'track' must be 0 or 1");
  if (g_playlist.empty()) return refuse("playlist is empty");
  StartNotesFileExport(static_cast<int>(track), format, path);
  return json{{"status", "ok"}, {"cmd", "export-notes-file"}, {"path", path}, {"format", NotesFileFormatWord(format)}};
}
