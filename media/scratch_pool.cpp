/*
 * Keeps large freed buffers in two separate stores, one of byte vectors and one of raw OpenEXR
 * blocks, and hands them out again to requests of similar size. Both pick the smallest idle buffer
 * that fits, append returned ones at the back and drop from the front once the idle bytes exceed a
 * cap. Each store has its own mutex, which guards its list, byte total and counters.
 */
#include "media/scratch_pool.h"

#include <OpenEXR/openexr.h>

#include <cstdlib>
#include <cstring>
#include <new>

std::vector<std::uint8_t> ScratchVectorPool::Take(std::size_t n) {
  if (n < kSmallest) return std::vector<std::uint8_t>(n, 0);
  std::vector<std::uint8_t> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto best = idle_.end();
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
      const std::size_t c = it->capacity();
      // The size test comes first so that the unsigned subtraction cannot wrap. For n = 1000000,
      // capacities from 1000000 to 1500000 are accepted.
      if (c < n || c - n > n / 2) continue;
      if (best == idle_.end() || c < best->capacity()) best = it;
    }
    if (best != idle_.end()) {
      out = std::move(*best);
      idle_.erase(best);
      idle_bytes_ -= std::min<std::uint64_t>(idle_bytes_, out.capacity());
      ++reused_;
    } else {
      ++allocated_;
    }
  }
  // A recycled vector already has the capacity, so this does not reallocate; bytes past its former
  // size are zeroed and earlier ones keep their old contents. On a miss the allocation happens
  // here, outside the lock.
  out.resize(n);
  return out;
}

void ScratchVectorPool::Give(std::vector<std::uint8_t>&& buffer) {
  std::vector<std::uint8_t> b = std::move(buffer);
  const std::size_t c = b.capacity();
  if (c < kSmallest || c > max_idle_bytes_) return;
  // Declared before the lock, so it is destroyed after the unlock and the evicted memory is
  // released without blocking other threads.
  std::deque<std::vector<std::uint8_t>> drop;
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(std::move(b));
  idle_bytes_ += c;
  while (idle_bytes_ > max_idle_bytes_ && !idle_.empty()) {
    idle_bytes_ -= std::min<std::uint64_t>(idle_bytes_, idle_.front().capacity());
    drop.push_back(std::move(idle_.front()));
    idle_.pop_front();
  }
}

void ScratchVectorPool::Clear() {
  std::deque<std::vector<std::uint8_t>> drop;
  std::lock_guard<std::mutex> lock(mutex_);
  drop.swap(idle_);
  idle_bytes_ = 0;
}

std::uint64_t ScratchVectorPool::idle_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_bytes_;
}
std::uint64_t ScratchVectorPool::reused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reused_;
}
std::uint64_t ScratchVectorPool::allocated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return allocated_;
}
std::size_t ScratchVectorPool::idle_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_.size();
}

ScratchVectorPool& DecodeScratchPool() {
  static ScratchVectorPool* pool = new ScratchVectorPool(0x20000000);  // never destroyed: workers may outlive main
  return *pool;
}

// --- OpenEXR blocks --------------------------------------------------------

namespace {
// The size takes 8 of these bytes; the full 16 keep a 16-byte aligned malloc result aligned after
// the offset.
constexpr std::size_t kExrHeader = 16;
std::uint64_t BlockSize(void* header) {
  std::uint64_t n;
  std::memcpy(&n, header, sizeof n);
  return n;
}
}  // namespace

ExrBlockCacheState& ExrBlockCache() {
  static ExrBlockCacheState* cache = new ExrBlockCacheState();
  return *cache;
}

void* ExrAllocate(std::size_t n) {
  if (n >= ScratchVectorPool::kSmallest) {
    ExrBlockCacheState& c = ExrBlockCache();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto best = c.idle.end();
    std::uint64_t best_size = 0;
    for (auto it = c.idle.begin(); it != c.idle.end(); ++it) {
      const std::uint64_t u = BlockSize(*it);
      if (u < n || u - n > n / 2) continue;
      if (best == c.idle.end() || u < best_size) {
        best = it;
        best_size = u;
      }
    }
    if (best != c.idle.end()) {
      void* h = *best;
      c.idle.erase(best);
      c.idle_bytes -= std::min(c.idle_bytes, best_size);
      ++c.reused;
      // The header still holds the block's original size, not n, so a later ExrFree counts the
      // real capacity.
      return static_cast<char*>(h) + kExrHeader;
    }
    ++c.allocated;
  }
  void* h = std::malloc(n + kExrHeader);
  if (!h) return nullptr;
  const std::uint64_t u = n;
  std::memcpy(h, &u, sizeof u);
  return static_cast<char*>(h) + kExrHeader;
}

void ExrFree(void* p) {
  if (!p) return;
  // This works just for pointers from ExrAllocate: any other address has no size header in front
  // of it.
  void* h = static_cast<char*>(p) - kExrHeader;
  const std::uint64_t u = BlockSize(h);
  ExrBlockCacheState& c = ExrBlockCache();
  if (u < ScratchVectorPool::kSmallest || u > c.cap) {
    std::free(h);
    return;
  }
  std::deque<void*> drop;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.idle.push_back(h);
    c.idle_bytes += u;
    while (c.idle_bytes > c.cap && !c.idle.empty()) {
      void* old = c.idle.front();
      c.idle.pop_front();
      c.idle_bytes -= std::min(c.idle_bytes, BlockSize(old));
      drop.push_back(old);
    }
  }
  for (void* d : drop) std::free(d);
}

void InstallExrMemoryRoutines() { exr_set_default_memory_routines(&ExrAllocate, &ExrFree); }
