// Lock-free queues between the workers and the UI thread: waking queues wake
// the render loop on every push; signalling queues wake idle decode workers.
#pragma once

#include <blockingconcurrentqueue.h>
#include <concurrentqueue.h>
#include <lightweightsemaphore.h>

#include <chrono>
#include <cstdint>
#include <utility>

#include "media/frame_data.h"
#include "media/redraw.h"

namespace RedrawLogic {

// A queue whose push wakes the render loop with a fixed reason. Only the UI
// thread pops.
template <class Q, WakeReason kReason>
struct WakingQueue {
  Q queue;

  WakingQueue() : queue(1024) {}

  template <class T>
  bool push(T&& item) {
    const bool ok = queue.enqueue(std::forward<T>(item));
    RequestRedraw(kReason);
    return ok;
  }
  template <class T>
  bool try_pop(T& out) {
    return queue.try_dequeue(out);
  }
  std::size_t size_approx() const { return queue.size_approx(); }
  static constexpr WakeReason reason() { return kReason; }
};

}  // namespace RedrawLogic

namespace IdleWork {

// The decode workers' wake-up: a lightweight semaphore (count 0, spin 10000).
struct WorkSignal {
  moodycamel::LightweightSemaphore sema{0, 10000};

  void signal() { sema.signal(1); }
  // Waits up to 100 ms; true when a signal was taken.
  bool wait() { return sema.wait(std::int64_t(100000)); }
  bool wait_usecs(std::int64_t usecs) { return sema.wait(usecs); }
};

// A queue of frame keys that signals its WorkSignal after each push; the
// signal must outlive the queue.
template <class Q>
struct SignalingQueue {
  Q queue;
  WorkSignal* signal = nullptr;

  explicit SignalingQueue(WorkSignal* s) : queue(1024), signal(s) {}

  // Each producer thread pushes through its own implicit producer slot,
  // which keeps that thread's requests in order.
  bool enqueue(const FrameID& id) {
    const bool ok = queue.enqueue(id);
    if (ok && signal) signal->signal();
    return ok;
  }
  bool try_dequeue(FrameID& out) { return queue.try_dequeue(out); }
  std::size_t size_approx() const { return queue.size_approx(); }
};

}  // namespace IdleWork

using FrameQueue = moodycamel::ConcurrentQueue<SharedFrame>;
using FrameRequestQueue = moodycamel::ConcurrentQueue<FrameID>;

// Decoded frames towards the UI thread, which files them in the RAM cache.
extern RedrawLogic::WakingQueue<FrameQueue, RedrawLogic::WakeReason::Decode> upload_queue;

extern IdleWork::WorkSignal g_decode_work;
extern IdleWork::WorkSignal g_viewer_decode_work;

extern IdleWork::SignalingQueue<FrameRequestQueue> decode_queue;
extern IdleWork::SignalingQueue<FrameRequestQueue> priority_decode_queue;
extern IdleWork::SignalingQueue<FrameRequestQueue> viewer_decode_queue;

enum class DecodeRequestKind : int { Normal = 0, Priority = 1, Viewer = 2 };

// Kind 2 goes to the viewer worker and also wakes a sequence worker; kind 1
// is a priority request; any other kind is an ordinary one.
void EnqueueDecodeRequest(const FrameID& id, int kind);

// At shutdown: one signal for the viewer worker and one per sequence worker,
// so every sleeping worker wakes and sees the stop.
void WakeDecodeWorkersForShutdown(int sequence_workers);
