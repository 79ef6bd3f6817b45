/*
 * Exports the playlist's review notes on a detached thread. ExportReviewNotes copies the rows and
 * settings into an ExportJob on the UI thread, and RunExport then writes the record, note images,
 * pictures and page. With a progress record the files go into its part folder and are published at
 * the end; without one they go straight into the folder, and failures are counted for a closing
 * box. Callers hand a record over by setting g_review_dir_export just before the call and
 * resetting it just after. The automation command and the export at close both work that way.
 */
#include "export/review_folder_export.h"

#include <ctime>
#include <filesystem>
#include <thread>

#include "app/core/desktop_open.h"
#include "app/core/log.h"
#include "app/core/native_dialog.h"
#include "app/core/thread_names.h"
#include "export/review_folder_page.h"
#include "export/review_folder_pictures.h"
#include "media/memory_ledger.h"
#include "playlist/playlist_manager.h"
#include "playlist/shot_numbering.h"
#include "review/review_notes.h"
#include "ui/shell/native_dialogs.h"

namespace fs = std::filesystem;
using nlohmann::json;

std::shared_ptr<ReviewExportProgress> g_review_dir_export;
bool g_review_dir_export_at_close = false;
std::string g_export_notes_chosen_dir;
std::shared_ptr<ReviewExportProgress> g_review_dir_waited;
namespace {
// Set once the registered record's export begins. It keeps that record from being used twice and
// tells a running export from one that was only registered.
bool g_review_dir_started = false;
}  // namespace

