// RAM cache under playback: the cache is full, and before every arrival the
// playhead moves on one frame, as it does each turn of the main loop; every
// arrival then evicts one frame. Insert-with-move (the context update and the
// put) and lookup are timed one by one at 1,000, 10,000 and 100,000 cached
// frames; the cost should stay flat as the frame count grows. Beside lookup,
// the floor: the same random reads of the same frames from a plain array
// (copying the shared frame and reading a field), which grows with the frame
// count by itself once the frames no longer fit the processor's caches.
// Arguments: frame counts to run (default 1000 10000 100000).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/paired_figures.h"
#include "media/ram_cache.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
  double median = 0, mean = 0, p99 = 0;
};

Stats Summarise(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = v[v.size() / 2];
  s.mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
  s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
  return s;
}

const std::string kClip = "/projects/vestrel/shots/sq010/sh0040/plates/sh0040_plate_v003.####.exr";

SharedFrame Frame(int f, std::uint64_t bytes) {
  SharedFrame fr = MakeFrame();
  fr->id = FrameID(kClip, f);
  fr->byte_count = bytes;
  fr->state = 2;
  fr->pixels = std::make_shared<PixelBuffer>(16);  // the bytes are accounted, not allocated
  return fr;
}

struct Result {
  int frames = 0;
  Stats insert, lookup, floor;
  std::uint64_t evictions = 0;
};

Result Run(int frames) {
  constexpr std::uint64_t kBytes = 1 << 20;
  constexpr int kTimed = 20000;
  RAMCache cache(std::uint64_t(frames) * kBytes, nullptr);
  // Looping playback of a clip four times longer than the cache holds: the
  // cache keeps the frames from `keep_behind` behind the playhead to as far
  // ahead as it has room for, and the decoders deliver the next frame ahead.
  constexpr int kKeepBehind = 24;
  RAMCache::PlaybackContext ctx;
  ctx.current_clip = kClip;
  ctx.frame_count = frames * 4;
  ctx.play_order.playing = true;
  ctx.play_order.end_mode = 1;
  ctx.play_order.keep_behind = kKeepBehind;
  ctx.loop_wrap = true;
  ctx.playhead = kKeepBehind;
  cache.set_playback_context(ctx);
  for (int f = 0; f < frames; ++f) {
    SharedFrame fr = Frame(f, kBytes);
    cache.put(fr->id, fr);
  }
  std::vector<double> insert, lookup;
  insert.reserve(kTimed);
  lookup.reserve(kTimed);
  std::mt19937 rng(7);
  std::uint64_t missing = 0;
  const std::uint64_t evictions_before = cache.evictions();
  for (int n = 0; n < kTimed; ++n) {
    const int playhead = (kKeepBehind + n + 1) % ctx.frame_count;
    const int arriving = (playhead + frames - 1 - kKeepBehind) % ctx.frame_count;
    SharedFrame fr = Frame(arriving, kBytes);
    ctx.playhead = playhead;
    const auto t0 = Clock::now();
    cache.set_playback_context(ctx);
    cache.put(fr->id, fr);
    const auto t1 = Clock::now();
    insert.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    // A frame the cache holds: between the playhead and the newest arrival.
    const FrameID k(kClip, (playhead + int(rng() % unsigned(frames - kKeepBehind))) % ctx.frame_count);
    const auto t2 = Clock::now();
    SharedFrame got = cache.get(k);
    const auto t3 = Clock::now();
    lookup.push_back(std::chrono::duration<double, std::nano>(t3 - t2).count());
    if (!got) ++missing;
  }
  // The floor over the frames now cached, in the same random order.
  const int last_playhead = (kKeepBehind + kTimed) % ctx.frame_count;
  std::vector<SharedFrame> held(std::size_t(ctx.frame_count));
  for (int i = 0; i < frames - kKeepBehind; ++i) {
    const int f = (last_playhead + i) % ctx.frame_count;
    held[std::size_t(f)] = cache.get(FrameID(kClip, f));
  }
  std::vector<double> floor;
  floor.reserve(kTimed);
  std::mt19937 rng2(7);
  std::uint64_t floor_missing = 0;
  for (int n = 0; n < kTimed; ++n) {
    const int f = (last_playhead + int(rng2() % unsigned(frames - kKeepBehind))) % ctx.frame_count;
    const auto t0 = Clock::now();
    SharedFrame got = held[std::size_t(f)];
    const bool placeholder = got && got->placeholder;
    const auto t1 = Clock::now();
    floor.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    if (!got || placeholder) ++floor_missing;
  }
  if (floor_missing) std::printf("ram_cache frames=%d: %llu floor reads found no frame\n", frames,
                                 (unsigned long long)floor_missing);
  if (cache.evictions() - evictions_before != std::uint64_t(kTimed)) {
    std::printf("ram_cache frames=%d: %llu evictions for %d arrivals into a full cache (expected one each)\n", frames,
                (unsigned long long)(cache.evictions() - evictions_before), kTimed);
  }
  if (missing) std::printf("ram_cache frames=%d: %llu lookups missed a frame that should be cached\n", frames,
                           (unsigned long long)missing);
  Result r;
  r.frames = frames;
  r.insert = Summarise(std::move(insert));
  r.lookup = Summarise(std::move(lookup));
  r.floor = Summarise(std::move(floor));
  r.evictions = cache.evictions();
  return r;
}

