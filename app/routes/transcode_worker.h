// The session proxy transcode: while this player hosts a live session with
// cloud proxies, every row's media gets an MP4 proxy that an outside upload
// script puts online, one row at a time on the thread "vp-transcode".
// Stopping never waits: the worker is joined on "vp-transc-join".
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/core/live_count.h"
#include "export/export_progress.h"
#include "export/session_proxy.h"

class PlaylistManager;

struct TranscodeJob {
  std::int32_t row = -1;
  std::string media_path;
  std::string session_id;
};

extern std::atomic<bool> g_transcode_active;
extern std::thread g_transcode_thread;
extern std::deque<TranscodeJob> g_transcode_queue;
extern std::mutex g_transcode_mut;
extern ExportProgress g_transcode_progress;
// Worker threads not yet ended (the running one and any being joined).
extern CloseFast::LiveCount g_transcode_alive;

// Ignored when the path or the session id is empty.
void QueueTranscodeJob(std::int32_t row, const std::string& media_path, const std::string& session_id);
void StartTranscodeWorker();
// Clears the flag, cancels the proxy being made, drops the queue and hands
// the thread to "vp-transc-join"; returns at once.
void StopTranscodeWorker();
// The body of "vp-transcode" for the worker of one start (`generation`):
// returns once g_transcode_active is false or a newer worker has started.
void TranscodeWorkerFunc(std::uint64_t generation);

// Where a hosted live session starts or ends (live sessions are not part of
// this player yet, so nothing calls it): with cloud proxies on, a start
// queues every row of `playlist` that has no proxy yet, in row order; an end
// stops the worker.
void OnHostedSessionProxies(bool hosting, bool cloud_proxies, const std::string& session_id,
                            const PlaylistManager& playlist);

// At quit: stops the worker and waits up to `ms` for it to end, so no
// worker outlives the process's teardown; returns the workers left.
int StopTranscodeWorkerForClose(int ms);

// What the worker uses of the rest of the player. The defaults are the real
// proxy export, the profile's "proxies" folder and g_playlist.
struct TranscodeServices {
  std::function<SessionProxyResult(const std::string& media, const std::string& folder,
                                   const std::string& session_id, ExportProgress& progress)>
      make_proxy;
  std::function<std::string()> output_folder;
  // The row's upload has begun (false when no row shows the path).
  std::function<bool(std::int32_t row, const std::string& path)> report_uploading;
  // The row's proxy is online, with its link (may be empty).
  std::function<bool(std::int32_t row, const std::string& path, const std::string& link)> report_ready;
};
TranscodeServices& TranscodeWorkerServices();
TranscodeServices DefaultTranscodeServices();

namespace transcodedetail {
// False for a field that is empty or holds a control byte or one of
// " $ % & ; < > ^ ` | (bytes of 128 and above are fine).
bool FieldIsSafe(const std::string& field);
// The link after the first "PRE-SIGNED URL: ", less trailing blanks, CR
// and LF; empty without the marker.
std::string UploadLinkFrom(const std::string& output);
// The output with the link masked, for the log: the link is a credential.
std::string OutputForLog(const std::string& output);
// "python" when on PATH, else "python3" (Debian ships only the latter).
std::string UploadInterpreter();
}  // namespace transcodedetail
