/*
 * Recycles pixel buffers between decodes and frees large batches on a separate thread. A buffer
 * enters the pool through release when its last holder lets go, waits in a queue ordered oldest
 * first, and leaves through an acquire, a trim to the cap or a bulk take. One mutex guards the
 * queue and its byte count, and large frees are kept outside it where possible. BufferReaper takes
 * whole batches through give, and its loop drops the buffers one by one and then raises the
 * batch's done counter.
 */
#include "media/memory_pool.h"

#include <algorithm>
#include <utility>

#include "app/core/thread_names.h"
#include "media/out_of_memory.h"

namespace {

// Stops at zero instead of wrapping: a wrapped byte count would look enormous and make trim_locked
// throw away the whole idle list.
void SubtractFloor(std::uint64_t& total, std::uint64_t v) { total = v > total ? 0 : total - v; }

}  // namespace

std::uint64_t MemoryPool::IdleCapForCeiling(std::uint64_t ceiling) {
  return std::clamp<std::uint64_t>(ceiling / 16, 128 * kMiB, 1024 * kMiB);
}

SharedPixels MemoryPool::try_acquire_locked(std::uint64_t n) {
  if (idle_.empty()) return nullptr;
  // Buffers someone else still references are not reusable: forget them.
  for (auto it = idle_.begin(); it != idle_.end();) {
    if (!*it || it->use_count() != 1) {
      if (*it) SubtractFloor(idle_bytes_, (*it)->capacity());
      it = idle_.erase(it);
    } else {
      ++it;
    }
  }
  auto best = idle_.end();
  for (auto it = idle_.begin(); it != idle_.end(); ++it) {
    const std::uint64_t c = (*it)->capacity();
    // For n = 100 a capacity of 100 to 150 is accepted and the smallest wins, so a small request
    // doesn't tie up a huge buffer. Testing c < n first keeps the unsigned c - n from wrapping.
    if (c < n || c - n > n / 2) continue;
    if (best == idle_.end() || c < (*best)->capacity()) best = it;
  }
  if (best == idle_.end()) return nullptr;
  SharedPixels out = std::move(*best);
  idle_.erase(best);
  SubtractFloor(idle_bytes_, out->capacity());
  // The capacity already covers n, so this never reallocates. A longer buffer keeps its size, and
  // old pixels stay in it: callers must go by n and overwrite the contents.
  if (out->size() < n) out->resize(n, 0);
  return out;
}

SharedPixels MemoryPool::try_acquire(std::uint64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  return try_acquire_locked(n);
}

SharedPixels MemoryPool::acquire(std::uint64_t n) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (SharedPixels b = try_acquire_locked(n)) return b;
  }
  // The mutex is already released here, so allocating and zeroing a large buffer doesn't hold up
  // other threads.
  OutOfMemory::RefuseIfInjected();
  return std::make_shared<PixelBuffer>(std::size_t(n), std::uint8_t(0));
}

SharedPixels MemoryPool::take_picture(PixelBuffer& picture, bool allow_pool) {
  if (allow_pool) {
    if (SharedPixels b = try_acquire(picture.size())) {
      // The swap passes storage both ways without copying pixels; the caller gets a buffer with
      // stale contents and possibly a larger size than its picture had.
      b->swap(picture);
      return b;
    }
  }
  auto out = std::make_shared<PixelBuffer>();
  out->swap(picture);
  return out;
}

void MemoryPool::trim_locked() {
  while (idle_bytes_ > idle_cap_bytes_ && !idle_.empty()) {
    if (idle_.front()) SubtractFloor(idle_bytes_, idle_.front()->capacity());
    idle_.pop_front();
  }
  // An empty list must count as 0 bytes, which also clears any drift in the running total.
  if (idle_.empty()) idle_bytes_ = 0;
}

void MemoryPool::release(SharedPixels& buffer) {
  if (!buffer) return;
  SharedPixels b = std::move(buffer);
  buffer.reset();
  // This works because it is declared before the lock: locals are destroyed in reverse order, so
  // the mutex is unlocked first.
  SharedPixels freed;  // a buffer nobody keeps is freed after the mutex is let go
  std::lock_guard<std::mutex> lock(mutex_);
  // Holders that share a buffer between threads (the RAM cache, the disk
  // cache's writer) give it back here, so the count is read and dropped under
  // the mutex: the last holder sees 1 only after every other holder's release,
  // and everything those holders did with the pixels happens before the next
  // acquire of the buffer.
  if (b.use_count() > 1) {
    b.reset();
    return;
  }
  for (const SharedPixels& e : idle_) {
    if (e.get() == b.get()) {
      b.reset();
      return;
    }
  }
  const std::uint64_t c = b->capacity();
  // A buffer above the cap could never stay, and queueing it would first push out all the older,
  // usable ones.
  if (c > idle_cap_bytes_) {
    freed = std::move(b);
    return;
  }
  // The bytes are added after push_back, so a refused allocation there leaves the count right.
  idle_.push_back(std::move(b));
  idle_bytes_ += c;
  trim_locked();
}

