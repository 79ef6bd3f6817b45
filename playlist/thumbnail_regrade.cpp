/*
 * Grades kept raw pictures again in three stages: a change sets a mark, a later dispatch turns the
 * mark into jobs under a raised generation, and the worker turns jobs into 8-bit pictures for the
 * result queue. Jobs hold their own copies of pixels and grade, so the worker needs neither the
 * playlist nor its lock. The card pass feeds the same job queue in small portions, with a counter
 * of its own.
 */
#include "playlist/thumbnail_regrade.h"

#include <chrono>
#include <thread>

#include "app/core/app_state.h"
#include "app/core/loop_turns.h"
#include "media/redraw.h"
#include "playlist/playlist_manager.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/track_b_strip.h"

bool g_regrade_dirty = false;
int32_t g_regrade_dirty_idx = -1;
double g_regrade_dirty_since = 0.0;
CardRegradePass g_card_pass;
bool g_regrade_b_dirty = false;
std::mutex g_pregen_regrade_mut;
std::set<int32_t> g_pregen_regrade_requests;

namespace {

// A negative time means nothing was dispatched yet, so the first dispatch is not held back by the
// 0.08 s wait.
double g_last_row_dispatch = -1.0;
double g_last_track_b_dispatch = -1.0;
bool g_track_b_graded_known = false;
GradingParams g_track_b_graded_with;

// The waiting limit must stay below the queue target: the feed subtracts the waiting count from
// the target in unsigned arithmetic.
constexpr uint64_t kCardPassMaxWaiting = 15;
constexpr uint64_t kCardPassQueueTarget = 16;
constexpr uint64_t kCardPassJobsPerFrame = 8;
constexpr uint64_t kCardPassRowsPerFrame = 64;

// There is one slot for a marked row, so a mark set before the dispatch replaces the row held
// there.
void Mark(int32_t row, double now) {
  g_regrade_dirty = true;
  g_regrade_dirty_idx = row;
  g_regrade_dirty_since = now;
}

// Copies the raw floats and the grading fields, so the row may change or go away once the job is
// queued. Callers hold the lock that guards the source picture.
ThumbnailRegradeJob JobOf(const std::vector<float>& raw, int32_t w, int32_t h, const PlaylistItem& row,
                          uint32_t texture, int64_t generation, int32_t index, int32_t layer, int32_t frame,
                          ThumbnailRegradeKind kind) {
  ThumbnailRegradeJob j;
  j.raw_pixels = raw;
  j.raw_width = w;
  j.raw_height = h;
  j.item = ThumbnailGradingSnapshot(row);
  j.texture = texture;
  j.generation = generation;
  j.row = index;
  j.path = row.path;
  j.layer = layer;
  j.frame = frame;
  j.kind = kind;
  return j;
}

// A card can be regraded only with both a texture to overwrite and a raw picture to start from.
bool KeepsCard(const PlaylistItem& r) {
  return r.thumbnail_texture != 0 && r.thumbnail_width > 0 && r.thumbnail_height > 0 && !r.thumbnail_pixels.empty();
}

}  // namespace

bool MarkRowRegradeFromLiveView(PlaylistManager& store, int32_t row, const ThumbnailLiveView& live, double now) {
  std::lock_guard<std::recursive_mutex> lk(store.lock);
  if (row < 0 || size_t(row) >= store.size()) return false;
  PlaylistItem& r = store[size_t(row)];
  const bool differs = r.flip_h != live.flip_h || r.flip_v != live.flip_v || r.rotation != live.rotation ||
                       r.par_idx != live.par_idx || r.custom_par != live.custom_par ||
                       ThumbnailGradeDiffers(r.grading, live.grade);
  if (!differs) return false;
  // The row must take the live values before it is dispatched, because the job reads its grade
  // from the row. It also makes the next comparison find no difference, so an unchanged view is
  // not marked on each call.
  r.grading = live.grade;
  r.par_idx = live.par_idx;
  r.custom_par = live.custom_par;
  r.flip_h = live.flip_h;
  r.flip_v = live.flip_v;
  r.rotation = live.rotation;
  Mark(row, now);
  return true;
}

void RequestRowRegrade(int32_t row) {
  if (row < 0) return;
  std::lock_guard<std::mutex> lk(g_pregen_regrade_mut);
  // A set merges repeated requests for one row into a single entry.
  g_pregen_regrade_requests.insert(row);
}

void TakeRequestedRegrade(double now) {
  // Requests stay in the set while a row is marked, since taking one now would overwrite that
  // mark.
  if (g_regrade_dirty) return;
  int32_t row = -1;
  {
    std::lock_guard<std::mutex> lk(g_pregen_regrade_mut);
    if (g_pregen_regrade_requests.empty()) return;
    row = *g_pregen_regrade_requests.begin();
    g_pregen_regrade_requests.erase(g_pregen_regrade_requests.begin());
  }
  Mark(row, now);
}

