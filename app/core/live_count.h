// Live workers of one kind (the background movie fills): Enter when one
// starts, Leave when it ends; the close waits a little for zero.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace CloseFast {

struct LiveCount {
  std::mutex mutex;
  std::condition_variable cv;
  std::int32_t count = 0;

  void Enter();
  // One less (never below 0); wakes every waiter when the count is 0.
  void Leave();
  // Waits up to `ms` for the count to be 0 and returns the count left.
  std::int32_t WaitForZero(int ms);
};

}  // namespace CloseFast