namespace {

// What one export needs, gathered before its thread starts, so later playlist edits do not change
// the rows. `firsts` runs parallel to `rows`, and `available_memory` is 0 when unknown.
struct ExportJob {
  std::string folder;
  std::vector<PlaylistItem> rows;
  std::vector<std::int32_t> firsts;
  bool quiet = true;
  std::shared_ptr<ReviewExportProgress> progress;
  std::uint64_t available_memory = 0;
  bool at_close = false;
  std::int32_t forced_workers = 0;
  ReviewExportEnd on_end;
};

// Shown through the dialog helper, on the dialog thread unless `wait`;
// false (and logged) when no helper showed it.
bool ShowBox(const ReviewEndBox& box, bool wait) {
  const DialogHelper helper = NativeDialogsDetail::FindDialogHelper(false);
  if (helper == DialogHelper::None) {
    LogMsg("[NotesExport] " + box.title + ": " + box.text);
    return false;
  }
  const std::vector<std::string> argv =
      ReviewMessageBoxArgv(NativeDialogsDetail::HelperProgramName(helper), box.title, box.text, box.error);
  // Runs the helper on the calling thread. That suits the export thread, which has nothing left to
  // do, but it would hold up the UI thread.
  if (wait) {
    NativeDialogsDetail::RunHelper(argv);
    return true;
  }
  // The arguments are captured by value because the dialog can outlive this call.
  if (!StartHelperDialog(box.title, [argv] {
        NativeDialogsDetail::RunHelper(argv);
        return std::vector<std::string>();
      }, [](std::vector<std::string>) {})) {
    LogMsg("[NotesExport] " + box.title + ": " + box.text);
    return false;
  }
  return true;
}

// Ends a record's export: marked done first, then published, so the report given to `on_end`
// includes the outcome of publishing. Without a record `on_end` is not called.
void Finish(ExportJob& job) {
  if (!job.progress) return;
  job.progress->MarkDone();
  job.progress->Publish();
  if (job.on_end) job.on_end(job.progress->Report());
}

void RunExport(ExportJob job) {
  const std::shared_ptr<ReviewExportProgress>& progress = job.progress;
  const std::string dir = progress ? progress->part : job.folder;
  // Atomic because the picture workers share it through their context. `stopped_at` is written by
  // this thread alone.
  std::atomic<std::int32_t> failures{0};
  std::string stopped_at;

  // 1. The record, and every picture it names.
  std::vector<std::vector<ReviewExportFrame>> frames(job.rows.size());
  // All frames in row order, then frame order. Step 4 relies on this when it finds a picture's
  // state by the row's first index plus the frame's place in the row.
  std::vector<ReviewExportFrame> flat;
  for (size_t i = 0; i < job.rows.size(); ++i) {
    frames[i] = ReviewRecord::RowFrames(job.rows[i], i, job.firsts[i]);
    flat.insert(flat.end(), frames[i].begin(), frames[i].end());
  }
  const std::string record = ReviewRecord::RecordText(job.rows, job.firsts, frames);

  // 2. The part folder.
  if (progress) {
    progress->SetPictures(flat);
    if (!progress->Prepare()) {
      LogMsg("[ReviewDir] cannot write beside " + progress->target + ": the review is not exported");
      // Needed on this early way out too: it marks the record done for whoever waits on it and
      // still gives `on_end` a report.
      Finish(job);
      return;
    }
    progress->WriteFile("export.json", record);
  }
  // Another thread can close the record while this one works, so the flag is read under its mutex.
  // The loops that ask it stop early; an export without a record is never closed.
  auto closed = [&] {
    if (!progress) return false;
    std::lock_guard<std::mutex> lock(progress->mutex);
    return progress->closed;
  };

  // 3. Note images out of the store.
  std::vector<std::vector<bool>> copied(job.rows.size());
  NoteAttachmentStore& store = NoteAttachmentStoreOfProcess();
  for (size_t i = 0; i < job.rows.size(); ++i) {
    if (closed()) break;
    const std::vector<NoteAttachment> images = ReviewRecord::NoteImagesOf(job.rows[i]);
    for (size_t k = 0; k < images.size(); ++k) {
      const std::string name = NoteAttachments::ExportImageName(job.rows[i].display_name, i, k + 1, images[k]);
      const std::string source = store.Locate(images[k]);
      bool ok = false;
      // An image absent from the store is not a failed write: it is left out of `failures` and
      // reaches the page as not copied.
      if (source.empty()) {
        LogMsg("[NotesExport] note image " + name + " is not in the store: listed as missing");
      } else if (progress) {
        ok = progress->CopyFile(source, name);
      } else {
        std::error_code ec;
        // A plain folder may still hold files of an earlier export, so they are overwritten.
        ok = fs::copy_file(source, dir + "/" + name, fs::copy_options::overwrite_existing, ec) && !ec;
        if (!ok) {
          failures.fetch_add(1);
          if (stopped_at.empty()) stopped_at = name;
        }
      }
      copied[i].push_back(ok);
    }
  }

  // 4. The pictures.
  const ReviewExportRows rows = ReviewExportRowsOf(frames);
  std::vector<ReviewPage::Sizes> sizes(frames.size());
  // Sized in full before the workers start. A picture whose size is never set keeps 1920 by 1080
  // in the page.
  for (size_t i = 0; i < frames.size(); ++i) sizes[i].assign(frames[i].size(), {1920, 1080});
  ReviewWorkerFacts facts;
  facts.rows_with_pictures = rows.rows.size();
  facts.at_close = job.at_close;
  facts.forced = job.forced_workers;
  facts.processor_threads = std::thread::hardware_concurrency();
  facts.available_memory = job.available_memory;
  const std::uint64_t workers = ReviewExportWorkerCount(facts);
  if (job.at_close && !rows.rows.empty())
    LogMsg("[ReviewDir] the pictures of " + std::to_string(rows.rows.size()) + " row(s): " +
           std::to_string(workers) + " worker(s)");
  ReviewPictureGate gate;
  // At close the pictures may use three quarters of the available memory: 8 GB available gives a
  // budget of 6 GB.
  gate.budget = job.at_close ? job.available_memory - job.available_memory / 4 : 0;
  // The context borrows this function's locals, so all workers must have ended before those go out
  // of scope.
  ReviewPictureContext context;
  context.rows = &rows;
  context.progress = progress;
  context.items = &job.rows;
  context.gate = &gate;
  context.frames = &frames;
  context.folder = job.folder;
  context.sizes = &sizes;
  context.failures = &failures;
  // Workers get positions in `rows.rows`, which lists only the rows with pictures, and the failed
  // ones come back as positions too. If rows 1 and 4 have pictures, position 1 means row 4.
  const std::vector<std::uint64_t> failed = RunRowsInParallel(
      rows.rows.size(), workers, [&](std::uint64_t p) { MakeRowPictures(context, p); },
      [](int j, auto& body) { return ThreadNames::StartNamedThread(ThreadNames::ThreadNameFor("vp-notes-pic", j), [&body] { body(); }); });
  for (std::uint64_t p : failed) {
    const std::uint64_t r = rows.rows[p];
    LogMsg("[NotesExport] the annotated frames of row " + std::to_string(r) + " could not be made");
    if (!progress) {
      failures.fetch_add(static_cast<std::int32_t>(frames[r].size()));
      continue;
    }
    std::lock_guard<std::mutex> lock(progress->mutex);
    // Only pictures still pending become failed: those already settled keep their state, and a
    // closed record is left as it is. With 2, 0 and 3 frames in the first three rows, frame 1 of
    // row 2 has index 2 + 1 = 3.
    for (size_t k = 0; k < frames[r].size(); ++k) {
      const std::uint64_t g = rows.first[r] + k;
      if (g < progress->states.size() && !progress->closed &&
          progress->states[g] == ReviewExportProgress::kPending) {
        progress->states[g] = ReviewExportProgress::kFailed;
        progress->reasons[g] = "no picture";
      }
    }
    // Wakes whoever waits for the states just changed.
    progress->cv.notify_all();
  }

  // 5. The page.
  std::string page = ReviewPage::Head();
  for (size_t i = 0; i < job.rows.size(); ++i) {
    if (closed()) break;
    page += ReviewPage::ShotBlock(job.rows[i], i, frames[i], sizes[i], copied[i]);
  }
  page += ReviewPage::Tail();

  if (progress) {
    // The page must be written before Finish, which publishes the part folder.
    progress->WriteFile("export.html", page);
    Finish(job);
  } else {
    for (const auto& [name, text] : {std::pair<const char*, const std::string*>{"export.json", &record},
                                     std::pair<const char*, const std::string*>{"export.html", &page}}) {
      if (!WriteExportFile(dir + "/" + name, *text)) {
        failures.fetch_add(1);
        if (stopped_at.empty()) stopped_at = name;
      }
    }
  }
  // Only an export into a folder picked in the dialog goes on to open the page and show a box.
  if (job.quiet) return;
  const std::int32_t lost = failures.load();
  if (lost == 0) OpenURLInBrowser(job.folder + "/export.html");
  ShowBox(ReviewExportEndBox(job.folder, lost, stopped_at), true);
}

}  // namespace

