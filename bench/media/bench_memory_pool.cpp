// Pool acquire/release of 4K RGBA half buffers from 8 threads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "media/memory_pool.h"

int main() {
  constexpr std::uint64_t kBytes = 3840ull * 2160ull * 4ull * 2ull;  // 4K RGBA half
  constexpr int kThreads = 8, kRounds = 200;
  MemoryPool pool(MemoryPool::IdleCapForCeiling(16ull << 30));
  std::vector<std::vector<double>> times(kThreads);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t) {
    ts.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        SharedPixels b = pool.acquire(kBytes);
        (*b)[std::size_t(i) % kBytes] = std::uint8_t(i);
        pool.release(b);
        times[std::size_t(t)].push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      }
    });
  }
  for (auto& t : ts) t.join();
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<double> all;
  for (auto& v : times) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  std::printf("memory_pool 4K RGBA half x %d threads: median %.1f us, p99 %.1f us per acquire+release, %.0f ops/s, idle %.0f MiB\n",
              kThreads, all[all.size() / 2], all[all.size() * 99 / 100], double(all.size()) / total,
              double(pool.idle_bytes()) / 1048576.0);
  // Without the pool: a fresh zeroed buffer per frame.
  const auto t1 = std::chrono::steady_clock::now();
  for (int i = 0; i < 40; ++i) {
    auto b = std::make_shared<PixelBuffer>(kBytes, 0);
    (*b)[std::size_t(i)] = 1;
  }
  const double fresh = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t1).count() / 40;
  std::printf("memory_pool fresh allocation for comparison: %.1f us per buffer (one thread)\n", fresh);
  return 0;
}
