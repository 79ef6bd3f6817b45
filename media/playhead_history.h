// The on-screen history of the playhead: which row and frame were showing
// when, so that work finished later (a dictated phrase) lands on the frame
// that was on screen when it began.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace Playhead {

struct HistoryEntry {
  std::int64_t steady_ns = 0;
  std::int32_t row = -1;  // -1: never written
  std::int32_t media_frame = -1;
  std::int32_t shown_frame = -1;
};

class PlayheadHistory {
 public:
  static constexpr std::size_t kCapacity = 4096;

  void Push(const HistoryEntry& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    ring_[head_] = e;
    head_ = (head_ + 1) % kCapacity;
    if (count_ < kCapacity) ++count_;
  }
  // The newest entry at or before `steady_ns`; row -1 when none.
  HistoryEntry At(std::int64_t steady_ns) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t k = 0; k < count_; ++k) {
      const HistoryEntry& e = ring_[(head_ + kCapacity - 1 - k) % kCapacity];
      if (e.steady_ns <= steady_ns) return e;
    }
    return HistoryEntry{};
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    head_ = 0;
    count_ = 0;
  }
  std::size_t count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  mutable std::mutex mutex_;
  std::array<HistoryEntry, kCapacity> ring_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace Playhead
