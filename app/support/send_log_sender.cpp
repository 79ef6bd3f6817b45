/*
 * Runs one support upload at a time on a worker thread and words its outcome for the log and the
 * user. Start marks the shared result as sending and launches the worker, which runs on_start,
 * SendUnguarded and on_done in that order. The worker holds its own reference to the Shared block,
 * so it can outlive the Sender. Start and Stop both touch worker_ without a lock and so must not
 * run at the same time. Result may be called from any thread.
 */
#include "app/support/send_log_sender.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "app/core/thread_names.h"

SendLog::Sender g_send_log_sender;

namespace SendLog {

namespace {

void RunCallback(const std::shared_ptr<Sender::Shared>& s, const std::function<void()>& cb) {
  if (!cb) return;
  // Held for the whole callback. Stop takes the same mutex before it sets stopping, so it waits
  // for a running callback and later ones are skipped. A callback must therefore not call Stop,
  // which would wait for itself.
  std::lock_guard<std::mutex> guard(s->callback_mutex);
  bool stopping = false;
  {
    // Released before cb runs, so that the callback can call Result without a deadlock.
    std::lock_guard<std::mutex> lock(s->mutex);
    stopping = s->stopping;
  }
  if (!stopping) cb();
}

}  // namespace

Sender::~Sender() { Stop(2000); }

void Sender::Start(const Job& job, TransportFactory factory, std::function<void()> on_start,
                   std::function<void()> on_done) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->result.state == kSending || shared_->stopping) return;
    shared_->result = SendResult();
    // Set under the lock before the thread exists, so a second Start right after this one is
    // turned away.
    shared_->result.state = kSending;
    shared_->result.files = job.files.size();
    shared_->done = false;
    shared_->finished = false;
  }
  // The earlier upload is over by now, but its on_done may still be running, and this waits for
  // it. For that reason on_done must not call Start: the worker would join itself.
  if (worker_.joinable()) worker_.join();
  worker_ = ThreadNames::StartNamedThread(
      "vp-send-log", [s = shared_, job, factory = std::move(factory), on_start = std::move(on_start),
                      on_done = std::move(on_done)] {
        RunCallback(s, on_start);
        SendResult r;
        try {
          r = SendUnguarded(job, factory);
        } catch (const std::exception&) {
          // An exception leaving the thread would end the program. It is reported as offline with
          // the error "files" and no attempts counted.
          r = SendResult();
          r.state = kOffline;
          r.error = "files";
          r.files = job.files.size();
        }
        {
          // The outcome is published before on_done, so a callback that calls Result sees the
          // final state.
          std::lock_guard<std::mutex> lock(s->mutex);
          s->result = r;
          s->done = true;
          s->total_requests += r.attempts;
        }
        RunCallback(s, on_done);
        {
          // Set after the last callback, so once Stop sees it the join has only the thread's exit
          // to wait for.
          std::lock_guard<std::mutex> lock(s->mutex);
          s->finished = true;
        }
        s->finished_changed.notify_all();
      });
}

void Sender::Stop(int timeout_ms) {
  {
    // Same lock order as RunCallback. The wait for a callback in progress is not covered by
    // timeout_ms.
    std::lock_guard<std::mutex> guard(shared_->callback_mutex);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
  }
  if (!worker_.joinable()) return;
  bool finished = false;
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    // The predicate covers a worker that finished before the wait began, as well as spurious
    // wakeups.
    finished = shared_->finished_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                                  [this] { return shared_->finished; });
  }
  // A worker still busy at the timeout is detached and goes on with its copied job and its share
  // of Shared.
  if (finished) worker_.join();
  else worker_.detach();
}

// Reading and clearing done happen under one lock, so a completion cannot fall between them and be
// lost.
SendResult Sender::Result(bool* done, int* total_requests, bool clear_done) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (done) *done = shared_->done;
  if (total_requests) *total_requests = shared_->total_requests;
  if (clear_done) shared_->done = false;
  return shared_->result;
}

