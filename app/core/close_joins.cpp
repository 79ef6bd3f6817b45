/*
 * Waits for worker threads at the close and logs the waits that were slow. A plain join goes
 * straight to the thread; a reader is handed to a helper thread that joins it and signals a
 * future, so the caller can give up at a deadline. Both paths time the wait and log it through the
 * same formatter.
 */
#include "app/core/close_joins.h"

#include <cstdio>
#include <exception>
#include <future>
#include <memory>

#include "app/core/log.h"

namespace CloseFast {

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

}  // namespace

std::optional<std::string> SlowJoinLogLine(const std::string& what, double ms) {
  // The negated test also gives none for NaN. Exactly 2000.0 gives none, 2000.6 is printed as
  // "2001".
  if (!(ms > 2000.0)) return std::nullopt;
  char number[32];
  std::snprintf(number, sizeof number, "%.0f", ms);
  return "[Close] slow: " + what + " took " + number + " ms";
}

void JoinForClose(std::thread& thread, const std::string& what) {
  if (!thread.joinable()) return;
  const auto t0 = Clock::now();
  thread.join();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (auto line = SlowJoinLogLine(what, ms)) LogMsg(*line);
}

bool JoinReaderForClose(std::thread& thread, const std::string& what, Clock::time_point deadline) {
  if (!thread.joinable()) return true;
  const auto t0 = Clock::now();
  // Shared, because a joiner left behind sets the promise after this call has returned.
  auto joined = std::make_shared<std::promise<void>>();
  std::future<void> done = joined->get_future();
  std::thread joiner;
  try {
    joiner = std::thread([t = std::move(thread), joined]() mutable {
      t.join();
      joined->set_value();
    });
  } catch (const std::exception& e) {
    LogMsg(std::string("[Close] ") + what + " is left running: no thread to wait for it (" + e.what() + ")");
    return false;
  }
  // With a deadline already past this only polls.
  if (done.wait_until(deadline) != std::future_status::ready) {
    joiner.detach();
    LogMsg("[Close] " + what + " still reads after " + std::to_string(MsSince(t0)) +
           " ms: the player ends without it");
    return false;
  }
  // Only the joiner's last steps remain; left unjoined, its destructor would call std::terminate.
  joiner.join();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (auto line = SlowJoinLogLine(what, ms)) LogMsg(*line);
  return true;
}

bool JoinReaderForClose(std::thread& thread, const std::string& what) {
  // Set by the first call: a reader joined 4 s later has 1 s left.
  static const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  return JoinReaderForClose(thread, what, deadline);
}

}  // namespace CloseFast
