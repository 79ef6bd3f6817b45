/*
 * Drives the regrading of thumbnails from a changed view to a finished picture. A live view that
 * differs from its row marks that row dirty, a dispatch turns the mark into jobs carrying raw
 * pixels and a generation, and the job step grades them unless that generation has been overtaken.
 * A separate card pass walks all rows in small batches after a configuration change. Marks,
 * requests, counters and queues are globals shared by the tests, so each test starts with a Fresh
 * object, and times are passed in as plain seconds so that no test has to wait.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playlist/playlist_manager.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_regrade.h"

namespace {

// Empties the request queue as well as the job queue, because a dispatch that finds no raw picture
// adds a thumbnail request instead of a job.
void DrainJobs() {
  ThumbnailRegradeJob j;
  while (thumbnail_regrade_queue.try_dequeue(j)) {
  }
  ThumbnailRequest r;
  while (thumbnail_request_queue.try_dequeue(r)) {
  }
}

// Takes everything queued so far, in order, which also leaves the queue empty for the next count.
std::vector<ThumbnailRegradeJob> TakeJobs() {
  std::vector<ThumbnailRegradeJob> out;
  ThumbnailRegradeJob j;
  while (thumbnail_regrade_queue.try_dequeue(j)) out.push_back(std::move(j));
  return out;
}

// A row that keeps a 2 x 1 raw card picture and shows it as `texture`.
PlaylistItem CardRow(const std::string& path, uint32_t texture) {
  PlaylistItem r;
  r.path = path;
  r.thumbnail_space_resolved = true;
  r.thumbnail_texture = texture;
  // Four floats per pixel, so 2 x 1 needs 8; the picture sizes set below must agree with this
  // length.
  r.thumbnail_pixels.assign(2 * 1 * 4, 0.5f);
  r.thumbnail_width = 2;
  r.thumbnail_height = 1;
  return r;
}

// Resets at both ends of a test, so neither leftovers from before nor this test's own jobs can
// change a later count. Declare it first: locals made after it are destroyed before its final
// reset runs.
struct Fresh {
  Fresh() {
    ResetThumbnailRegradeStateForTests();
    DrainJobs();
  }
  ~Fresh() {
    ResetThumbnailRegradeStateForTests();
    DrainJobs();
  }
};

}  // namespace

TEST(ThumbnailRegrade, LiveViewChangesMarkTheRowButTheChannelMaskDoesNot) {
  Fresh fresh;
  PlaylistManager store;
  store.push_back(CardRow("/m/a.mov", 10));
  ThumbnailLiveView live;
  live.grade = store[0].grading;
  // The mask is the only difference from the row here, and it must not cause a regrade by itself.
  live.grade.mask = 2;
  EXPECT_FALSE(MarkRowRegradeFromLiveView(store, 0, live, 1.0));
  EXPECT_FALSE(g_regrade_dirty);
  live.grade.exposure = 0.5f;
  EXPECT_TRUE(MarkRowRegradeFromLiveView(store, 0, live, 2.0));
  EXPECT_TRUE(g_regrade_dirty);
  EXPECT_EQ(g_regrade_dirty_idx, 0);
  EXPECT_DOUBLE_EQ(g_regrade_dirty_since, 2.0);
  EXPECT_FLOAT_EQ(store[0].grading.exposure, 0.5f);
  // The row now holds the live view: the same view marks nothing more.
  g_regrade_dirty = false;
  EXPECT_FALSE(MarkRowRegradeFromLiveView(store, 0, live, 3.0));
  live.flip_v = true;
  EXPECT_TRUE(MarkRowRegradeFromLiveView(store, 0, live, 3.0));
  EXPECT_TRUE(store[0].flip_v);
  // Row 4 does not exist in a store of one row, so the call reports no change.
  EXPECT_FALSE(MarkRowRegradeFromLiveView(store, 4, live, 3.0));
}

TEST(ThumbnailRegrade, DispatchIsDebouncedAndOlderGenerationsGoStale) {
  Fresh fresh;
  PlaylistManager store;
  store.push_back(CardRow("/m/a.mov", 10));
  store[0].timeline_thumbnails[0][4] = 11;
  store[0].raw_thumbnails[0][4].assign(2 * 1 * 4, 0.25f);
  store[0].raw_thumbnail_sizes[0][4] = {2, 1};
  store[0].timeline_thumbnails[0][5] = 12;  // no raw picture kept: not regraded

  ThumbnailLiveView live;
  live.grade.exposure = 1.0f;
  ASSERT_TRUE(MarkRowRegradeFromLiveView(store, 0, live, 10.0));
  // The very first change goes at once: the card and the one timeline picture.
  const int64_t g0 = g_regrade_generation.load();
  // The return value counts the jobs queued: one for the card and one for frame 4. Frame 5 has a
  // texture but no raw pixels to grade from, so it adds none.
  EXPECT_EQ(DispatchRowRegrade(store, 10.0), 2);
  std::vector<ThumbnailRegradeJob> first = TakeJobs();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].generation, g0 + 1);
  EXPECT_EQ(first[0].texture, 10u);
  // Layer and frame stay at -1 for the card; a timeline picture carries its real layer and frame,
  // as the second job does.
  EXPECT_EQ(first[0].frame, -1);
  EXPECT_EQ(first[0].kind, ThumbnailRegradeKind::Row);
  EXPECT_EQ(first[1].texture, 11u);
  EXPECT_EQ(first[1].layer, 0);
  EXPECT_EQ(first[1].frame, 4);
  EXPECT_FLOAT_EQ(first[1].item.grading.exposure, 1.0f);

  // A second change 0.05 s later waits until 0.08 s after the first dispatch.
  live.grade.exposure = 2.0f;
  ASSERT_TRUE(MarkRowRegradeFromLiveView(store, 0, live, 10.05));
  EXPECT_EQ(DispatchRowRegrade(store, 10.05), 0);
  // A dispatch that comes too early keeps the mark, so the change is not lost and a later call can
  // send it.
  EXPECT_TRUE(g_regrade_dirty);
  EXPECT_EQ(DispatchRowRegrade(store, 10.08), 2);
  EXPECT_EQ(TakeJobs()[0].generation, g0 + 2);

  // A job of the first generation is stale now: no result.
  ThumbnailRegradeResult out;
  // This job carries g0 + 1 while the counter already stands at g0 + 2, so it is dropped before
  // any grading and the result stays untouched.
  EXPECT_FALSE(RegradeJob(std::move(first[0]), RegradeGenerationsNow(), out));
  EXPECT_TRUE(out.pixels.empty());
}

TEST(ThumbnailRegrade, ARowWithoutItsRawPictureIsAskedForAgain) {
  Fresh fresh;
  SetThumbnailRequestHook(&PushThumbnailRequest);
  PlaylistManager store;
  PlaylistItem row = CardRow("/m/a.mov", 10);
  // The row still shows a texture but has nothing to grade from. The dispatch therefore queues no
  // job and asks for the thumbnail itself, which brings the raw picture back.
  row.thumbnail_pixels.clear();
  store.push_back(row);
  RequestRowRegrade(0);
  // A request only lands in a waiting set; this call turns one of them into the dirty mark that
  // the dispatch reads.
  TakeRequestedRegrade(1.0);
  EXPECT_TRUE(g_regrade_dirty);
  EXPECT_EQ(DispatchRowRegrade(store, 1.0), 0);
  ThumbnailRequest r;
  ASSERT_TRUE(thumbnail_request_queue.try_dequeue(r));
  EXPECT_EQ(r.row, 0);
  EXPECT_EQ(r.path, "/m/a.mov");
  SetThumbnailRequestHook(nullptr);
}

TEST(ThumbnailRegrade, RequestedRowsAreTakenSmallestFirstWhenNoneIsMarked) {
  Fresh fresh;
  RequestRowRegrade(7);
  RequestRowRegrade(3);
  // Asking for row 7 twice leaves one entry, so taking 3 and then 7 empties the set.
  RequestRowRegrade(7);
  TakeRequestedRegrade(1.0);
  EXPECT_EQ(g_regrade_dirty_idx, 3);
  TakeRequestedRegrade(2.0);  // one is marked already: nothing taken
  EXPECT_EQ(g_regrade_dirty_idx, 3);
  // Clearing the mark by hand stands in for a dispatch and frees the slot for the next request.
  g_regrade_dirty = false;
  TakeRequestedRegrade(3.0);
  EXPECT_EQ(g_regrade_dirty_idx, 7);
  // The request set is guarded by this mutex. The lock is released before the Fresh object,
  // declared earlier, runs its reset.
  std::lock_guard<std::mutex> lk(g_pregen_regrade_mut);
  EXPECT_TRUE(g_pregen_regrade_requests.empty());
}

TEST(ThumbnailRegrade, CardPassKeepsTheQueueShort) {
  Fresh fresh;
  PlaylistManager store;
  for (int i = 0; i < 100; ++i) store.push_back(CardRow("/m/" + std::to_string(i) + ".mov", 100 + i));
  StartCardRegradePass(store, 0.0);
  const int64_t gen = g_card_pass.generation;
  EXPECT_EQ(gen, g_regrade_generation_cards.load());

  struct Case {
    // The feed tops the queue up to 16 jobs but adds at most 8 per call: with 10 waiting it adds
    // 6, with 15 it adds 1, and from 16 upwards nothing.
    int waiting;
    int expect;
  } cases[] = {{0, 8}, {10, 6}, {15, 1}, {16, 0}, {30, 0}};
  uint64_t next = 0;
  for (const Case& c : cases) {
    for (int i = 0; i < c.waiting; ++i) thumbnail_regrade_queue.enqueue(ThumbnailRegradeJob());
    EXPECT_EQ(FeedCardRegradePass(store, 1.0), c.expect) << c.waiting << " waiting";
    std::vector<ThumbnailRegradeJob> jobs = TakeJobs();
    ASSERT_EQ(jobs.size(), size_t(c.waiting + c.expect));
    // The blank filler jobs were queued first, so the fed ones start at index c.waiting. Their
    // rows continue from one case to the next, without gaps or repeats.
    for (int i = c.waiting; i < int(jobs.size()); ++i) {
      EXPECT_EQ(jobs[size_t(i)].kind, ThumbnailRegradeKind::CardPass);
      EXPECT_EQ(jobs[size_t(i)].generation, gen);
      EXPECT_EQ(jobs[size_t(i)].row, int32_t(next));
      EXPECT_EQ(jobs[size_t(i)].texture, uint32_t(100 + next));
      ++next;
    }
    EXPECT_TRUE(g_card_pass.active);
  }
  // 8 + 6 + 1 rows were fed, so the pass stands at row 15 of 100 and is still active.
  EXPECT_EQ(g_card_pass.next_row.load(), next);
}

TEST(ThumbnailRegrade, CardPassRestartsOnRemovalOrMoveNotOnAppend) {
  Fresh fresh;
  PlaylistManager store;
  for (int i = 0; i < 20; ++i) store.push_back(CardRow("/m/" + std::to_string(i) + ".mov", 100 + i));
  StartCardRegradePass(store, 0.0);
  const int64_t gen = g_card_pass.generation;
  EXPECT_EQ(FeedCardRegradePass(store, 0.0), 8);
  TakeJobs();
  store.push_back(CardRow("/m/extra.mov", 300));
  EXPECT_EQ(FeedCardRegradePass(store, 0.0), 8);
  // The appended row shifts no earlier index, so the pass carries on at row 8 after feeding rows 0
  // to 7.
  EXPECT_EQ(TakeJobs()[0].row, 8);
  store.MoveRow(0, 5);
  EXPECT_EQ(FeedCardRegradePass(store, 0.0), 8);
  std::vector<ThumbnailRegradeJob> jobs = TakeJobs();
  // A move changes which row an index means, so the walk starts over at row 0. The generation
  // stays the same, so jobs already queued by this pass remain current.
  EXPECT_EQ(jobs[0].row, 0);
  EXPECT_EQ(jobs[0].generation, gen);
  store.erase(3);
  EXPECT_EQ(FeedCardRegradePass(store, 0.0), 8);
  EXPECT_EQ(TakeJobs()[0].row, 0);
  // Rows without a kept picture are skipped; the end of the rows ends the pass.
  for (size_t i = 0; i < store.size(); ++i) store[i].thumbnail_pixels.clear();
  EXPECT_EQ(FeedCardRegradePass(store, 0.0), 0);
  EXPECT_FALSE(g_card_pass.active);
  EXPECT_EQ(FeedCardRegradePass(store, 0.0), 0);
  // A second configuration change starts a new pass whose generation makes
  // the old pass's jobs stale.
  StartCardRegradePass(store, 1.0);
  EXPECT_EQ(g_card_pass.generation, gen + 1);
}

TEST(ThumbnailRegrade, WorkerJobsAreCheckedBeforeTheyAreGraded) {
  Fresh fresh;
  const RegradeGenerations now = RegradeGenerationsNow();
  // Builds a job that passes every check when floats equals w * h * 4. The kind keeps its default,
  // Row, which is why the generation comes from now.rows.
  auto job = [&](int floats, int w, int h) {
    ThumbnailRegradeJob j;
    j.raw_pixels.assign(size_t(floats), 0.5f);
    j.raw_width = w;
    j.raw_height = h;
    j.item.path = "/m/a.mov";
    j.item.thumbnail_space_resolved = true;
    j.item.par_idx = 4;
    j.texture = 9;
    j.generation = now.rows;
    j.row = 2;
    j.path = "/m/a.mov";
    return j;
  };
  ThumbnailRegradeResult out;
  ASSERT_TRUE(RegradeJob(job(5 * 3 * 4, 5, 3), now, out));
  // The pixel aspect doubles the width only: 5 columns become 10 and the 3 lines stay.
  EXPECT_EQ(out.width, 10);  // 2:1 pixels
  EXPECT_EQ(out.height, 3);
  EXPECT_EQ(out.pixels.size(), size_t(10) * 3 * 4);
  EXPECT_EQ(out.texture, 9u);
  EXPECT_EQ(out.row, 2);
  EXPECT_EQ(out.path, "/m/a.mov");
  EXPECT_EQ(out.frame, -1);

  const int64_t refusals = g_raw_thumbnail_refusals.load();
  ThumbnailRegradeResult none;
  // 5 x 5 pixels need 100 floats, so 99 is a size mismatch and counts as a refusal.
  EXPECT_FALSE(RegradeJob(job(99, 5, 5), now, none));
  EXPECT_EQ(g_raw_thumbnail_refusals.load(), refusals + 1);
  EXPECT_FALSE(RegradeJob(job(0, 5, 5), now, none));
  EXPECT_FALSE(RegradeJob(job(100, 0, 5), now, none));
  EXPECT_EQ(g_raw_thumbnail_refusals.load(), refusals + 1);  // empty jobs are no refusals
  ThumbnailRegradeJob unresolved = job(100, 5, 5);
  // The size is right this time; the unresolved space alone stops the job.
  unresolved.item.thumbnail_space_resolved = false;
  EXPECT_FALSE(RegradeJob(std::move(unresolved), now, none));
  EXPECT_TRUE(none.pixels.empty());
}