void Sender::ResetIfIdle() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (shared_->result.state != kSending) shared_->result = SendResult();
}

// Units are powers of 1024: 1023 gives "1023 B", 1536 gives "1.5 KB" and 1048576 gives "1.0 MB".
std::string SizeText(std::uint64_t bytes) {
  char buf[64];
  if (bytes < 1024) {
    std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1048576) {
    std::snprintf(buf, sizeof buf, "%.1f KB", static_cast<double>(bytes) / 1024.0);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  }
  return buf;
}

// Optional parts appear only when set; a negative retry_after_s means no wait is known.
std::string LogLine(const SendResult& r, Reason reason) {
  std::string line = std::string("[SendLog] ") + (reason == Reason::Crash ? "crash" : "manual");
  line += ", " + std::to_string(r.files) + " file(s), " + SizeText(r.bytes);
  line += ", " + std::to_string(r.attempts) + " request(s): " + StateWord(r.state);
  if (r.http_status != 0) line += " (HTTP " + std::to_string(r.http_status) + ")";
  if (!r.error.empty()) line += " " + r.error;
  if (r.retry_after_s >= 0) line += ", retry after " + std::to_string(r.retry_after_s) + " s";
  if (!r.report_id.empty()) line += " " + r.report_id;
  if (r.left_out_bytes != 0) line += ", logs' start left out: " + SizeText(r.left_out_bytes);
  return line;
}

namespace {

// Rounds up so the user is not told to retry too early: 61 s gives (61 + 59) / 60 = 2 minutes, and
// 3601 s gives 2 hours.
std::string WhenText(std::int64_t s) {
  if (s < 0) return "later";
  if (s <= 60) return "in 1 minute";
  if (s < 3600) return "in " + std::to_string((s + 59) / 60) + " minutes";
  const std::int64_t h = (s + 3599) / 3600;
  return "in about " + std::to_string(h) + (h == 1 ? " hour" : " hours");
}

}  // namespace

std::string MessageFor(const SendResult& r) {
  switch (r.state) {
    case kSending: return "Sending...";
    case kSent: {
      std::string m = r.report_id.empty() ? "Sent. Thank you."
                                          : "Sent. Your report ID is " + r.report_id + ": give it to the Vestrel team.";
      if (r.left_out_bytes != 0)
        m += " The oldest log lines (" + SizeText(r.left_out_bytes) + ") were left out: 20 MB at most in all.";
      return m;
    }
    case kTooLarge:
      // This state has two sources: a 413 from the server, or SendUnguarded giving up before any
      // request.
      if (r.http_status == 413)
        return "The server refused the files: they are larger than 20 MB in all. Open the log folder to send them "
               "another way.";
      return "Nothing was sent: the crash report and the note alone are larger than 20 MB (" + SizeText(r.bytes) +
             " in all). Open the log folder to send them another way.";
    case kRateLimited: return "Too many reports were sent lately. Try again " + WhenText(r.retry_after_s) + ".";
    case kStorageFull:
      return "The Vestrel team's server cannot take reports right now (its storage is full). Try again later, or "
             "open the log folder.";
    case kUnauthorized:
      return "The server refused the report (not authorized). Try again later, or open the log folder.";
    case kRefused:
      return "The server refused the report (" + (r.error.empty() ? "HTTP " + std::to_string(r.http_status) : r.error) +
             "). Open the log folder to send the files another way.";
    case kServerError:
      return "The Vestrel team's server answered with an error (HTTP " + std::to_string(r.http_status) +
             "). Try again later, or open the log folder.";
    case kOffline:
      return "Could not reach the Vestrel team's server (" + r.error +
             "). Check the connection and try again, or open the log folder.";
    // Idle and unknown states have no sentence.
    default: return std::string();
  }
}

}  // namespace SendLog
