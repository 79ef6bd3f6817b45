// The library's process-wide worker pool and its nestable parallel loop.
#pragma once

#include <cstdint>
#include <functional>

namespace kevo {

// Runs body(i) for every i in [0, n); returns when all are done. Nestable, any thread.
void kevoParallelFor(uint64_t n, const std::function<void(uint64_t)>& body);
// The same, passing the worker slot (0 = calling thread, always < kevoParallelWorkers(n)).
void kevoParallelFor(uint64_t n, const std::function<void(uint64_t, uint64_t)>& body);
uint64_t kevoParallelWorkers(uint64_t n);
uint64_t kevoPoolThreads();

// Stops and joins the pool threads (idempotent). Later loops run on the calling thread.
// Called before the process exits so no joinable thread meets static destruction.
void kevoPoolShutdown();

namespace detail {
// Pure sizing rules, for a reported hardware concurrency h (0 = not reported).
uint64_t poolThreadsFor(unsigned h);
uint64_t participantsFor(uint64_t n, unsigned h);
}  // namespace detail

}  // namespace kevo
