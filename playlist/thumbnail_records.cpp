/*
 * Holds the queues that carry thumbnail work and finished pictures between threads, and the three
 * counters that tell current regrades from old ones. A regrade job carries the counter value of
 * its dispatch, and its result counts only while that counter is unchanged, so raising a counter
 * drops the older work still under way.
 */
#include "playlist/thumbnail_records.h"

#include "playlist/playlist_manager.h"

std::atomic<int64_t> g_regrade_generation{0};
std::atomic<int64_t> g_regrade_generation_b{0};
std::atomic<int64_t> g_regrade_generation_cards{0};

ThumbnailQueue<ThumbnailRequest> thumbnail_request_queue;
WakingThumbnailQueue<ThumbnailResult> thumbnail_result_queue;
ThumbnailQueue<TimelineThumbnailRequest> timeline_thumbnail_request_queue;
WakingThumbnailQueue<TimelineThumbnailResult> timeline_thumbnail_result_queue;
ThumbnailQueue<ThumbnailRegradeJob> thumbnail_regrade_queue;
WakingThumbnailQueue<ThumbnailRegradeResult> thumbnail_regrade_result_queue;
WakingThumbnailQueue<std::shared_ptr<ThumbnailData>> thumbnail_queue;
WakingThumbnailQueue<std::shared_ptr<ThumbnailData>> thumbnail_queue_b;

RegradeGenerations RegradeGenerationsNow() {
  RegradeGenerations g;
  g.rows = g_regrade_generation.load();
  g.track_b = g_regrade_generation_b.load();
  g.cards = g_regrade_generation_cards.load();
  return g;
}

// Row leaves the switch and takes the return below, as would a value outside the enum.
int64_t RegradeGenerationOf(const RegradeGenerations& g, ThumbnailRegradeKind kind) {
  switch (kind) {
    case ThumbnailRegradeKind::TrackB: return g.track_b;
    case ThumbnailRegradeKind::CardPass: return g.cards;
    case ThumbnailRegradeKind::Row: break;
  }
  return g.rows;
}

void PushThumbnailRequest(int32_t row, const std::string& path) {
  if (path.empty()) return;
  ThumbnailRequest r;
  r.path = path;
  r.row = row;
  thumbnail_request_queue.enqueue(std::move(r));
}

