// The one support upload at a time, on the thread "vp-send-log", so the UI
// thread never waits for the network; the outcome's log line, its sentence
// for the user and the size text.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/support/send_log_upload.h"

namespace SendLog {

class Sender {
 public:
  struct Shared {
    std::mutex mutex;
    SendResult result;
    bool done = false;
    int total_requests = 0;
    bool stopping = false;
    bool finished = false;
    std::condition_variable finished_changed;
    std::mutex callback_mutex;
  };

  Sender() : shared_(std::make_shared<Shared>()) {}
  ~Sender();
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  // Ignored while an upload runs or once stopping. Callbacks run on the
  // worker and never after Stop.
  void Start(const Job& job, TransportFactory factory, std::function<void()> on_start,
             std::function<void()> on_done);
  // No job and no callback from here on; waits up to `timeout_ms` for a
  // running upload, then leaves it to end on its own.
  void Stop(int timeout_ms);
  // Copies under the lock; `clear_done` clears "done" once it was read.
  SendResult Result(bool* done = nullptr, int* total_requests = nullptr, bool clear_done = false);
  // Back to "idle" unless an upload runs, so a reopened window shows no old result.
  void ResetIfIdle();

 private:
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

std::string LogLine(const SendResult& result, Reason reason);
std::string MessageFor(const SendResult& result);
std::string SizeText(std::uint64_t bytes);

}  // namespace SendLog

extern SendLog::Sender g_send_log_sender;
