// A 4K RGBA half frame buffer from the pool against a fresh allocation, like
// with like: each side gets a buffer, writes every byte of it (as a decoder
// does) and gives it back. A fresh PixelBuffer is zero-filled by its
// constructor, which is what the player pays without the pool; a fresh block
// that is not zeroed is timed too, since it is the cheapest a fresh buffer
// can be. Sides run in alternating pairs; medians and spreads are printed,
// and the pool's ratio against each fresh kind is taken pair by pair.
// Arguments: none (the pairs), or "pool", "fresh" or "raw" to run only that
// side 20 times, for timing the processes against each other.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/paired_figures.h"
#include "media/memory_pool.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kBytes = 3840ull * 2160ull * 4ull * 2ull;  // 4K RGBA half

volatile std::uint8_t g_sink = 0;

// Keeps the compiler from dropping a write nobody reads (it may remove a
// new/delete pair and the memset between them).
void Keep(void* p) { asm volatile("" : : "g"(p) : "memory"); }

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double PoolRound(MemoryPool& pool, std::uint8_t v) {
  const auto t0 = Clock::now();
  SharedPixels b = pool.acquire(kBytes);
  std::memset(b->data(), v, kBytes);
  Keep(b->data());
  g_sink = (*b)[kBytes / 2];
  pool.release(b);
  return Ms(t0, Clock::now());
}

double FreshRound(std::uint8_t v) {
  const auto t0 = Clock::now();
  auto b = std::make_shared<PixelBuffer>(kBytes, 0);
  std::memset(b->data(), v, kBytes);
  Keep(b->data());
  g_sink = (*b)[kBytes / 2];
  b.reset();
  return Ms(t0, Clock::now());
}

double RawRound(std::uint8_t v) {
  const auto t0 = Clock::now();
  std::unique_ptr<std::uint8_t[]> b(new std::uint8_t[kBytes]);  // not zeroed
  std::memset(b.get(), v, kBytes);
  Keep(b.get());
  g_sink = b[kBytes / 2];
  b.reset();
  return Ms(t0, Clock::now());
}

struct Spread {
  double median, lo, hi;
};

Spread Of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  MemoryPool pool(MemoryPool::IdleCapForCeiling(16ull << 30));
  PoolRound(pool, 1);  // the pool's first buffer is a fresh one; later rounds reuse it
  if (argc > 1) {
    const std::string side = argv[1];
    if (side != "pool" && side != "fresh" && side != "raw") {
      std::fprintf(stderr, "bench_memory_pool: unknown side \"%s\" (pool, fresh or raw)\n", argv[1]);
      return 2;
    }
    for (int i = 0; i < 20; ++i) {
      if (side == "pool") PoolRound(pool, std::uint8_t(i));
      if (side == "fresh") FreshRound(std::uint8_t(i));
      if (side == "raw") RawRound(std::uint8_t(i));
    }
    return 0;
  }
  constexpr int kPairs = 15;
  std::vector<double> pool_ms, fresh_ms, raw_ms, vs_fresh, vs_raw;
  for (int i = 0; i < kPairs; ++i) {
    // Alternate which side goes first, so neither always finds the caches warm.
    double p, f, r;
    if (i % 2) {
      f = FreshRound(std::uint8_t(i));
      r = RawRound(std::uint8_t(i));
      p = PoolRound(pool, std::uint8_t(i));
    } else {
      p = PoolRound(pool, std::uint8_t(i));
      r = RawRound(std::uint8_t(i));
      f = FreshRound(std::uint8_t(i));
    }
    pool_ms.push_back(p);
    fresh_ms.push_back(f);
    raw_ms.push_back(r);
    vs_fresh.push_back(f / p);
    vs_raw.push_back(r / p);
  }
  const Spread p = Of(pool_ms), f = Of(fresh_ms), r = Of(raw_ms), rf = Of(vs_fresh), rr = Of(vs_raw);
  std::printf("memory_pool 4K RGBA half (%.1f MB), get + write every byte + give back, %d alternating rounds, one thread:\n",
              double(kBytes) / 1e6, kPairs);
  std::printf("memory_pool   pool                 median %6.2f ms  (min %6.2f, max %6.2f)\n", p.median, p.lo, p.hi);
  std::printf("memory_pool   fresh PixelBuffer    median %6.2f ms  (min %6.2f, max %6.2f)\n", f.median, f.lo, f.hi);
  std::printf("memory_pool   fresh, not zeroed    median %6.2f ms  (min %6.2f, max %6.2f)\n", r.median, r.lo, r.hi);
  std::printf("memory_pool speed-up of the pool, pair by pair: x%.2f over a fresh PixelBuffer (min x%.2f, max x%.2f), "
              "x%.2f over a fresh block not zeroed (min x%.2f, max x%.2f), load %.1f, goal above x1 over both: %s\n",
              rf.median, rf.lo, rf.hi, rr.median, rr.lo, rr.hi, benchpairs::LoadAverage(),
              rf.median > 1.0 && rr.median > 1.0 ? "met" : "missed");
  return 0;
}
