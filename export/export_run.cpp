/*
 * Runs export jobs one run at a time on a worker thread and keeps the result for status replies.
 * `StartExportJobs` checks the jobs, joins the finished worker, resets the shared records and
 * starts `RunOnWorker`. That stores a redacted result under `g_export_mut`, calls the caller's
 * callback with the unredacted one, frees the busy flag and then sends the done event.
 * `StartExportJobsAsTask` wraps the same start in a queue entry, which it takes back when the
 * start fails. The queue and the result records have separate mutexes, taken one after the other
 * here and not nested.
 */
#include "export/export_run.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "export/export_queue.h"
#include "export/export_runner.h"
#include "compare/naming_rules.h"

ExportProgress g_export_progress;
std::mutex g_export_mut;
std::atomic<bool> g_export_thread_busy{false};
bool g_export_has_result = false;
ExportResult g_export_last;
ExportJob g_export_current;
std::vector<std::string> g_export_batch_sources;
std::vector<ExportResult> g_export_batch;
std::thread g_export_thread;

namespace {

std::mutex g_notifier_mut;
std::function<void(const nlohmann::json&)> g_notifier;

// A path that ends in a separator gives an empty name, so `ExportTaskNameFor` strips those first.
std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Who receives the export stays out of the texts the run keeps.
ExportResult Redacted(ExportResult r, const std::string& recipient) {
  // `r` is a copy, so the caller's result keeps the real texts and paths.
  if (recipient.empty()) return r;
  r.error = RedactRecipient(r.error, recipient);
  for (std::string& w : r.warnings) w = RedactRecipient(w, recipient);
  // A "<recipient>" folder puts the name into the paths written.
  for (std::string& o : r.outputs) o = RedactRecipient(o, recipient);
  return r;
}

// Thread body of a run. The order at its end matters: the result is stored first, then the
// callback runs, then the busy flag is cleared, so a new run cannot replace the records while the
// callback still works on this one.
void RunOnWorker(std::vector<ExportJob> jobs, ExportDoneCallback on_done) {
  const std::string recipient = jobs.front().watermark_facts.recipient;
  ExportResult result;
  std::vector<ExportResult> per_job;
  if (jobs.size() == 1) {
    result = RunExportJob(jobs.front(), &g_export_progress, {});
    // `RunExportJob` does not touch `jobs_done`; only the batch runner counts jobs.
    g_export_progress.jobs_done.store(1);
  } else {
    ExportBatchResult batch = RunExportBatch(jobs, &g_export_progress, {});
    result = exportdetail::CombineExportResults(batch.results, batch.cancelled, batch.seconds);
    // `results[i]` belongs to `jobs[i]`. A stopped batch has fewer results than jobs, so the loop
    // is bounded by the results.
    for (size_t i = 0; i < batch.results.size(); ++i)
      per_job.push_back(Redacted(batch.results[i], jobs[i].watermark_facts.recipient));
  }
  // The queue needs the real paths to find the folder to show; it redacts
  // its own texts.
  const ExportResult shown = Redacted(result, recipient);
  {
    std::lock_guard<std::mutex> lock(g_export_mut);
    g_export_last = shown;
    g_export_batch = std::move(per_job);
    g_export_has_result = true;
  }
  g_export_progress.running.store(false);
  // `g_export_thread_busy` is still set here, so `ExportRunning` stays true until the callback
  // returns.
  if (on_done) on_done(result);
  g_export_thread_busy.store(false);
  LogMsg(std::string("[Export] run ended: ") + (result.cancelled ? "cancelled" : result.ok ? "done" : "failed") +
         ", " + std::to_string(result.frames_written) + " frames written");
  std::function<void(const nlohmann::json&)> notify;
  {
    // The notifier is copied so that it runs without the lock; `SetExportDoneNotifier` is then not
    // held up by a slow one.
    std::lock_guard<std::mutex> lock(g_notifier_mut);
    notify = g_notifier;
  }
  if (notify) notify(ExportDoneEvent(shown, jobs.front(), static_cast<int>(jobs.size())));
}

}  // namespace

namespace exportdetail {

// Folds the results into one: frames are summed, each job gives only its first output, repeated
// warnings are kept once in order of appearance, and the size is the last job's. Jobs with 10
// frames done, 0 frames failed and 5 frames done give 15 frames, `ok` false and the second job's
// error.
ExportResult CombineExportResults(const std::vector<ExportResult>& results, bool cancelled, double seconds) {
  ExportResult c;
  c.cancelled = cancelled;
  // A run without results does not count as done.
  c.ok = !cancelled && !results.empty();
  std::set<std::string> seen;
  for (const ExportResult& r : results) {
    if (!r.ok) c.ok = false;
    c.frames_written += r.frames_written;
    if (!r.outputs.empty()) c.outputs.push_back(r.outputs.front());
    for (const std::string& w : r.warnings)
      if (seen.insert(w).second) c.warnings.push_back(w);
    c.width = r.width;
    c.height = r.height;
    if (!r.encoder.empty()) {
      c.encoder = r.encoder;
      c.encoder_options = r.encoder_options;
    }
    // The first real failure is kept. A cancelled job is passed over, so the general cancel text
    // is used only when nothing else went wrong.
    if (!r.ok && !r.cancelled && c.error.empty()) c.error = r.error;
  }
  if (c.error.empty() && cancelled) c.error = "the export was cancelled";
  c.seconds = seconds;
  return c;
}

}  // namespace exportdetail

