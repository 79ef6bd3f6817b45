/*
 * Lets worker threads wait on one condition variable until a turn counter moves, the application
 * stops or their time runs out.
 */
#include "app/core/loop_turns.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <mutex>

#include "app/core/app_state.h"

namespace {

std::atomic<std::uint64_t> g_turns{0};
std::mutex g_turn_mutex;
std::condition_variable g_turn_cv;

}  // namespace

void NoteLoopTurn() {
  {
    // Counting under the mutex means a napper cannot test the counter, miss this change and then
    // sleep through the notification.
    std::lock_guard<std::mutex> lock(g_turn_mutex);
    g_turns.fetch_add(1);
  }
  g_turn_cv.notify_all();
}

std::uint64_t LoopTurnNow() { return g_turns.load(); }

void NapUntilTurnAfter(std::uint64_t seen, int max_ms) {
  if (max_ms <= 0) return;
  std::unique_lock<std::mutex> lock(g_turn_mutex);
  g_turn_cv.wait_for(lock, std::chrono::milliseconds(max_ms),
                     [seen] { return g_turns.load() != seen || !g_application_running.load(); });
}

void SleepUntilStopOr(int ms) {
  if (ms <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock<std::mutex> lock(g_turn_mutex);
  while (g_application_running.load()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(100));
    g_turn_cv.wait_for(lock, slice, [] { return !g_application_running.load(); });
  }
}

// The empty lock waits out a sleeper that has tested the running flag but is not yet waiting, so
// the notification reaches it.
void WakeSleepersToStop() {
  { std::lock_guard<std::mutex> lock(g_turn_mutex); }
  g_turn_cv.notify_all();
}
