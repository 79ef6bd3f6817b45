// Recycling of the decoders' large temporary buffers and of OpenEXR's own
// large blocks: the same few sizes come and go with every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class ScratchVectorPool {
 public:
  static constexpr std::size_t kSmallest = 0x40000;  // 256 KiB: below, plain allocations

  explicit ScratchVectorPool(std::uint64_t max_idle_bytes) : max_idle_bytes_(max_idle_bytes) {}
  ScratchVectorPool(const ScratchVectorPool&) = delete;
  ScratchVectorPool& operator=(const ScratchVectorPool&) = delete;

  // A vector of n bytes: a recycled one within 1.5 x n when n is large (old
  // bytes kept), else a new one (zero-filled).
  std::vector<std::uint8_t> Take(std::size_t n);
  // Keeps a large buffer for reuse (oldest dropped beyond the cap).
  void Give(std::vector<std::uint8_t>&& buffer);
  void Clear();

  std::uint64_t idle_bytes() const;
  std::uint64_t reused() const;
  std::uint64_t allocated() const;
  std::size_t idle_count() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::vector<std::uint8_t>> idle_;
  std::uint64_t idle_bytes_ = 0;
  std::uint64_t max_idle_bytes_;
  std::uint64_t reused_ = 0;
  std::uint64_t allocated_ = 0;
};

// Owns a buffer taken from a pool and gives it back on destruction.
struct ScratchLease {
  ScratchVectorPool* pool = nullptr;
  std::vector<std::uint8_t> buffer;

  ScratchLease() = default;
  ScratchLease(ScratchVectorPool* p, std::size_t n) : pool(p), buffer(p ? p->Take(n) : std::vector<std::uint8_t>(n)) {}
  ~ScratchLease() {
    if (pool) pool->Give(std::move(buffer));
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
};

// The decoders' shared pool: 512 MiB idle at most; lives until the process ends.
ScratchVectorPool& DecodeScratchPool();

// OpenEXR's memory routines: large blocks (256 KiB .. 128 MiB) are recycled.
// Each block carries a 16-byte header holding its usable size.
struct ExrBlockCacheState {
  std::mutex mutex;
  std::deque<void*> idle;  // header addresses, oldest first
  std::uint64_t idle_bytes = 0;
  std::uint64_t cap = 0x8000000;
  std::uint64_t reused = 0;
  std::uint64_t allocated = 0;
};
ExrBlockCacheState& ExrBlockCache();
void* ExrAllocate(std::size_t n);
void ExrFree(void* p);
// Installs the two as OpenEXR's default memory routines.
void InstallExrMemoryRoutines();
