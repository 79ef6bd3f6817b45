/*
 * Decides for each frame index whether the two sides look the same, on one worker thread. Watch
 * sets the pair and starts the thread; Run fetches both frames, reduces them with BandSignatureOf,
 * compares them and stores 0 for undecided, 1 for same or 2 for different. A new pair or changed
 * runs raise generation_, which RunsIfNew lets a reader poll. mut_ guards the pair, states and
 * runs and is released around the fetch, log and notify callbacks, so Run checks generation_ again
 * after relocking before it writes a result.
 */
#include "compare/ab_diff_band.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/core/half_float.h"
#include "app/core/thread_names.h"

namespace AbDifference {

namespace {

int BytesPerSample(int type) {
  switch (type) {
    case kU8: return 1;
    case kHalf:
    case kU16: return 2;
    case kFloat: return 4;
    default: return 0;
  }
}

// Copies through memcpy since samples need not be aligned. Unlisted types are read as float, so
// BytesPerSample must have accepted the type first.
float SampleAt(const std::uint8_t* p, int type) {
  switch (type) {
    case kU8: return float(*p) / 255.0f;
    case kHalf: {
      std::uint16_t h;
      std::memcpy(&h, p, 2);
      return HalfToFloat(h);
    }
    case kU16: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return float(v) / 65535.0f;
    }
    default: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
  }
}

}  // namespace

BandSignature BandSignatureOf(const ImageView& v) {
  BandSignature s;
  const int bps = BytesPerSample(v.sample_type);
  if (bps == 0) {
    s.why_invalid = "sample type " + std::to_string(v.sample_type) + " is not one the band reads";
    return s;
  }
  if (!v.data || v.width <= 0 || v.height <= 0) {
    s.why_invalid = "the frame has no pixels";
    return s;
  }
  if (v.channels != 3 && v.channels != 4) {
    s.why_invalid = std::to_string(v.channels) + " channels (3 or 4 are read)";
    return s;
  }
  const std::size_t need = std::size_t(v.width) * std::size_t(v.height) * std::size_t(v.channels) * std::size_t(bps);
  if (v.bytes < need) {
    s.why_invalid = "the frame holds fewer bytes than its size needs";
    return s;
  }
  s.valid = true;
  s.luma.resize(std::size_t(kSide) * kSide);
  const std::size_t pixel = std::size_t(v.channels) * std::size_t(bps);
  for (int r = 0; r < kSide; ++r) {
    // Takes the middle of each of 256 bands: for height 1080 the rows run from 2 to 1077, never
    // past the end. Smaller frames repeat rows.
    const std::size_t y = (std::size_t(2 * r + 1) * std::size_t(v.height)) / 512;
    for (int c = 0; c < kSide; ++c) {
      const std::size_t x = (std::size_t(v.width) * std::size_t(2 * c + 1)) / 512;
      const std::uint8_t* p = v.data + (y * std::size_t(v.width) + x) * pixel;
      const float R = SampleAt(p, v.sample_type), G = SampleAt(p + bps, v.sample_type),
                  B = SampleAt(p + 2 * bps, v.sample_type);
      const float l = 0.2126f * R + 0.7152f * G + 0.0722f * B;
      std::uint8_t out = 0;
      // NaN, infinity and negatives become 0, and finite values from 1 up become 255, so two
      // highlights above 1 compare as equal.
      if (std::isfinite(l) && l > 0.0f) out = l < 1.0f ? std::uint8_t(l * 255.0f + 0.5f) : 255;
      s.luma[std::size_t(r) * kSide + std::size_t(c)] = out;
    }
  }
  return s;
}

BandDistance BandDistanceOf(const BandSignature& a, const BandSignature& b) {
  BandDistance d;
  const std::size_t n = std::size_t(kSide) * kSide;
  // An unreadable input gives a zero distance, which FrameDiffers takes as same; Run therefore
  // checks validity before calling.
  if (!a.valid || !b.valid || a.luma.size() != n || b.luma.size() != n) return d;
  int sums[32][32] = {};
  std::vector<std::uint8_t> marked(n, 0);
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      const std::size_t i = std::size_t(r) * kSide + std::size_t(c);
      const int diff = int(a.luma[i]) - int(b.luma[i]);
      // Signed differences are summed, so fine noise cancels within a block while an even shift
      // adds up.
      sums[r / 8][c / 8] += diff;
      if (std::abs(diff) > 25) {
        marked[i] = 1;
        // The left, upper and upper-left samples were visited earlier, so each square is tested
        // once, at its lower right.
        if (r >= 1 && c >= 1 && marked[i - 1] && marked[i - kSide] && marked[i - kSide - 1]) d.block_flag = true;
      }
    }
  float total = 0;
  for (auto& row : sums)
    for (int s : row) {
      const float v = float(std::abs(s)) / 16320.0f;
      total += v;
      d.max = std::max(d.max, v);
    }
  d.mean = total * 0.0009765625f;
  return d;
}