void Print(const char* what, int frames, const Stats& s) {
  std::printf("ram_cache %-17s frames=%6d  median %7.0f ns  mean %7.0f ns  p99 %8.0f ns, load %.1f, goal < 1 us median: %s\n",
              what, frames, s.median, s.mean, s.p99, benchpairs::LoadAverage(), s.median < 1000.0 ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  std::vector<Result> results;
  for (int n : sizes) {
    if (n < 100) {
      std::fprintf(stderr, "bench_ram_cache: frame counts must be at least 100 (got %d)\n", n);
      return 2;
    }
    results.push_back(Run(n));
    Print("insert-with-move", results.back().frames, results.back().insert);
    Print("lookup", results.back().frames, results.back().lookup);
    const Result& r = results.back();
    std::printf("ram_cache %-17s frames=%6d  median %7.0f ns  mean %7.0f ns  p99 %8.0f ns, load %.1f  (peer of lookup: plain array read of the same frames; lookup/floor median x%.2f)\n",
                "lookup floor", r.frames, r.floor.median, r.floor.mean, r.floor.p99, benchpairs::LoadAverage(),
                r.floor.median > 0 ? r.lookup.median / r.floor.median : 0.0);
  }
  if (results.size() > 1) {
    const Result& a = results.front();
    const Result& b = results.back();
    // Flat: within a quarter of the first size's figure; a lookup's own
    // growth is judged beyond the floor's (the processor's caches).
    const double insert_growth = b.insert.median / a.insert.median;
    const double lookup_growth = b.lookup.median / a.lookup.median;
    const double floor_growth = a.floor.median > 0 && b.floor.median > 0 ? b.floor.median / a.floor.median : 1.0;
    std::printf("ram_cache growth from %d to %d frames: insert-with-move median x%.2f, load %.1f, goal about x1 (at most x1.25): %s\n",
                a.frames, b.frames, insert_growth, benchpairs::LoadAverage(), insert_growth <= 1.25 ? "met" : "missed");
    std::printf("ram_cache growth from %d to %d frames: lookup median x%.2f, the floor's x%.2f, beyond the floor x%.2f, load %.1f, "
                "goal about x1 beyond the floor (at most x1.25): %s\n",
                a.frames, b.frames, lookup_growth, floor_growth, lookup_growth / floor_growth, benchpairs::LoadAverage(),
                lookup_growth / floor_growth <= 1.25 ? "met" : "missed");
  }
  return 0;
}