// Both flags are needed. The runner clears `running` itself when its work ends, before
// `RunOnWorker` has stored the result; the busy flag covers that gap and the callback.
bool ExportRunning() { return g_export_progress.running.load() || g_export_thread_busy.load(); }

bool StartExportJobs(const std::vector<ExportJob>& jobs, std::string& error, ExportDoneCallback on_done) {
  if (jobs.empty()) {
    error = "nothing to export";
    return false;
  }
  // All jobs are checked before any shared state changes, so a refusal leaves the last run's
  // result readable. Only the first problem is reported, with the clip's file name in front when
  // there are several jobs.
  for (const ExportJob& job : jobs) {
    const std::vector<std::string> problems = ValidateExportJob(job, true);
    if (problems.empty()) continue;
    error = (jobs.size() > 1 ? FileNameOf(job.source) + ": " : std::string()) + problems.front();
    return false;
  }
  if (ExportRunning()) {
    error = "an export is already running";
    return false;
  }
  std::lock_guard<std::mutex> lock(g_export_mut);
  // The last run's worker has stored its result; it may still be sending
  // its event.
  if (g_export_thread.joinable()) g_export_thread.join();
  g_export_current = jobs.front();
  g_export_has_result = false;
  g_export_batch.clear();
  g_export_batch_sources.clear();
  if (jobs.size() > 1)
    for (const ExportJob& job : jobs) g_export_batch_sources.push_back(job.source);
  // Reset comes before the new total and the flag, or it would wipe them.
  g_export_progress.Reset();
  g_export_progress.jobs_total.store(static_cast<std::int32_t>(jobs.size()));
  g_export_progress.running.store(true);
  // Set before the thread exists: a short run could otherwise clear the flag first and leave it
  // set for good.
  g_export_thread_busy.store(true);
  g_export_thread = ThreadNames::StartNamedThread("vp-export", RunOnWorker, jobs, std::move(on_done));
  return true;
}

// Trailing separators are dropped so that a folder output still has a last part: "/out/shots//"
// gives "shots". A lone "/" is kept by the size test.
std::string ExportTaskNameFor(const ExportJob& job) {
  std::string output = job.output;
  while (output.size() > 1 && (output.back() == '/' || output.back() == '\\')) output.pop_back();
  const std::string name = FileNameOf(job.source);
  return FileNameOf(
      ExpandClipToken(output, exportdetail::ClipStem(job.source), job.version.empty() ? ExtractVersion(name) : job.version));
}

// Claims the queue's running slot first, then starts the run with the queue lock released, since
// the callback takes that lock on the worker.
bool StartExportJobsAsTask(const std::vector<ExportJob>& jobs, std::string& error, std::int32_t* task_id) {
  if (jobs.empty()) {
    error = "nothing to export";
    return false;
  }
  ExportTask task;
  task.name = ExportTaskNameFor(jobs.front());
  if (jobs.size() > 1) task.name += " and " + std::to_string(jobs.size() - 1) + " more";
  task.preset = jobs.front().preset;
  task.job = jobs.front();
  std::int32_t id = 0;
  {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    // Test and claim happen under one lock, so two callers cannot both take the slot. `id` left at
    // 0 means that it was taken.
    if (g_export_queue_running_id == 0 && !ExportRunning()) {
      id = AppendExportTaskLocked(g_export_queue, std::move(task));
      g_export_queue.back().state = kExportTaskRunning;
      g_export_queue_running_id = id;
    }
  }
  if (id == 0) {
    error = "an export is already running";
    return false;
  }
  const bool started = StartExportJobs(jobs, error, [id](const ExportResult& result) {
    {
      // The lock ends with this block, before `FinishExportTask` is called.
      std::lock_guard<std::mutex> lock(g_export_queue_mut);
      for (ExportTask& t : g_export_queue)
        if (t.id == id) t.frames_total = static_cast<std::int32_t>(g_export_progress.frames_total.load());
    }
    FinishExportTask(id, result);
  });
  if (!started) {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    // The task is looked up by id, because the queue may have changed while the lock was released.
    g_export_queue.erase(std::remove_if(g_export_queue.begin(), g_export_queue.end(),
                                        [id](const ExportTask& t) { return t.id == id; }),
                         g_export_queue.end());
    if (g_export_queue_running_id == id) g_export_queue_running_id = 0;
    return false;
  }
  if (task_id) *task_id = id;
  return true;
}

bool StartExportJob(const ExportJob& job, std::string& error, ExportDoneCallback on_done) {
  return StartExportJobs(std::vector<ExportJob>{job}, error, std::move(on_done));
}

