/*
 * Runs parallel loops on one lazily created set of worker threads, with the calling thread taking
 * part. A loop puts one helper task per extra participant on a shared queue, and the participants
 * then claim indices from an atomic counter until it passes the end. The caller returns once its
 * helpers have finished, and runs queued tasks itself while it waits, which is what lets loops
 * nest. After shutdown, loops run inline on the caller.
 */
#include "kevo/kevo_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kevo {

namespace detail {
// One hardware thread is left for the caller: h = 8 gives 7 workers, h = 1 gives none, and h = 64
// is capped at 31.
uint64_t poolThreadsFor(unsigned h) {
    if (h == 0) return 3;
    return std::min<uint64_t>(h - 1, 31);
}
// Counts the caller too. With h = 8, n = 5 gives 5 and n = 100 gives 8, while n = 3 stays serial;
// with h = 0, four is the caller plus the 3 threads of poolThreadsFor.
uint64_t participantsFor(uint64_t n, unsigned h) {
    if (n == 0) return 0;
    if (h == 0) return n <= 3 ? 1 : 4;
    const uint64_t m = std::min<uint64_t>({uint64_t(h), n, 32});
    return (n <= 3 || m == 1) ? 1 : m;
}
}  // namespace detail

namespace {

using Body = std::function<void(uint64_t, uint64_t)>;

struct Job {
    const Body* body = nullptr;
    uint64_t count = 0;
    std::atomic<uint64_t> next{0};
    // Starts at 1 because the caller works as slot 0.
    std::atomic<uint32_t> slot{1};
    // Helpers not yet finished. The caller may return only at zero, since body points to an object
    // the caller owns.
    std::atomic<uint32_t> pending{0};
};

class Pool {
public:
    explicit Pool(unsigned h) : hw_(h) {
        const uint64_t n = detail::poolThreadsFor(h);
        for (uint64_t i = 0; i < n; ++i) threads_.emplace_back([this] { workerLoop(); });
    }

    size_t threadCount() {
        std::lock_guard<std::mutex> lk(qmut_);
        return stopped_ ? 0 : threads_.size();
    }

    void shutdown() {
        std::vector<std::thread> joinable;
        {
            std::lock_guard<std::mutex> lk(qmut_);
            if (stopped_) return;
            stopped_ = true;
            // The threads are taken out under the lock but joined outside it, because a worker
            // needs qmut_ to see stopped_ and leave.
            joinable.swap(threads_);
        }
        work_.notify_all();
        for (auto& t : joinable)
            if (t.joinable()) t.join();
    }

    void parallelFor(uint64_t n, const Body& body) {
        if (n == 0) return;
        const uint64_t p = detail::participantsFor(n, hw_);
        if (p <= 1 || threadCount() == 0) {
            for (uint64_t i = 0; i < n; ++i) body(i, 0);
            return;
        }
        auto job = std::make_shared<Job>();
        job->body = &body;
        job->count = n;
        // Set before the tasks are queued, so a quick helper cannot decrement a count that isn't
        // there yet.
        job->pending.store(uint32_t(p - 1));
        {
            std::lock_guard<std::mutex> lk(qmut_);
            for (uint64_t i = 0; i + 1 < p; ++i) queue_.emplace_back([job] { assist(*job); });
        }
        work_.notify_all();
        for (uint64_t i = job->next.fetch_add(1); i < n; i = job->next.fetch_add(1)) body(i, 0);
        // Running queued tasks, possibly from other loops, keeps nested loops moving when every
        // worker is itself waiting here. It also drains the helpers if the pool stops after the
        // threadCount test.
        while (job->pending.load() > 0) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lk(qmut_);
                if (!queue_.empty()) {
                    task = std::move(queue_.front());
                    queue_.pop_front();
                }
            }
            if (task) {
                task();
                task = nullptr;
                done_.notify_all();
                continue;
            }
            std::unique_lock<std::mutex> lk(dmut_);
            // The timeout makes the caller look at the queue again, as new tasks don't signal
            // done_.
            done_.wait_for(lk, std::chrono::microseconds(200), [&] { return job->pending.load() == 0; });
        }
    }

private:
    static void assist(Job& job) {
        // A helper that arrives after the last index was claimed takes no slot. At most p - 1
        // helpers exist, so slots stay below p.
        if (job.next.load() < job.count) {
            const uint64_t s = job.slot.fetch_add(1);
            for (uint64_t i = job.next.fetch_add(1); i < job.count; i = job.next.fetch_add(1)) (*job.body)(i, s);
        }
        job.pending.fetch_sub(1);
    }

    void workerLoop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lk(qmut_);
                work_.wait(lk, [&] { return !queue_.empty() || stopped_; });
                if (queue_.empty()) return;  // stopped and drained
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
            // Drops the task's share of the Job before the worker goes back to waiting.
            task = nullptr;
            { std::lock_guard<std::mutex> lk(dmut_); }
            // Passing through dmut_ first means a waiter that has just tested pending is already
            // asleep, so this wakeup reaches it.
            done_.notify_all();
        }
    }

    unsigned hw_;
    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> queue_;
    std::mutex qmut_;
    std::condition_variable work_;
    std::mutex dmut_;
    std::condition_variable done_;
    bool stopped_ = false;
};

// The pool is a heap object that is never destroyed: static destruction never meets a
// joinable thread. kevoPoolShutdown joins the threads explicitly before exit.
Pool& pool() {
    static Pool* p = [] {
        auto* created = new Pool(std::thread::hardware_concurrency());
        std::atexit([] { kevoPoolShutdown(); });
        return created;
    }();
    return *p;
}

// Lets kevoPoolShutdown return without creating a pool just to stop it.
std::atomic<bool> g_pool_made{false};

}  // namespace

void kevoParallelFor(uint64_t n, const Body& body) {
    if (n == 0) return;
    g_pool_made.store(true);
    pool().parallelFor(n, body);
}

void kevoParallelFor(uint64_t n, const std::function<void(uint64_t)>& body) {
    if (n == 0) return;
    // Holding body by reference is enough because the loop below doesn't return before its helpers
    // are done.
    Body adapter = [&body](uint64_t i, uint64_t) { body(i); };
    kevoParallelFor(n, adapter);
}

uint64_t kevoParallelWorkers(uint64_t n) { return detail::participantsFor(n, std::thread::hardware_concurrency()); }

uint64_t kevoPoolThreads() {
    g_pool_made.store(true);
    return pool().threadCount();
}

void kevoPoolShutdown() {
    if (!g_pool_made.load()) return;
    pool().shutdown();
}

}  // namespace kevo
