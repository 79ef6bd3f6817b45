// The background movie fill's record of how long a claimed frame takes to
// reach the RAM cache; shared by every frame of one fill (FrameData's
// aux_object) and filled by the UI thread as it files those frames.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "media/frame_data.h"

namespace IntraPlayback {

struct ClaimToRamLatency {
  std::array<std::atomic<std::int32_t>, 16> samples{};
  std::atomic<std::uint32_t> count{0};

  // Keeps the last 16 samples, each limited to 0 .. 60,000 ms.
  void Add(std::int64_t ms) {
    const std::int32_t v = std::int32_t(std::clamp<std::int64_t>(ms, 0, 60000));
    const std::uint32_t old = count.fetch_add(1);
    samples[old % 16].store(v);
  }
  // The 90th percentile of the kept samples; -1 without samples.
  std::int32_t P90() const {
    const std::uint32_t c = count.load();
    if (c == 0) return -1;
    const std::size_t n = std::min<std::size_t>(c, 16);
    std::array<std::int32_t, 16> s{};
    for (std::size_t i = 0; i < n; ++i) s[i] = samples[i].load();
    std::sort(s.begin(), s.begin() + long(n));
    return s[(9 * (n + 1)) / 10 - 1];
  }
};

// After the UI thread filed `frame`: one sample when it carries a record.
inline void RecordClaimToRam(const FrameData& frame, std::int64_t now_ms) {
  if (frame.aux_object) frame.aux_object->Add(now_ms - frame.aux_word);
}

// The clock of claim times (a frame's aux_word): monotonic milliseconds.
inline std::int64_t ClaimClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The same, timed now: what the UI thread calls right after RAMCache::put.
inline void RecordClaimToRamNow(const FrameData& frame) {
  if (frame.aux_object) RecordClaimToRam(frame, ClaimClockMs());
}

}  // namespace IntraPlayback
