/*
 * Checks the records that describe thumbnail requests, regrade jobs and finished pictures, and the
 * queues and counters that go with them. The queues, counters and request hook are process-wide,
 * so a test drains its queue or reads a baseline before asserting. A request passes through the
 * installed hook into the queue and is read back in order.
 */
#include <gtest/gtest.h>

#include "playlist/playlist_manager.h"
#include "playlist/thumbnail_records.h"

namespace {

void DrainRequests() {
  ThumbnailRequest r;
  while (thumbnail_request_queue.try_dequeue(r)) {
  }
}

}  // namespace

TEST(ThumbnailRecords, EmptyRecordsHaveTheirDefaults) {
  const TimelineThumbnailRequest t;
  EXPECT_EQ(t.row, -1);
  EXPECT_EQ(t.generation, 0);
  EXPECT_FALSE(t.replace_existing);
  const ThumbnailRegradeJob j;
  EXPECT_TRUE(j.raw_pixels.empty());
  EXPECT_EQ(j.raw_width, 0);
  EXPECT_EQ(j.texture, 0u);
  EXPECT_EQ(j.row, -1);
  EXPECT_EQ(j.layer, -1);
  EXPECT_EQ(j.frame, -1);
  EXPECT_EQ(j.kind, ThumbnailRegradeKind::Row);
  EXPECT_EQ(static_cast<int>(ThumbnailRegradeKind::CardPass), 2);
}

TEST(ThumbnailRecords, GenerationsAreReadPerKind) {
  const RegradeGenerations base = RegradeGenerationsNow();
  // The two counters move by different amounts, so a mix-up between kinds would show, while
  // track_b must stay put.
  g_regrade_generation.fetch_add(1);
  g_regrade_generation_cards.fetch_add(2);
  const RegradeGenerations now = RegradeGenerationsNow();
  EXPECT_EQ(now.rows, base.rows + 1);
  EXPECT_EQ(now.track_b, base.track_b);
  EXPECT_EQ(now.cards, base.cards + 2);
  EXPECT_EQ(RegradeGenerationOf(now, ThumbnailRegradeKind::Row), now.rows);
  EXPECT_EQ(RegradeGenerationOf(now, ThumbnailRegradeKind::TrackB), now.track_b);
  EXPECT_EQ(RegradeGenerationOf(now, ThumbnailRegradeKind::CardPass), now.cards);
}

TEST(ThumbnailRecords, RowRequestsReachTheWorkerQueue) {
  DrainRequests();
  SetThumbnailRequestHook(&PushThumbnailRequest);
  RequestPlaylistThumbnail(3, "");
  EXPECT_EQ(thumbnail_request_queue.size_approx(), 0u);
  RequestPlaylistThumbnail(3, "/m/a.mov");
  // A negative row stands for an import list entry, -1 - index: entry 2 travels as -3 and must
  // arrive unchanged.
  RequestPlaylistThumbnail(-1 - 2, "/m/folder/b.png");
  ThumbnailRequest r;
  ASSERT_TRUE(thumbnail_request_queue.try_dequeue(r));
  EXPECT_EQ(r.row, 3);
  EXPECT_EQ(r.path, "/m/a.mov");
  ASSERT_TRUE(thumbnail_request_queue.try_dequeue(r));
  EXPECT_EQ(r.row, -3);
  EXPECT_EQ(r.path, "/m/folder/b.png");
  EXPECT_FALSE(thumbnail_request_queue.try_dequeue(r));
  SetThumbnailRequestHook(nullptr);
}

TEST(ThumbnailRecords, ResultQueuesWakeTheLoopForThumbnails) {
  EXPECT_EQ(thumbnail_result_queue.reason(), RedrawLogic::WakeReason::Thumbnail);
  EXPECT_EQ(thumbnail_regrade_result_queue.reason(), RedrawLogic::WakeReason::Thumbnail);
  EXPECT_EQ(timeline_thumbnail_result_queue.reason(), RedrawLogic::WakeReason::Thumbnail);
  auto data = std::make_shared<ThumbnailData>();
  data->frame = 4;
  thumbnail_queue_b.push(data);
  // With the test's own reference gone, a use count of 1 below proves that the queue kept none
  // after the pop.
  data.reset();
  std::shared_ptr<ThumbnailData> out;
  ASSERT_TRUE(thumbnail_queue_b.try_pop(out));
  EXPECT_EQ(out->frame, 4);
  EXPECT_EQ(out.use_count(), 1);
}