bool ShowReviewBox(const ReviewEndBox& box) { return ShowBox(box, false); }

void ExportReviewNotes(std::int32_t track, const std::string& folder, ReviewExportEnd on_end) {
  if (g_playlist.empty()) {
    // A caller that named a folder gets no box for an empty playlist; a user without one does.
    if (!folder.empty()) return;
    ShowBox({"Export Error", "Playlist is empty.", true}, false);
    return;
  }
  if (folder.empty()) {
    NativeDialogRequest request;
    request.name = "Select Export Folder";
    request.kind = NativeDialogKind::Folder;
    StartNativeDialog(request, [track, on_end](std::vector<std::string> paths) {
      if (paths.empty()) return;
      // Stored before the second call, which compares its folder with this one to know that a user
      // is waiting for the result.
      g_export_notes_chosen_dir = paths.front();
      ExportReviewNotes(track, paths.front(), on_end);
    });
    return;
  }
  // A record prepares its own part folder on the export thread, so only a plain folder is made
  // here.
  if (!g_review_dir_export) {
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure shows in the writes
  }
  ExportJob job;
  job.folder = folder;
  job.rows = g_playlist.GetItemsCopy();
  for (size_t i = 0; i < job.rows.size(); ++i)
    job.firsts.push_back(ReviewRecord::RowFirstNumber(job.rows[i], ShotFirstNumber(ShotNumberingForRow(static_cast<std::int32_t>(i)))));
  // Quiet unless this very folder was just chosen. Clearing the choice keeps a later automated
  // export into the same folder quiet.
  job.quiet = folder != g_export_notes_chosen_dir;
  g_export_notes_chosen_dir.clear();
  // The job holds its own reference, so the caller can reset the global as soon as this returns.
  job.progress = g_review_dir_export;
  job.available_memory = g_mem_info.known ? g_mem_info.available_bytes : 0;
  job.at_close = job.progress ? g_review_dir_export_at_close : false;
  job.forced_workers = job.at_close ? ReviewExportWorkersForTests() : 0;
  job.on_end = std::move(on_end);
  // Kept apart because `job` is moved into the thread call and cannot be used in the handler
  // below.
  const auto progress = job.progress;
  try {
    ThreadNames::StartNamedThread("vp-notes-export", [](ExportJob j) { RunExport(std::move(j)); }, std::move(job))
        .detach();
  } catch (...) {
    LogMsg("[NotesExport] the export thread could not start: nothing exported to " + folder);
    // No thread will finish the record, so it is ended here; otherwise a waiter would sit out its
    // whole time limit.
    if (progress) {
      progress->MarkDone();
      progress->Publish();
    }
  }
}

