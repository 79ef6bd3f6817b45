// The progress record of one export run: the thread that runs it counts the
// frames written, and any other thread may watch it or ask it to stop.
#pragma once

#include <atomic>
#include <cstdint>

struct ExportProgress {
  std::atomic<std::int64_t> frames_done{0};
  std::atomic<std::int64_t> frames_total{0};
  std::atomic<bool> cancel{false};
  // True while a job or a batch runs.
  std::atomic<bool> running{false};
  std::atomic<std::int32_t> jobs_done{0};
  std::atomic<std::int32_t> jobs_total{0};
  // True while a batch runs: a job inside it leaves `running` to the batch.
  std::atomic<bool> in_batch{false};

  // True when a cancel was already asked (one exchange, so two callers never
  // both see themselves as the first).
  bool RequestCancel() { return cancel.exchange(true); }
  bool CancelRequested() const { return cancel.load(); }
  // Before a new run: nothing written, no cancel pending.
  void Reset() {
    frames_done.store(0);
    frames_total.store(0);
    cancel.store(false);
    running.store(false);
    jobs_done.store(0);
    jobs_total.store(0);
    in_batch.store(false);
  }
};