// An even shift of one level gives a mean of 64/16320, about 0.004, and counts as same; two levels
// give 0.008 and differ.
bool FrameDiffers(const BandDistance& d) { return d.mean > 0.005f || d.max > 0.02f || d.block_flag; }

// An undecided frame also ends a run: states 2, 2, 0, 2 give (0, 1) and (3, 3).
Runs RunsOfStates(const std::vector<std::uint8_t>& states) {
  Runs runs;
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (states[i] != 2) continue;
    if (!runs.empty() && runs.back().second == std::int32_t(i) - 1)
      runs.back().second = std::int32_t(i);
    else
      runs.push_back({std::int32_t(i), std::int32_t(i)});
  }
  return runs;
}

}  // namespace AbDifference

using namespace AbDifference;

namespace {

// The worker gives up after 30 passes in a row that decide nothing; with 2 second waits between
// them that is about a minute.
constexpr int kMaxIdlePasses = 29;

bool Complete(const AbBandPair& p) {
  return !p.key_a.empty() && !p.key_b.empty() && p.count_a > 0 && p.count_b > 0;
}

// The last signature of one side. A locked track asks for the same frame at every index, so once
// read it is reused while the input generation holds.
struct CachedSignature {
  bool valid = false;
  std::uint64_t input_generation = 0;
  std::int32_t frame = -1;
  BandSignature sig;
};

}  // namespace

AbDifferenceBand::AbDifferenceBand(Fetch fetch, std::function<void()> notify,
                                   std::function<void(const std::string&)> log)
    : fetch_(std::move(fetch)), notify_(std::move(notify)), log_(std::move(log)) {}

AbDifferenceBand::~AbDifferenceBand() { Stop(); }

void AbDifferenceBand::Stop() {
  {
    std::lock_guard<std::mutex> lock(mut_);
    // Set under the lock so the worker cannot miss it between testing its wait condition and
    // sleeping. It is never cleared, so Watch starts no worker afterwards.
    stop_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void AbDifferenceBand::Watch(const AbBandPair& pair) {
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(mut_);
    if (!(pair == pair_)) {
      pair_ = pair;
      states_.clear();
      states_ready_ = false;
      runs_.clear();
      idle_passes_ = 0;
      // generation_ tells readers the runs were emptied; input_generation_ makes the cached
      // signatures stale.
      ++generation_;
      ++input_generation_;
    }
    start = Complete(pair_) && !worker_.joinable() && !stop_;
  }
  if (start) worker_ = ThreadNames::StartNamedThread("vp-ab-diff", [this] { Run(); });
  cv_.notify_all();
}

void AbDifferenceBand::SetPaused(bool paused) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mut_);
    if (paused_ && !paused) {
      idle_passes_ = 0;
      wake = true;
    }
    paused_ = paused;
  }
  if (wake) cv_.notify_all();
}

bool AbDifferenceBand::Paused() const {
  std::lock_guard<std::mutex> lock(mut_);
  return paused_;
}

bool AbDifferenceBand::RunsIfNew(std::uint64_t& seen, Runs& out) {
  std::lock_guard<std::mutex> lock(mut_);
  if (generation_ == seen) return false;
  seen = generation_;
  out = runs_;
  return true;
}

AbDifferenceBand::Facts AbDifferenceBand::FactsNow() const {
  std::lock_guard<std::mutex> lock(mut_);
  Facts f;
  f.generation = generation_;
  for (std::uint8_t s : states_) {
    if (s == 0) ++f.undecided;
    else ++f.decided;
    if (s == 2) ++f.different;
  }
  f.idle_passes = idle_passes_;
  f.worker = worker_.joinable();
  f.idle = idle_;
  f.paused = paused_;
  return f;
}

bool AbDifferenceBand::HasWorkLocked() const {
  if (!Complete(pair_)) return false;
  if (!states_ready_) return true;
  return std::find(states_.begin(), states_.end(), std::uint8_t(0)) != states_.end();
}

