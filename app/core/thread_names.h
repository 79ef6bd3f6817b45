// Named worker threads and the small routines long-running workers share.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace ThreadNames {

// The OS keeps 15 bytes of a thread name: keep the "-index" suffix whole and cut
// the base. An index below 0 means no number.
std::string ThreadNameFor(const std::string& base, int index);

// Names the calling thread (ThreadNameFor(base, -1)).
void SetCurrentThreadName(const std::string& base);

// Names the calling thread the first time it is called on it, then never again.
void NameThisThreadOnce(const char* base);

// Starts a joinable thread that first names itself, then runs f(args...).
template <class F, class... Args>
std::thread StartNamedThread(std::string name, F&& f, Args&&... args) {
  return std::thread(
      [name = std::move(name)](std::decay_t<F> fn, std::decay_t<Args>... a) mutable {
        SetCurrentThreadName(name);
        std::invoke(std::move(fn), std::move(a)...);
      },
      std::forward<F>(f), std::forward<Args>(args)...);
}

}  // namespace ThreadNames

// Runs `body`, starting it again after an out-of-memory failure (relief,
// 250 ms back-off) while the application runs. False without running `body`
// when called from inside a guarded body on the same thread.
bool RunWorkerGuarded(const char* name, const std::function<void()>& body);

// Sleeps ms rounded up to 10 ms steps; returns soon after the application
// stops (at once when the stop is announced, WakeSleepersToStop).
void SleepUnlessStopping(int ms);

// Background workers call this at their start; on Linux it changes nothing.
void SetCurrentThreadLowPriority();

// Seconds on the steady clock since the first call in the process.
double SecondsSinceStart();