void MemoryPool::take_idle(std::vector<SharedPixels>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reserving first means the moves below cannot fail halfway; if the reserve is refused, both the
  // pool and `out` are left as they were.
  try {
    out.reserve(out.size() + idle_.size());
  } catch (const std::bad_alloc&) {
    return;
  }
  for (SharedPixels& b : idle_) out.push_back(std::move(b));
  idle_.clear();
  idle_bytes_ = 0;
}

void MemoryPool::clear() {
  // The buffers move to a local list and are freed after the lock's scope ends.
  std::deque<SharedPixels> drop;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    drop.swap(idle_);
    idle_bytes_ = 0;
  }
}

void MemoryPool::set_idle_cap(std::uint64_t cap) {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_cap_bytes_ = cap;
  trim_locked();
}

std::uint64_t MemoryPool::idle_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_bytes_;
}

std::uint64_t MemoryPool::idle_cap_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_cap_bytes_;
}

std::size_t MemoryPool::idle_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_.size();
}

// ---------------------------------------------------------------------------

BufferReaper::~BufferReaper() {
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so the loop can't miss it between its check and its wait. The loop
    // returns only once the queue is empty, so join waits for queued batches to be freed.
    stopping_ = true;
    t = std::move(thread_);
  }
  work_.notify_all();
  if (t.joinable()) t.join();
  std::deque<Job> rest;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rest.swap(jobs_);
  }
  for (Job& j : rest) {
    j.buffers.clear();
    if (j.done_counter) j.done_counter->fetch_add(1);
  }
  pending_bytes_.store(0);
}

bool BufferReaper::thread_started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return thread_.joinable();
}

// The done counter, when given, goes up once per batch on every path, including a stopped reaper
// and a failed allocation. It must outlive the batch.
void BufferReaper::give(std::vector<SharedPixels>&& buffers, std::atomic<std::uint64_t>* done_counter) {
  std::vector<SharedPixels> list = std::move(buffers);
  buffers.clear();
  try {
    Job job;
    job.done_counter = done_counter;
    job.sizes.reserve(list.size());
    std::uint64_t sum = 0;
    for (const SharedPixels& b : list) {
      // A buffer with other holders counts as 0, because dropping this reference frees nothing.
      const std::uint64_t s = (b && b.use_count() == 1) ? b->capacity() : 0;
      job.sizes.push_back(s);
      sum += s;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) {
      lock.unlock();
      list.clear();
      if (done_counter) done_counter->fetch_add(1);
      return;
    }
    if (!thread_.joinable()) {
      thread_ = ThreadNames::StartNamedThread("vp-cache-give-back", [this] { loop(); });
    }
    job.buffers = std::move(list);
    jobs_.push_back(std::move(job));
    // Added while the mutex is held, so the loop cannot take the job and subtract its bytes before
    // they were added.
    pending_bytes_.fetch_add(sum);
    lock.unlock();
    work_.notify_one();
  } catch (...) {
    // No room for the job (or no thread): free on this thread instead.
    list.clear();
    if (done_counter) done_counter->fetch_add(1);
  }
}

void BufferReaper::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (jobs_.empty()) {
      if (stopping_) return;
      work_.wait(lock);
    }
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    for (std::size_t i = 0; i < job.buffers.size(); ++i) {
      const std::uint64_t s = i < job.sizes.size() ? job.sizes[i] : 0;
      std::uint64_t cur = pending_bytes_.load();
      // A compare-exchange loop rather than a plain subtraction, so the total stops at zero while
      // other threads add to it.
      while (!pending_bytes_.compare_exchange_weak(cur, s > cur ? 0 : cur - s)) {
      }
      job.buffers[i].reset();
    }
    // Raised after the last buffer is dropped, so a reader that sees the count knows this batch's
    // references are gone.
    if (job.done_counter) job.done_counter->fetch_add(1);
    lock.lock();
  }
}
