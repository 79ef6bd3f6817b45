/*
 * Defines the decode request queues with the signals that wake their consumers, and routes each
 * request by its kind. Normal and priority requests raise one shared signal; a viewer request
 * raises its own and then the shared one.
 */
#include "media/frame_queues.h"

// The signals are defined before the queues that point at them.
IdleWork::WorkSignal g_decode_work;
IdleWork::WorkSignal g_viewer_decode_work;

RedrawLogic::WakingQueue<FrameQueue, RedrawLogic::WakeReason::Decode> upload_queue;

IdleWork::SignalingQueue<FrameRequestQueue> decode_queue(&g_decode_work);
IdleWork::SignalingQueue<FrameRequestQueue> priority_decode_queue(&g_decode_work);
IdleWork::SignalingQueue<FrameRequestQueue> viewer_decode_queue(&g_viewer_decode_work);

void EnqueueDecodeRequest(const FrameID& id, int kind) {
  if (kind == int(DecodeRequestKind::Viewer)) {
    viewer_decode_queue.enqueue(id);
    g_decode_work.signal();
  } else if (kind == int(DecodeRequestKind::Priority)) {
    priority_decode_queue.enqueue(id);
  } else {
    decode_queue.enqueue(id);
  }
}

void WakeDecodeWorkersForShutdown(int sequence_workers) {
  g_viewer_decode_work.signal();
  // Each signal releases one wait and stays counted until taken, so a worker that is busy now
  // still finds it later.
  for (int i = 0; i < sequence_workers; ++i) g_decode_work.signal();
}