void AbDifferenceBand::Run() {
  CachedSignature cache_a, cache_b;
  std::unique_lock<std::mutex> lock(mut_);
  while (!stop_) {
    if (!HasWorkLocked() || paused_ || idle_passes_ > kMaxIdlePasses) {
      idle_ = true;
      const std::uint64_t g = generation_;
      cv_.wait(lock, [&] {
        return stop_ || (generation_ != g && Complete(pair_)) ||
               (HasWorkLocked() && !paused_ && idle_passes_ <= kMaxIdlePasses);
      });
      idle_ = false;
      continue;
    }
    idle_ = false;
    const std::uint64_t gen = generation_;
    const std::uint64_t input_gen = input_generation_;
    if (!states_ready_) {
      const std::size_t n = std::size_t(std::max(pair_.count_a, pair_.count_b));
      lock.unlock();
      std::vector<std::uint8_t> fresh(n, 0);
      lock.lock();
      // The allocation ran unlocked; if the pair changed meanwhile, its size may be wrong.
      if (generation_ != gen) continue;
      states_ = std::move(fresh);
      states_ready_ = true;
    }
    const AbBandPair p = pair_;
    bool decided_any = false, abandoned = false;
    for (std::size_t j = 0; j < states_.size() && !stop_ && !paused_ && generation_ == gen; ++j) {
      if (states_[j] != 0) continue;
      if (p.count_a <= 0 || p.count_b <= 0) break;
      // The shorter side holds its last frame: with 10 frames in A, 5 in B, no offset and no lock,
      // index 7 compares A's frame 7 with B's frame 4.
      const std::int32_t fa = std::clamp(p.lock_a ? p.locked_a : std::int32_t(j), 0, p.count_a - 1);
      const std::int32_t fb =
          std::clamp(p.lock_b ? p.locked_b : std::int32_t(j) + p.offset_b, 0, p.count_b - 1);
      lock.unlock();
      std::string invalid;
      auto take = [&](CachedSignature& c, const std::string& key, std::int32_t frame, std::int32_t layer) {
        if (c.valid && c.input_generation == input_gen && c.frame == frame) return;
        // f stays alive until the signature is built, which keeps the pixels it points to. A frame
        // with no data leaves the index undecided for a later pass.
        const AbBandFrame f = fetch_(key, frame, layer);
        if (!f.view.data) {
          c.valid = false;
          return;
        }
        c.sig = BandSignatureOf(f.view);
        c.valid = c.sig.valid;
        c.input_generation = input_gen;
        c.frame = frame;
        if (!c.sig.valid) invalid = c.sig.why_invalid;
      };
      take(cache_b, p.key_b, fb, p.layer_b);
      take(cache_a, p.key_a, fa, p.layer_a);
      std::uint8_t state = 0;
      if (cache_a.valid && cache_b.valid && cache_a.input_generation == input_gen &&
          cache_b.input_generation == input_gen && cache_a.frame == fa && cache_b.frame == fb)
        state = FrameDiffers(BandDistanceOf(cache_a.sig, cache_b.sig)) ? 2 : 1;
      lock.lock();
      if (!invalid.empty() && invalid != last_invalid_) {
        last_invalid_ = invalid;
        if (log_) {
          lock.unlock();
          log_("[A/B] difference band cannot read a frame: " + invalid + "; it stays undecided");
          lock.lock();
        }
      }
      // Watch may have emptied states_ during the unlocked stretch, so j may no longer be a valid
      // index.
      if (generation_ != gen) {
        abandoned = true;
        break;
      }
      if (state != 0) {
        states_[j] = state;
        decided_any = true;
      }
    }
    if (abandoned || stop_) continue;
    if (decided_any) {
      idle_passes_ = 0;
      Runs runs = RunsOfStates(states_);
      if (runs != runs_) {
        runs_ = std::move(runs);
        // Only generation_ moves here, so the cached signatures stay usable. The lock is dropped
        // for the callback, which can then call RunsIfNew without deadlock.
        ++generation_;
        lock.unlock();
        if (notify_) notify_();
        lock.lock();
      }
      continue;
    }
    // A pass cut short by a pause is not counted as a failed try.
    if (!paused_) ++idle_passes_;
    if (HasWorkLocked() && !paused_ && idle_passes_ <= kMaxIdlePasses) {
      const std::uint64_t g = generation_;
      cv_.wait_for(lock, std::chrono::seconds(2), [&] { return stop_ || generation_ != g; });
    }
  }
  idle_ = true;
}