// Cancelling is noticed between frames, so the join can last as long as the frame in work. A
// second call finds no thread to join.
void StopExport() {
  g_export_progress.RequestCancel();
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(g_export_mut);
    // The handle is moved out and joined without the lock: the worker needs `g_export_mut` to
    // store its result, and joining under it would deadlock.
    worker = std::move(g_export_thread);
  }
  if (worker.joinable()) worker.join();
}

void SetExportDoneNotifier(std::function<void(const nlohmann::json& event)> notifier) {
  std::lock_guard<std::mutex> lock(g_notifier_mut);
  g_notifier = std::move(notifier);
}

namespace {

// Splits at spaces and drops empty words: "-crf 18  -g 1" gives four entries.
nlohmann::json EncoderOptionsJson(const std::string& options) {
  nlohmann::json list = nlohmann::json::array();
  size_t at = 0;
  while (at < options.size()) {
    const size_t space = options.find(' ', at);
    const std::string word = options.substr(at, space == std::string::npos ? std::string::npos : space - at);
    if (!word.empty()) list.push_back(word);
    // Must leave here: `npos + 1` wraps to 0 and the loop would start over.
    if (space == std::string::npos) break;
    at = space + 1;
  }
  return list;
}

// A long list keeps its first and last paths around "...".
nlohmann::json ShortOutputs(const std::vector<std::string>& outputs, size_t most) {
  // With `most` 2, two paths stay as they are and three become first, "...", last.
  if (outputs.size() <= most) return outputs;
  return nlohmann::json::array({outputs.front(), "...", outputs.back()});
}

}  // namespace

nlohmann::json ExportDoneEvent(const ExportResult& result, const ExportJob& first_job, int jobs) {
  return {{"event", "export-done"},
          {"ok", result.ok},
          {"cancelled", result.cancelled},
          {"error", result.error},
          {"frames_written", result.frames_written},
          {"output", first_job.output},
          {"jobs", jobs},
          {"seconds", result.seconds},
          {"encoder", result.encoder},
          {"encoder_options", EncoderOptionsJson(result.encoder_options)}};
}

nlohmann::json ExportStatusJson() {
  nlohmann::json j = nlohmann::json::object();
  nlohmann::json queue = nlohmann::json::array();
  {
    // The queue is copied under its own lock, released before `g_export_mut` is taken below.
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    for (const ExportTask& t : g_export_queue)
      queue.push_back({{"id", t.id},
                       {"name", t.name},
                       {"preset", t.preset},
                       {"state", ExportTaskStateWord(t.state)},
                       {"source", t.job.source},
                       {"output", t.job.output},
                       {"frames_done", t.frames_done},
                       {"frames_total", t.frames_total},
                       {"error", t.error},
                       {"written", t.written},
                       {"seconds", t.seconds},
                       {"encoder", t.encoder}});
  }
  j["queue"] = std::move(queue);

  std::lock_guard<std::mutex> lock(g_export_mut);
  // Same test as `ExportRunning`, read once so that the state word and the result fields below
  // agree.
  const bool running = g_export_progress.running.load() || g_export_thread_busy.load();
  // A cancelled run reads "cancelled" whatever it wrote.
  const char* state = running                    ? "running"
                      : !g_export_has_result     ? "idle"
                      : g_export_last.cancelled  ? "cancelled"
                      : !g_export_last.ok        ? "failed"
                                                 : "done";
  j["state"] = state;
  j["frames_done"] = g_export_progress.frames_done.load();
  j["frames_total"] = g_export_progress.frames_total.load();
  j["jobs_done"] = g_export_progress.jobs_done.load();
  j["jobs_total"] = g_export_progress.jobs_total.load();
  j["output"] = g_export_current.output;
  j["source"] = g_export_current.source;
  j["format"] = ExportFormatKey(g_export_current.format);
  if (!g_export_batch_sources.empty()) {
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < g_export_batch_sources.size(); ++i) {
      nlohmann::json e = {{"source", g_export_batch_sources[i]}};
      // Results arrive together when the run ends. Until then, and for jobs a stopped run did not
      // reach, `ok` is null.
      if (i < g_export_batch.size()) {
        const ExportResult& r = g_export_batch[i];
        e["ok"] = r.ok;
        e["error"] = r.error;
        e["frames_written"] = r.frames_written;
        e["outputs"] = ShortOutputs(r.outputs, 2);
      } else {
        e["ok"] = nullptr;
      }
      list.push_back(std::move(e));
    }
    j["jobs"] = std::move(list);
  }
  // Left out during a run, as `g_export_last` may still hold the previous run's result.
  if (!running && g_export_has_result) {
    const ExportResult& r = g_export_last;
    j["ok"] = r.ok;
    j["error"] = r.error;
    j["warnings"] = r.warnings;
    j["frames_written"] = r.frames_written;
    j["width"] = r.width;
    j["height"] = r.height;
    j["outputs"] = ShortOutputs(r.outputs, 8);
    j["seconds"] = r.seconds;
    j["encoder"] = r.encoder;
    j["encoder_options"] = EncoderOptionsJson(r.encoder_options);
  }
  return j;
}
