// Refused allocations: test injection of refusals on decoding threads and the
// try-relieve-retry-skip protocol of the background fills.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>

namespace OutOfMemory {

// Threads that decode frames mark themselves; only they see injected refusals.
inline thread_local bool GuardedThread = false;

// Frames (units of progress) this thread produced; relief compares it over
// time to tell a thread that advances from one that is stuck.
inline thread_local std::uint64_t ThreadProgress = 0;

struct InjectionState {
  std::atomic<std::int64_t> countdown{0};  // one-shot refusals still to inject
  std::atomic<std::int32_t> every_n{0};    // refuse every N-th consulting allocation; 0 off
  std::atomic<std::uint64_t> counter{0};   // consulting allocations so far, all threads
};

// The one process-wide injection record.
inline InjectionState Injected;

// Reads VP_TEST_REFUSE_ALLOCATIONS once (decimal; 2 or more switches the
// period on, anything else leaves it off). Called at program start.
void ReadInjectionFromEnvironment();

// The period a VP_TEST_REFUSE_ALLOCATIONS value gives (0 = off).
std::int32_t PeriodFromText(const char* value);

// True when an allocation on this thread must be refused now: never on an
// unguarded thread; first while the count-down lasts (consuming one), else
// when the shared counter, raised by one, is a multiple of the period.
bool InjectionRefuses();

// Consults InjectionRefuses once and throws std::bad_alloc when it says so.
// Call it (only) just before a new allocation is made.
void RefuseIfInjected();

struct RefusalRun {
  std::int64_t frame = std::numeric_limits<std::int64_t>::min();  // last refused frame; min = none
  std::int32_t streak = 0;
  std::uint64_t refusals = 0;
  std::uint64_t skipped = 0;
};

enum class Outcome : int { done = 0, failed = 1, skipped = 2 };

// attempt: true when it produced its result (may throw std::bad_alloc).
// memory_failed: after a false attempt, true when memory was refused.
// relieve: asks for memory and waits.
Outcome TryWithRelief(RefusalRun& run, std::int64_t key, const std::function<bool()>& attempt,
                      const std::function<bool()>& memory_failed, const std::function<void()>& relieve);

}  // namespace OutOfMemory
