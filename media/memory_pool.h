// Pixel buffers shared between decoders and the caches: the pool keeps
// buffers the RAM cache let go of for the next decode, and the reaper frees
// large batches off the UI thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "media/frame_data.h"

class MemoryPool {
 public:
  static constexpr std::uint64_t kMiB = 1024ull * 1024ull;
  static constexpr std::uint64_t kDefaultIdleCap = 128 * kMiB;

  MemoryPool() = default;
  explicit MemoryPool(std::uint64_t idle_cap) : idle_cap_bytes_(idle_cap) {}
  MemoryPool(const MemoryPool&) = delete;
  MemoryPool& operator=(const MemoryPool&) = delete;

  // The best-fitting idle buffer for n bytes (capacity n .. n + n/2), grown to
  // n bytes when shorter; none when no idle buffer fits.
  SharedPixels try_acquire(std::uint64_t n);
  // try_acquire, else a new buffer of n zero bytes. Throws std::bad_alloc
  // when the allocation is refused (or a test refusal is due on this thread).
  SharedPixels acquire(std::uint64_t n);
  // Wraps a freshly decoded picture without copying it. With the pool
  // allowed and a fitting idle buffer, the caller's vector receives that
  // buffer's storage for its next decode; otherwise it is left empty.
  SharedPixels take_picture(PixelBuffer& picture, bool allow_pool);
  // Gives a buffer back (the caller's pointer is emptied). Kept for reuse
  // only when the caller held the last reference. Every holder that shares a
  // buffer with another thread lets go of it here, not by dropping its
  // pointer: the decision and the drop happen under the pool's mutex.
  void release(SharedPixels& buffer);
  // Moves every idle buffer to the end of `out` (oldest first).
  void take_idle(std::vector<SharedPixels>& out);
  void clear();

  // The idle cap for a cache ceiling: C / 16 clamped to 128 MiB .. 1 GiB.
  static std::uint64_t IdleCapForCeiling(std::uint64_t ceiling);
  // Sets the cap and trims the oldest idle buffers until within it.
  void set_idle_cap(std::uint64_t cap);

  std::uint64_t idle_bytes() const;
  std::uint64_t idle_cap_bytes() const;
  std::size_t idle_count() const;

  // For the decode workers that append to the idle list directly: the same
  // rule as release, under the pool's mutex.
  template <class F>
  void with_lock(F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    f();
  }

 private:
  SharedPixels try_acquire_locked(std::uint64_t n);
  void trim_locked();

  mutable std::mutex mutex_;
  std::deque<SharedPixels> idle_;
  std::uint64_t idle_cap_bytes_ = kDefaultIdleCap;
  std::uint64_t idle_bytes_ = 0;
};

// Frees batches of buffers on its own thread ("vp-cache-give-back"), started
// with the first batch. The destructor drains what is queued, then joins.
class BufferReaper {
 public:
  struct Job {
    std::vector<SharedPixels> buffers;
    std::atomic<std::uint64_t>* done_counter = nullptr;
    std::vector<std::uint64_t> sizes;
  };

  BufferReaper() = default;
  ~BufferReaper();
  BufferReaper(const BufferReaper&) = delete;
  BufferReaper& operator=(const BufferReaper&) = delete;

  void give(std::vector<SharedPixels>&& buffers, std::atomic<std::uint64_t>* done_counter = nullptr);

  // Bytes queued and not yet freed.
  std::uint64_t pending_bytes() const { return pending_bytes_.load(); }
  bool thread_started() const;

  // The give-back thread's body.
  void loop();

 private:
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::atomic<std::uint64_t> pending_bytes_{0};
  std::thread thread_;
};