void StartCardRegradePass(PlaylistManager& store, double now) {
  g_card_pass.active = true;
  // fetch_add returns the value before the addition, so 1 is added again: a counter at 4 becomes 5
  // and the pass runs as 5. Results of an earlier pass then no longer match.
  g_card_pass.generation = g_regrade_generation_cards.fetch_add(1) + 1;
  g_card_pass.next_row.store(0);
  g_card_pass.playlist_epoch = store.structure_epoch.load();
  const int32_t current = g_current_playlist_idx.load();
  // The pass regrades cards only. Marking the current row brings in its timeline thumbnails too,
  // through DispatchRowRegrade.
  if (current >= 0) Mark(current, now);
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

int DispatchRowRegrade(PlaylistManager& store, double now) {
  if (!g_regrade_dirty) return 0;
  // Returning here leaves the mark set, so a later call retries it. After a dispatch at 10.00, a
  // call at 10.05 does nothing and one at 10.09 goes ahead.
  if (g_last_row_dispatch >= 0.0 && now - g_last_row_dispatch < kRegradeDebounceSeconds) return 0;
  // Cleared before the range check, so a mark for a row that no longer exists is not retried
  // forever.
  g_regrade_dirty = false;
  g_last_row_dispatch = now;
  const int32_t r = g_regrade_dirty_idx;
  std::lock_guard<std::recursive_mutex> lk(store.lock);
  if (r < 0 || size_t(r) >= store.size()) return 0;
  const int64_t g = g_regrade_generation.fetch_add(1) + 1;
  const PlaylistItem& row = store[size_t(r)];
  int queued = 0;
  if (KeepsCard(row)) {
    thumbnail_regrade_queue.enqueue(JobOf(row.thumbnail_pixels, row.thumbnail_width, row.thumbnail_height, row,
                                          row.thumbnail_texture, g, r, -1, -1, ThumbnailRegradeKind::Row));
    ++queued;
  } else {
    // With no card to regrade, a new picture is requested from the row's path. It is not counted
    // in the return value, which covers regrade jobs only.
    PushThumbnailRequest(r, row.path);
  }
  // A timeline frame gets a job only when its texture, raw picture and size are all present; the
  // three maps are looked up separately because an entry can be missing from one of them.
  for (const auto& [layer, frames] : row.timeline_thumbnails) {
    auto raws = row.raw_thumbnails.find(layer);
    auto sizes = row.raw_thumbnail_sizes.find(layer);
    if (raws == row.raw_thumbnails.end() || sizes == row.raw_thumbnail_sizes.end()) continue;
    for (const auto& [frame, texture] : frames) {
      if (texture == 0) continue;
      auto raw = raws->second.find(frame);
      auto size = sizes->second.find(frame);
      if (raw == raws->second.end() || size == sizes->second.end() || raw->second.empty()) continue;
      thumbnail_regrade_queue.enqueue(JobOf(raw->second, size->second.first, size->second.second, row, texture, g, r,
                                            layer, frame, ThumbnailRegradeKind::Row));
      ++queued;
    }
  }
  return queued;
}

bool MarkTrackBRegradeFromGrade(const GradingParams& current) {
  // The first grade seen becomes the reference without a regrade, as there is nothing earlier to
  // compare it with.
  if (!g_track_b_graded_known) {
    g_track_b_graded_with = current;
    g_track_b_graded_known = true;
    return false;
  }
  if (!ThumbnailGradeDiffers(g_track_b_graded_with, current)) return false;
  g_track_b_graded_with = current;
  g_regrade_b_dirty = true;
  return true;
}

void MarkTrackBRegrade() { g_regrade_b_dirty = true; }

// Works like the row dispatch, with its own mark, timer and counter, so neither holds back or
// outdates the other. Its jobs carry row -1: their results are matched by clip path, layer and
// frame instead.
int DispatchTrackBRegrade(double now) {
  if (!g_regrade_b_dirty) return 0;
  if (g_last_track_b_dispatch >= 0.0 && now - g_last_track_b_dispatch < kRegradeDebounceSeconds) return 0;
  g_regrade_b_dirty = false;
  g_last_track_b_dispatch = now;
  const int64_t g = g_regrade_generation_b.fetch_add(1) + 1;
  const std::string clip = CurrentTrackBClipIdentity();
  const PlaylistItem item = TrackBThumbnailItem(clip);
  int queued = 0;
  std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
  for (const auto& [layer, frames] : g_track_b_raw_thumbnails.layers) {
    for (const auto& [frame, raw] : frames) {
      const uint32_t texture = TrackBStripTexture(layer, frame);
      if (texture == 0 || raw.pixels.empty()) continue;
      thumbnail_regrade_queue.enqueue(
          JobOf(raw.pixels, raw.width, raw.height, item, texture, g, -1, layer, frame, ThumbnailRegradeKind::TrackB));
      ++queued;
    }
  }
  return queued;
}

int FeedCardRegradePass(PlaylistManager& store, double now) {
  if (!g_card_pass.active) return 0;
  const uint64_t epoch = store.structure_epoch.load();
  // The playlist's structure changed, so the saved row number may point at another row. The walk
  // starts over under the same generation, and cards already done may be queued again.
  if (epoch != g_card_pass.playlist_epoch) {
    g_card_pass.next_row.store(0);
    g_card_pass.playlist_epoch = epoch;
  }
  int queued = 0;
  std::lock_guard<std::recursive_mutex> lk(store.lock);
  const uint64_t size = store.size();
  const uint64_t waiting = thumbnail_regrade_queue.size_approx();
  uint64_t next = g_card_pass.next_row.load();
  if (waiting <= kCardPassMaxWaiting) {
    const uint64_t left = size > next ? size - next : 0;
    // With 10 jobs waiting and plenty of rows left, this is min(6, left, 8) = 6; with none waiting
    // it is 8.
    const uint64_t n = std::min({kCardPassQueueTarget - waiting, left, kCardPassJobsPerFrame});
    // The limit of 64 rows bounds the time spent under the lock when many rows in succession have
    // no card.
    for (uint64_t looked = 0; n > 0 && looked < kCardPassRowsPerFrame && next < size && uint64_t(queued) < n;
         ++looked) {
      const PlaylistItem& row = store[size_t(next)];
      if (KeepsCard(row)) {
        thumbnail_regrade_queue.enqueue(JobOf(row.thumbnail_pixels, row.thumbnail_width, row.thumbnail_height, row,
                                              row.thumbnail_texture, g_card_pass.generation, int32_t(next), -1, -1,
                                              ThumbnailRegradeKind::CardPass));
        ++queued;
      }
      // Rows without a card are stepped over as well, otherwise the pass would stop at the first
      // of them.
      ++next;
    }
    g_card_pass.next_row.store(next);
  }
  // The pass ends once the last row was looked at, even if its jobs are still waiting. Until then
  // another turn is arranged: after 0.03 s when the queue is full enough, at once when there is
  // room.
  if (next >= size) {
    g_card_pass.active = false;
  } else if (thumbnail_regrade_queue.size_approx() > kCardPassMaxWaiting) {
    RedrawLogic::WakeAt(now + 0.03);
  } else {
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  }
  return queued;
}

bool RegradeJob(ThumbnailRegradeJob&& job, const RegradeGenerations& now, ThumbnailRegradeResult& out) {
  // Tested first, so an outdated job costs no colour work.
  if (job.generation != RegradeGenerationOf(now, job.kind)) return false;
  if (job.raw_pixels.empty() || job.raw_width < 1 || job.raw_height < 1) return false;
  // Four floats per pixel are required: a 160 x 90 picture must hold exactly 57600.
  if (job.raw_pixels.size() != size_t(job.raw_width) * size_t(job.raw_height) * 4) {
    NoteRawThumbnailRefused("re-grade", job.raw_pixels.size(), job.raw_width, job.raw_height);
    return false;
  }
  int32_t w = job.raw_width, h = job.raw_height;
  std::vector<uint8_t> px;
  if (!ProcessThumbnailPixels(job.raw_pixels, w, h, job.item, px)) return false;
  out.pixels = std::move(px);
  out.width = w;
  out.height = job.raw_height;
  out.texture = job.texture;
  out.generation = job.generation;
  out.row = job.row;
  out.path = std::move(job.path);
  out.layer = job.layer;
  out.frame = job.frame;
  out.kind = job.kind;
  return true;
}

void ThumbnailRegradeWorker() {
  while (g_application_running.load()) {
    ThumbnailRegradeJob job;
    // Read before the queue is tried, so that a turn falling between the failed try and the nap
    // counts as later than this one.
    const std::uint64_t seen = LoopTurnNow();
    if (!thumbnail_regrade_queue.try_dequeue(job)) {
      NapUntilTurnAfter(seen, 100);  // jobs are queued by the interface's turns
      continue;
    }
    ThumbnailRegradeResult result;
    // The counters are read afresh for each job, so a backlog from before a new dispatch is
    // dropped quickly.
    if (RegradeJob(std::move(job), RegradeGenerationsNow(), result)) thumbnail_regrade_result_queue.push(std::move(result));
  }
}

// The generation counters and the queues are left as they are, so a test that needs them empty or
// at a known value must see to that itself.
void ResetThumbnailRegradeStateForTests() {
  g_regrade_dirty = false;
  g_regrade_dirty_idx = -1;
  g_regrade_dirty_since = 0.0;
  g_last_row_dispatch = -1.0;
  g_regrade_b_dirty = false;
  g_last_track_b_dispatch = -1.0;
  g_track_b_graded_known = false;
  g_track_b_graded_with = GradingParams();
  g_card_pass.active = false;
  g_card_pass.generation = 0;
  g_card_pass.playlist_epoch = 0;
  g_card_pass.next_row.store(0);
  std::lock_guard<std::mutex> lk(g_pregen_regrade_mut);
  g_pregen_regrade_requests.clear();
}