std::string NotesExportToday() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[40];
  // `tm_year` counts from 1900 and `tm_mon` from 0, so January is printed as 01.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::string NotesExportPlaylistNameOf(const std::string& path) {
  if (path.empty()) return {};
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The dot is looked for in the file name alone, so one in a directory name cuts nothing:
  // "/a.b/reel.v2.json" gives "reel.v2".
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string NotesExportPlaylistName() { return NotesExportPlaylistNameOf(g_current_playlist_path); }

std::uint64_t ReviewExportPictureCount(const std::vector<PlaylistItem>& rows) {
  std::uint64_t n = 0;
  for (const PlaylistItem& r : rows) n += ReviewExportAnnotatedFrames(r.annotations, !r.path.empty()).size();
  return n;
}

json ReviewExportingEvent(const std::string& dir, std::uint64_t pictures) {
  return json{{"event", "review-exporting"}, {"dir", dir}, {"pictures", pictures}};
}

json ReviewExportedEvent(const std::string& dir, const ReviewExportReport& report) {
  // Starts as an array so that an export with nothing missing sends [] and not null.
  json missing = json::array();
  for (const ReviewExportMissing& m : report.missing)
    missing.push_back({{"row", m.row},
                       {"shot", m.shot},
                       {"frame", m.frame},
                       {"display_frame", m.display_frame},
                       {"image", m.image},
                       {"reason", m.reason}});
  return json{{"event", "review-exported"}, {"dir", dir},         {"complete", report.complete},
              {"published", report.published}, {"written", report.written}, {"missing", missing}};
}

// `ok` only says that no error was reported. `complete` and `missing` are passed on separately, so
// a file can be written and still lack pictures.
json NotesExportedEvent(const NotesExportedResult& r) {
  return json{{"event", "notes-file-exported"}, {"path", r.path},         {"format", r.format},
              {"ok", r.error.empty()},          {"error", r.error},       {"complete", r.complete},
              {"missing", r.missing}};
}

// kdialog takes the title and the text as arguments of their own, the other helpers as
// "--name=value". "--no-markup" makes them show "&" and "<" in a path literally.
std::vector<std::string> ReviewMessageBoxArgv(const std::string& helper, const std::string& title,
                                              const std::string& text, bool error) {
  if (helper == "kdialog") return {helper, "--title", title, error ? "--error" : "--msgbox", text};
  return {helper, error ? "--error" : "--info", "--title=" + title, "--text=" + text, "--no-markup"};
}

