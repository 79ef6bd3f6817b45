/*
 * Counts running workers under a mutex and wakes waiters through a condition variable.
 */
#include "app/core/live_count.h"

#include <chrono>

namespace CloseFast {

void LiveCount::Enter() {
  std::lock_guard<std::mutex> lock(mutex);
  ++count;
}

void LiveCount::Leave() {
  std::lock_guard<std::mutex> lock(mutex);
  if (count > 0) --count;
  if (count == 0) cv.notify_all();
}

std::int32_t LiveCount::WaitForZero(int ms) {
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate absorbs spurious wakes and skips the wait when the count is already 0.
  cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return count == 0; });
  return count;
}

}  // namespace CloseFast
