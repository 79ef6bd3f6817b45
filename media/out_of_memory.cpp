/*
 * Injects refused allocations on guarded threads and lets a fill carry on after a refusal.
 * RefuseIfInjected throws the same std::bad_alloc as a failing operator new, so TryWithRelief
 * handles both on one path. The injection record is shared by all threads, while the RefusalRun
 * belongs to the caller and carries over between calls.
 */
#include "media/out_of_memory.h"

#include <cstdlib>
#include <cstring>

namespace OutOfMemory {

std::int32_t PeriodFromText(const char* value) {
  if (!value || !*value) return 0;
  char* end = nullptr;
  long v = std::strtol(value, &end, 10);
  if (end == value || v < 2 || v > std::numeric_limits<std::int32_t>::max()) return 0;
  while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
  if (*end != '\0') return 0;
  return std::int32_t(v);
}

void ReadInjectionFromEnvironment() {
  Injected.every_n.store(PeriodFromText(std::getenv("VP_TEST_REFUSE_ALLOCATIONS")));
}

bool InjectionRefuses() {
  if (!GuardedThread) return false;
  std::int64_t left = Injected.countdown.load();
  while (left > 0) {
    // A failed exchange reloads `left`, so threads racing for the last refusal cannot both take it
    // or push the count below zero.
    if (Injected.countdown.compare_exchange_weak(left, left - 1)) return true;
  }
  const std::int32_t n = Injected.every_n.load();
  if (n <= 0) return false;
  const std::uint64_t c = Injected.counter.fetch_add(1) + 1;
  return c % std::uint64_t(n) == 0;
}

void RefuseIfInjected() {
  if (InjectionRefuses()) throw std::bad_alloc();
}

Outcome TryWithRelief(RefusalRun& run, std::int64_t key, const std::function<bool()>& attempt,
                      const std::function<bool()>& memory_failed, const std::function<void()>& relieve) {
  for (;;) {
    bool refused = false;
    try {
      if (attempt()) return Outcome::done;
      refused = memory_failed && memory_failed();
    } catch (const std::bad_alloc&) {
      refused = true;
    }
    if (!refused) return Outcome::failed;
    if (relieve) relieve();
    ++run.refusals;
    if (run.frame == key) {
      ++run.streak;
      // A key's first refusal earns one retry after relief; the second skips it and clears the
      // run, so the next key starts afresh.
      if (run.streak > 1) {
        ++run.skipped;
        run.streak = 0;
        run.frame = std::numeric_limits<std::int64_t>::min();
        return Outcome::skipped;
      }
    } else {
      run.frame = key;
      run.streak = 1;
    }
  }
}

}  // namespace OutOfMemory
