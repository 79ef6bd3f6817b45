// RAM cache insert, lookup and eviction at 1,000 and 10,000 frames: the
// median cost per operation should not grow with the number of frames.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "media/ram_cache.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

SharedFrame Frame(int f, std::uint64_t bytes) {
  SharedFrame fr = MakeFrame();
  fr->id = FrameID("/bench/clip.exr", f);
  fr->byte_count = bytes;
  fr->state = 2;
  fr->pixels = std::make_shared<PixelBuffer>(16);  // the bytes are accounted, not allocated
  return fr;
}

void Run(int frames) {
  constexpr std::uint64_t kBytes = 1 << 20;
  RAMCache cache(std::uint64_t(frames) * kBytes, nullptr);
  RAMCache::PlaybackContext ctx;
  ctx.current_clip = "/bench/clip.exr";
  ctx.frame_count = frames * 4;
  cache.set_playback_context(ctx);
  std::vector<double> insert, lookup, evict;
  for (int f = 0; f < frames; ++f) {
    SharedFrame fr = Frame(f, kBytes);
    const auto t0 = Clock::now();
    cache.put(fr->id, fr);
    insert.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const FrameID k("/bench/clip.exr", int(rng() % unsigned(frames)));
    const auto t0 = Clock::now();
    SharedFrame got = cache.get(k);
    lookup.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    if (!got) std::printf("missing frame\n");
  }
  // Full cache: every further frame evicts one. The UI thread files the
  // frames of one turn under one playback context; the playhead moves on
  // between turns (32 frames a turn here), which rebuilds the eviction batch.
  std::vector<double> first_after_move;
  for (int f = frames, n = 0; n < 8000; ++f, ++n) {
    const bool moved = n % 32 == 0;
    if (moved) {
      ctx.playhead = f - frames / 2;
      cache.set_playback_context(ctx);
    }
    SharedFrame fr = Frame(f, kBytes);
    const auto t0 = Clock::now();
    cache.put(fr->id, fr);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    (moved ? first_after_move : evict).push_back(ns);
  }
  std::printf("ram_cache frames=%6d  insert %6.0f ns  lookup %5.0f ns  insert+evict %6.0f ns  "
              "first insert after a playhead move %9.0f ns  (median per op, %llu evictions)\n",
              frames, Median(insert), Median(lookup), Median(evict), Median(first_after_move),
              (unsigned long long)cache.evictions());
}

}  // namespace

int main() {
  Run(1000);
  Run(10000);
  return 0;
}