ReviewEndBox ReviewExportEndBox(const std::string& folder, std::int32_t not_written, const std::string& stopped_at) {
  if (not_written == 0) return {"Export Complete", "Notes successfully exported to:\n" + folder, false};
  std::string text = std::to_string(not_written) + " file(s) could not be written to:\n" + folder;
  // The name can be empty although files were lost, since a failed row of pictures adds to the
  // count without naming a file.
  if (!stopped_at.empty()) text += "\nThe first was " + stopped_at + ".";
  return {"Export Error", text, true};
}

json ExportNotesFromIpc(const json& request, std::function<void(const std::string&)> send_event) {
  auto error = [](const std::string& reason) {
    return json{{"status", "error"}, {"cmd", "export-notes"}, {"reason", reason}};
  };
  const auto dir = request.is_object() ? request.find("output_dir") : request.end();
  if (!request.is_object() || dir == request.end() || !dir->is_string() || dir->get<std::string>().empty())
    return error("missing 'output_dir' field");
  if (g_playlist.empty()) return error("playlist is empty");
  const std::string folder = dir->get<std::string>();
  std::int32_t track = 0;
  if (auto t = request.find("track"); t != request.end() && t->is_number_integer()) track = t->get<std::int32_t>();
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The folder itself decides, not the error code. When no code was set, the reason given is that
  // a file is in its place.
  if (!fs::is_directory(folder)) {
    return error("cannot create " + folder + ": " + (ec ? ec.message() : std::string("a file is in its place")));
  }
  auto record = std::make_shared<ReviewExportProgress>(folder);
  g_review_dir_export = record;
  g_review_dir_export_at_close = false;
  // Everything is captured by value: this runs on the export thread, usually long after the
  // command has been answered.
  ExportReviewNotes(track, record->part, [folder, send_event](const ReviewExportReport& report) {
    if (send_event) send_event(ReviewExportedEvent(folder, report).dump());
  });
  // Left set, it would make the next plain export write through this record.
  g_review_dir_export.reset();
  AwaitReviewDirExport(record, 280, [record] { record->Publish(); });
  return json{{"status", "ok"},
              {"cmd", "export-notes"},
              {"output_dir", folder},
              {"files", json::array({"export.json", "export.html"})}};
}

void RegisterReviewDirExport(const std::string& folder) {
  g_review_dir_waited = folder.empty() ? nullptr : std::make_shared<ReviewExportProgress>(folder);
  g_review_dir_started = false;
}

// A registered record that has not started is not done either, hence the check of the flag first.
// A wait of 0 only polls.
bool ReviewDirExportStillRuns() { return g_review_dir_started && g_review_dir_waited && !g_review_dir_waited->WaitDone(0); }

ReviewDirAtClose ExportReviewDirAtClose(const std::string& folder, bool playlist_empty) {
  ReviewDirAtClose out;
  // A record is used once: a second close (a test calling twice) gets its own.
  if (!g_review_dir_waited || g_review_dir_started || g_review_dir_waited->target != ReviewExportProgress(folder).target)
    RegisterReviewDirExport(folder);
  std::shared_ptr<ReviewExportProgress> record = g_review_dir_waited;
  // Nothing is started, so `record` stays null and the report is that of an untouched record.
  if (playlist_empty) {
    out.report = record->Report();
    return out;
  }
  // Both globals must be set before the call, which copies them into the job, and are reset after
  // it so that no later export is taken for the one at close.
  g_review_dir_export = record;
  g_review_dir_export_at_close = true;
  g_review_dir_started = true;
  ExportReviewNotes(0, record->part);
  g_review_dir_export.reset();
  g_review_dir_export_at_close = false;
  AwaitReviewDirExport(record, 280, [record] { record->Publish(); });
  // The limit is 10 seconds longer than the one above, which leaves time for publishing after the
  // export itself has run out of time.
  record->WaitPublished(290);
  out.report = record->Report();
  out.record = record;
  return out;
}
