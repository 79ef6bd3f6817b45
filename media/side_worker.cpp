/*
 * Runs handed-over jobs on one lazily started thread. Start, Wait and the loop share the job slot
 * and busy flag under one mutex, and one condition variable signals both new work and completion.
 */
#include "media/side_worker.h"

#include <system_error>
#include <utility>

#include "app/core/thread_names.h"

SideWorker::SideWorker(std::string name) : name_(std::move(name)) {}

SideWorker::~SideWorker() {
  {
    std::lock_guard<std::mutex> lock(m_);
    // A job already handed over still runs before the join returns.
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool SideWorker::Start(std::function<void()> job) {
  if (!thread_.joinable()) {
    try {
      thread_ = ThreadNames::StartNamedThread(name_, [this] { Loop(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_);
    job_ = std::move(job);
    // Set here, not by the worker, so that a Wait right after Start cannot return before the job
    // begins.
    busy_ = true;
  }
  cv_.notify_all();
  return true;
}

void SideWorker::Wait() {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [this] { return !busy_; });
}

void SideWorker::Loop() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || job_; });
    if (!job_) return;  // stopping with nothing left to run
    std::function<void()> job = std::move(job_);
    // A moved-from function may still test as set, which would wake the loop again.
    job_ = nullptr;
    lock.unlock();
    job();
    lock.lock();
    busy_ = false;
    cv_.notify_all();
  }
}
