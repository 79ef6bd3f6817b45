/*
 * Answers a refused allocation by passing it to the registered handler or, without one, to a
 * default that counts, logs and pauses. The count and the time of the last log line are shared
 * atomics, while the back-off run belongs to each thread, so no lock is needed.
 */
#include "app/core/memory_relief.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "app/core/app_state.h"
#include "app/core/log.h"

namespace {

std::atomic<MemoryReliefHandler> g_relief_handler{nullptr};
std::atomic<std::uint64_t> g_default_refusals{0};
// Starts far in the past so that the first refusal may log.
std::atomic<std::int64_t> g_last_line_ms{-1000000};

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string FileNameOf(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

void RelieveMemory(const std::string& context, int frame, const std::string& detail, std::uint64_t bytes) {
  // Loaded once, so the pointer tested is the pointer called even if another thread swaps the
  // handler in between.
  const MemoryReliefHandler handler = g_relief_handler.load();
  if (handler)
    handler(context, frame, detail, bytes);
  else
    MemoryRelief::DefaultRelief(context, frame, detail, bytes);
}

void SetMemoryReliefHandler(MemoryReliefHandler handler) { g_relief_handler.store(handler); }

namespace MemoryRelief {

std::uint64_t DefaultRefusals() { return g_default_refusals.load(); }

namespace detail {

// Refusals less than 10 s apart earn 0, 250, 500, 1000 and then 2000 ms: the fourth has count 4,
// so the loop doubles 250 twice.
int NextPauseMs(Streak& streak, std::int64_t now_ms) {
  if (streak.count == 0 || now_ms - streak.last_ms >= 10000) streak.count = 0;
  streak.last_ms = now_ms;
  if (streak.count < 1000) streak.count += 1;
  if (streak.count == 1) return 0;
  int pause = 250;
  for (int k = 2; k < streak.count && pause < 2000; ++k) pause *= 2;
  return pause > 2000 ? 2000 : pause;
}

std::string ReliefLine(const std::string& context, int frame, const std::string& detail, std::uint64_t bytes,
                       int pause_ms, std::uint64_t refusals) {
  std::string line = "[Memory] " + context + ": memory refused";
  if (frame >= 0) line += " at frame " + std::to_string(frame);
  if (!detail.empty()) line += " of " + FileNameOf(detail);
  if (bytes > 0) line += " (" + std::to_string(bytes) + " bytes)";
  line += ": no cache gives memory back, ";
  line += pause_ms > 0 ? "tried again in " + std::to_string(pause_ms) + " ms" : "tried again at once";
  line += "; " + std::to_string(refusals) + " refusals so far";
  return line;
}

void ResetLinePaceForTests() { g_last_line_ms.store(-1000000); }

}  // namespace detail

void DefaultRelief(const std::string& context, int frame, const std::string& detail, std::uint64_t bytes) {
  thread_local detail::Streak streak;
  const std::uint64_t n = g_default_refusals.fetch_add(1) + 1;
  const std::int64_t now = NowMs();
  const int pause = detail::NextPauseMs(streak, now);

  // At most one line a second, however many threads are refused.
  std::int64_t last = g_last_line_ms.load();
  // When several threads see the second expire together, the exchange succeeds for one of them and
  // the others skip the line.
  if (now - last >= 1000 && g_last_line_ms.compare_exchange_strong(last, now))
    LogMsg(detail::ReliefLine(context, frame, detail, bytes, pause, n));

  // Sleeping in 10 ms steps lets a long pause notice the application stopping.
  for (int slept = 0; slept < pause && g_application_running.load(); slept += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace MemoryRelief
