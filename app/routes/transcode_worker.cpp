/*
 * Runs queued proxy jobs one at a time on a worker thread: make the proxy, upload it with a
 * script, then report the link to the playlist row. Queueing a job starts the worker if none is
 * active. A stop clears the active flag, cancels the current proxy and passes the thread to a
 * detached joiner, so an old worker may still be ending when a new one starts. Generation numbers
 * and a count of live workers keep the two apart, since they share one queue and one progress
 * object.
 */
#include "app/routes/transcode_worker.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/system_facts.h"
#include "app/core/thread_names.h"
#include "playlist/playlist_manager.h"

std::atomic<bool> g_transcode_active{false};
std::thread g_transcode_thread;
std::deque<TranscodeJob> g_transcode_queue;
// Guards g_transcode_queue only; the thread handle has its own mutex below.
std::mutex g_transcode_mut;
ExportProgress g_transcode_progress;
CloseFast::LiveCount g_transcode_alive;

namespace {

// Guards the handle itself: a first job queued from a row-adding thread may
// start a worker while the interface thread is handing the old one over.
std::mutex g_thread_mut;
// Each start makes a new worker generation; an older worker that is still
// finishing its step never takes another job.
std::atomic<std::uint64_t> g_generation{0};

// Shared by the link parser and the log mask, so whatever is taken as the link is also what gets
// masked.
constexpr const char* kLinkMarker = "PRE-SIGNED URL: ";

// The join happens on a detached thread, so the caller never blocks on a running proxy or upload.
// An empty handle is ignored.
void HandToJoiner(std::thread worker) {
  if (!worker.joinable()) return;
  ThreadNames::StartNamedThread("vp-transc-join", [](std::thread t) { t.join(); }, std::move(worker)).detach();
}

// The flag alone is not enough: after a stop and a quick restart it is true again, and only the
// generation tells the old worker that it has been replaced.
bool StillMine(std::uint64_t generation) {
  return g_transcode_active.load() && g_generation.load() == generation;
}

// Until every older worker has ended: the cancel flag is shared, and clearing
// it for a new job must not revive a proxy the stop asked to end.
bool WaitForOlderWorkers(std::uint64_t generation) {
  while (StillMine(generation)) {
    {
      std::lock_guard<std::mutex> lock(g_transcode_alive.mutex);
      // The count includes the calling worker, which was entered before its thread started, so 1
      // means that it is alone.
      if (g_transcode_alive.count <= 1) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Any failure logs and returns, which drops this job; the worker then goes on with the next one.
// There are no retries.
void RunJob(const TranscodeJob& job, std::uint64_t generation) {
  if (!transcodedetail::FieldIsSafe(job.media_path) || !transcodedetail::FieldIsSafe(job.session_id)) {
    LogMsg("[TranscodeWorker] Refused job: input_path or session_id contains unsafe characters.");
    return;
  }
  TranscodeServices& s = TranscodeWorkerServices();
  const std::string folder = s.output_folder ? s.output_folder() : GetUserDataDir() + "/proxies";
  LogMsg("[TranscodeWorker] Making the proxy of " + job.media_path);
  if (!WaitForOlderWorkers(generation)) return;
  // Together with the check that follows, this closes the race with a stop. The stop clears the
  // flag before it requests the cancel, so if this reset wipes out that cancel, the flag is
  // already false and the check catches it.
  g_transcode_progress.Reset();
  // A stop that came between the check above and the reset still counts.
  if (!StillMine(generation)) return;
  const SessionProxyResult made = s.make_proxy(job.media_path, folder, job.session_id, g_transcode_progress);
  if (!made.ok) {
    LogMsg("[TranscodeWorker] Proxy refused: " + made.error);
    return;
  }
  // The error_code form does not throw; a path that cannot be examined counts as not written.
  std::error_code ec;
  if (!std::filesystem::exists(made.proxy_path, ec)) {
    LogMsg("[TranscodeWorker] Proxy refused: " + made.proxy_path + " was not written");
    return;
  }
  LogMsg("[TranscodeWorker] Proxy written by " + made.written_by + ", starting R2 upload...");
  if (s.report_uploading) s.report_uploading(job.row, job.media_path);
  // Run as a program, never through a shell: the paths come from the
  // playlist and the session id from the relay.
  const std::vector<std::string> argv{transcodedetail::UploadInterpreter(), FindResourcePath("r2_upload.py"),
                                      made.proxy_path, job.session_id};
  // This joined text is for the log only; the program is given the separate arguments.
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
  LogMsg("[TranscodeWorker] Executing: " + line);
  const std::string output = RunCommandAndGetOutput(argv);
  LogMsg("[TranscodeWorker] R2 Upload Output:\n" + transcodedetail::OutputForLog(output));
  // The link is empty when the output lacks the marker, and the row is still told.
  if (s.report_ready) s.report_ready(job.row, job.media_path, transcodedetail::UploadLinkFrom(output));
}

}  // namespace

namespace transcodedetail {

bool FieldIsSafe(const std::string& field) {
  if (field.empty()) return false;
  for (const char c : field) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be -61 and fail the control byte test
    // below; as unsigned it is 195 and passes.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) return false;
    switch (u) {
      case '"': case '$': case '%': case '&': case ';': case '<': case '>': case '^': case '`': case '|':
        return false;
      default: break;
    }
  }
  return true;
}

std::string UploadLinkFrom(const std::string& output) {
  const size_t at = output.find(kLinkMarker);
  if (at == std::string::npos) return {};
  std::string link = output.substr(at + std::char_traits<char>::length(kLinkMarker));
  while (!link.empty() && (link.back() == ' ' || link.back() == '\r' || link.back() == '\n')) link.pop_back();
  return link;
}

// Everything after the marker is dropped, including later lines. "***" appears only if something
// followed the marker.
std::string OutputForLog(const std::string& output) {
  const size_t at = output.find(kLinkMarker);
  if (at == std::string::npos) return output;
  const size_t from = at + std::char_traits<char>::length(kLinkMarker);
  return output.substr(0, from) + (from < output.size() ? "***" : "");
}

// With neither program found it still returns "python", so the argument list always has a program
// name.
std::string UploadInterpreter() {
  if (!systemfactsdetail::ResolveProgram("python").empty()) return "python";
  if (!systemfactsdetail::ResolveProgram("python3").empty()) return "python3";
  return "python";
}

}  // namespace transcodedetail

TranscodeServices DefaultTranscodeServices() {
  TranscodeServices s;
  s.make_proxy = MakeSessionProxy;
  s.output_folder = [] { return GetUserDataDir() + "/proxies"; };
  s.report_uploading = [](std::int32_t row, const std::string& path) {
    // A negative row becomes SIZE_MAX, an index no row can have, instead of a wrapped value that
    // depends on the row.
    return g_playlist.MarkTranscodeUploading(row < 0 ? SIZE_MAX : size_t(row), path);
  };
  s.report_ready = [](std::int32_t row, const std::string& path, const std::string& link) {
    return g_playlist.UpdateTranscodeStatus(row < 0 ? SIZE_MAX : size_t(row), path, link);
  };
  return s;
}

// Built on first use and returned by reference, so replacing a member changes what later jobs
// call.
TranscodeServices& TranscodeWorkerServices() {
  static TranscodeServices s = DefaultTranscodeServices();
  return s;
}

void QueueTranscodeJob(std::int32_t row, const std::string& media_path, const std::string& session_id) {
  if (media_path.empty() || session_id.empty()) return;
  {
    // The job is queued before the start, and the lock is released first, so the queue mutex and
    // the thread mutex are not held together.
    std::lock_guard<std::mutex> lock(g_transcode_mut);
    g_transcode_queue.push_back(TranscodeJob{row, media_path, session_id});
  }
  StartTranscodeWorker();
}

void StartTranscodeWorker() {
  // The exchange lets exactly one of several simultaneous callers go on to start the thread.
  if (g_transcode_active.exchange(true)) return;
  std::lock_guard<std::mutex> lock(g_thread_mut);
  const std::uint64_t generation = g_generation.fetch_add(1) + 1;
  // The old handle must be emptied first: assigning to a std::thread that is still joinable
  // terminates the program.
  HandToJoiner(std::move(g_transcode_thread));
  // Counted here and not inside the thread, so a close that comes right after the start already
  // waits for this worker.
  g_transcode_alive.Enter();
  g_transcode_thread = ThreadNames::StartNamedThread("vp-transcode", [generation] {
    TranscodeWorkerFunc(generation);
    g_transcode_alive.Leave();
  });
}

// Takes jobs under the lock but runs them outside it, so rows can be queued during a long upload.
// An empty queue is polled every 100 ms, which also bounds how long an idle worker takes to see a
// stop.
void TranscodeWorkerFunc(std::uint64_t generation) {
  while (StillMine(generation)) {
    TranscodeJob job;
    bool got = false;
    {
      std::lock_guard<std::mutex> q(g_transcode_mut);
      if (!g_transcode_queue.empty()) {
        job = std::move(g_transcode_queue.front());
        g_transcode_queue.pop_front();
        got = true;
      }
    }
    if (!got) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    RunJob(job, generation);
  }
}

void StopTranscodeWorker() {
  if (!g_transcode_active.load()) return;
  // The flag goes down before the cancel, the order RunJob's check after its reset relies on.
  g_transcode_active.store(false);
  g_transcode_progress.RequestCancel();
  {
    std::lock_guard<std::mutex> lock(g_transcode_mut);
    g_transcode_queue.clear();
  }
  std::lock_guard<std::mutex> lock(g_thread_mut);
  HandToJoiner(std::move(g_transcode_thread));
}

void OnHostedSessionProxies(bool hosting, bool cloud_proxies, const std::string& session_id,
                            const PlaylistManager& playlist) {
  if (!hosting) {
    StopTranscodeWorker();
    return;
  }
  if (!cloud_proxies) return;
  // Jobs are copied out under the playlist lock and queued after its release, so the lock is not
  // held while a thread is started.
  std::vector<TranscodeJob> jobs;
  {
    std::lock_guard<std::recursive_mutex> lk(playlist.lock);
    const auto& rows = playlist.rows_unlocked();
    for (size_t i = 0; i < rows.size(); ++i)
      if (!rows[i].proxy_upload_ready) jobs.push_back(TranscodeJob{std::int32_t(i), rows[i].path, session_id});
  }
  for (const TranscodeJob& j : jobs) QueueTranscodeJob(j.row, j.media_path, j.session_id);
}

int StopTranscodeWorkerForClose(int ms) {
  StopTranscodeWorker();
  // Waits even if the worker was already stopped, because workers handed to the joiner earlier are
  // still counted.
  return g_transcode_alive.WaitForZero(ms);
}
