/*
 * Names threads, reruns worker bodies that run out of memory, and offers a stop-aware sleep and a
 * running clock. RunWorkerGuarded relieves memory, waits through SleepUnlessStopping and starts
 * the body again from its beginning, until it finishes or g_application_running turns false.
 */
#include "app/core/thread_names.h"

#include <cerrno>
#include <chrono>
#include <new>
#include <pthread.h>
#include <time.h>

#include "app/core/app_state.h"
#include "app/core/loop_turns.h"
#include "app/core/memory_relief.h"

namespace ThreadNames {

std::string ThreadNameFor(const std::string& base, int index) {
  std::string suffix = index >= 0 ? "-" + std::to_string(index) : std::string();
  if (suffix.size() > 14) return suffix.substr(suffix.size() - 15);
  // Linux allows 15 characters, so the base is cut and the number kept: "thumbnail-worker" with
  // index 12 becomes "thumbnail-wo-12".
  const size_t keep = 15 - suffix.size();
  return (base.size() > keep ? base.substr(0, keep) : base) + suffix;
}

void SetCurrentThreadName(const std::string& base) {
  const std::string name = ThreadNameFor(base, -1);
  pthread_setname_np(pthread_self(), name.c_str());  // a failure leaves the thread unnamed
}

void NameThisThreadOnce(const char* base) {
  thread_local bool named = false;
  if (named) return;
  named = true;
  SetCurrentThreadName(base ? base : "");
}

}  // namespace ThreadNames

bool RunWorkerGuarded(const char* name, const std::function<void()>& body) {
  thread_local bool inside = false;
  // A nested call on the same thread returns false without running its body.
  if (inside) return false;
  inside = true;
  // Resets the flag on every exit, including exceptions other than bad_alloc, which pass through.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{inside};
  for (;;) {
    try {
      body();
      return true;
    } catch (const std::bad_alloc&) {
      RelieveMemory(name ? name : "", -1, "", 0);
    }
    if (!g_application_running.load()) return true;
    SleepUnlessStopping(250);
    if (!g_application_running.load()) return true;
  }
}

void SleepUnlessStopping(int ms) {
  // Whole 10 ms steps as before, waited in one go rather than woken each step.
  if (ms > 0) SleepUntilStopOr((ms + 9) / 10 * 10);
}

void SetCurrentThreadLowPriority() {}

double SecondsSinceStart() {
  // The clock starts at the first call, not at program start.
  static const auto t0 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
