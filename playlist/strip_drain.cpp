/*
 * Turns finished pictures from three queues into textures on the thread that calls it, with a
 * limit per queue and pass. Each picture is checked against what its track or row shows now,
 * uploaded through the installed hooks, filed under layer and frame, and its raw pixels are stored
 * beside it. Playlist strips are guarded by the playlist lock and track B's strip by its own
 * mutex. Where the playlist lock and track A's view mutex are both needed, the playlist lock is
 * taken first.
 */
#include "playlist/strip_drain.h"

#include "playlist/row_layout.h"

#include <mutex>
#include <string>
#include <vector>

#include "app/core/text.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_layers.h"
#include "media/sequence_store.h"
#include "media/sequence_thumb_from_ram.h"
#include "playlist/playlist_manager.h"
#include "playlist/row_switch.h"
#include "playlist/strip_textures.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_records.h"
#include "playlist/thumbnail_regrade.h"
#include "playlist/track_b_strip.h"

namespace {

constexpr int kStripPicturesPerPass = 8;
constexpr int kTimelineResultsPerPass = 32;

std::mutex g_ops_mut;
StripTextureOps g_ops;

StripTextureOps Ops() {
  // Callers get a copy, so the hooks run without this mutex held.
  std::lock_guard<std::mutex> lk(g_ops_mut);
  return g_ops;
}

uint32_t Upload(int32_t w, int32_t h, int32_t pixel_type, const void* px) {
  const StripTextureOps ops = Ops();
  // A missing hook looks like a failed upload: the result is 0 and the callers drop the picture.
  return ops.upload ? ops.upload(w, h, pixel_type, px) : 0;
}

std::string TrackAMovie() {
  std::lock_guard<std::mutex> lk(g_video_path_mut);
  return g_video_path;
}
std::string TrackBMovie() {
  std::lock_guard<std::mutex> lk(g_video_path_mut);
  return g_video_path_b;
}

// Track B's current clip: its movie, else the first file of its sequence.
std::string TrackBClip() {
  const std::string movie = TrackBMovie();
  return movie.empty() ? g_sequence_store_b.First() : movie;
}

// The caller holds g_thumbnails_mut_b, since both the per-layer strips and the shown strip change
// here. Only displaced textures that TrackBDisplacedToFree returns after looking at both are
// freed.
void FileTrackB(int32_t layer, int32_t index, uint32_t tex) {
  AdoptStripTexture(tex);
  const bool shows = layer == g_active_layer_idx_b.load();
  std::vector<uint32_t> displaced =
      ReplaceThumbnailTexture(g_layer_thumbnails_b[layer], g_thumbnails_b, shows, index, tex);
  for (uint32_t t : StripTextures::TrackBDisplacedToFree(displaced, g_layer_thumbnails_b, g_thumbnails_b))
    FreeGuardedTexture(t, "track B");
}

void DrainTrackA() {
  std::shared_ptr<ThumbnailData> d;
  // Skipped and dropped pictures count towards the limit too, so a queue full of stale entries
  // cannot prolong the pass.
  for (int n = 0; n < kStripPicturesPerPass && thumbnail_queue.try_pop(d); ++n) {
    if (!d) continue;
    const uint32_t tex = Upload(d->width, d->height, d->pixel_type, d->pixels.data());
    if (!tex) continue;
    // A negative row becomes the largest index, which AddTimelineThumbnail refuses as out of
    // range. A refused texture was not adopted or filed anywhere, so it is removed directly
    // through the hook.
    if (!AddTimelineThumbnail(g_playlist, d->row < 0 ? UINT64_MAX : uint64_t(d->row), d->path, d->layer, d->frame,
                              tex)) {
      if (const StripTextureOps ops = Ops(); ops.remove) ops.remove(tex);
      continue;
    }
    {
      // The playlist lock was released after the texture was filed, so row and path are checked
      // again before the raw pixels are stored.
      std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
      if (d->row >= 0 && size_t(d->row) < g_playlist.size() &&
          NormalizePath(g_playlist[size_t(d->row)].path) == NormalizePath(d->path))
        StoreRawThumbnail(g_playlist, d->row, d->layer, d->frame, d->raw_pixels, d->raw_width, d->raw_height);
    }
    // The shown strip and its aspect change only for the visible row and layer; other pictures
    // wait on their row until SwapStripThumbnails or a row switch brings them up.
    if (d->row == g_current_playlist_idx.load() && d->layer == g_active_layer_idx.load()) {
      if (d->width > 0 && d->height > 0) g_strip_aspect[0].store(float(d->width) / float(d->height));
      std::lock_guard<std::mutex> lk(g_thumbnails_mut_a);
      g_thumbnails_a[d->frame] = tex;
    }
  }
}

void DrainTrackB() {
  std::shared_ptr<ThumbnailData> d;
  for (int n = 0; n < kStripPicturesPerPass && thumbnail_queue_b.try_pop(d); ++n) {
    if (!d) continue;
    // Made for a clip track B had before: dropped.
    if (d->strip_generation >= 0 && d->strip_generation != g_track_b_strip_generation.load()) continue;
    const std::string clip = TrackBClip();
    // A picture that names a path needs a current clip with that same path; one without a path
    // skips this test.
    if (!d->path.empty() && (clip.empty() || NormalizePath(d->path) != NormalizePath(clip))) continue;
    // Coloured with a grade track B no longer has: shown now, regraded soon.
    if (d->generation != g_regrade_generation_b.load()) MarkTrackBRegrade();
    const uint32_t tex = Upload(d->width, d->height, 5121, d->pixels.data());
    if (!tex) continue;
    if (d->width > 0 && d->height > 0) g_strip_aspect[1].store(float(d->width) / float(d->height));
    std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
    FileTrackB(d->layer, d->frame, tex);
    StoreTrackBRawThumbnail(clip, d->layer, d->frame, std::move(d->raw_pixels), d->raw_width, d->raw_height);
  }
}

// A movie is matched by path alone, whatever the frame. In a sequence each frame has its own file,
// so the path has to belong to that frame.
bool TrackAShows(const std::string& path, int32_t frame) {
  const std::string movie = TrackAMovie();
  if (!movie.empty()) return NormalizePath(movie) == NormalizePath(path);
  return SequenceLogic::FrameMatches(g_sequence_store_a.Get(), frame, path);
}
bool TrackBShows(const std::string& path, int32_t frame) {
  const std::string movie = TrackBMovie();
  if (!movie.empty()) return NormalizePath(movie) == NormalizePath(path);
  return SequenceLogic::FrameMatches(g_sequence_store_b.Get(), frame, path);
}

// The track number says who asked: 0 and 1 are the tracks themselves, 100 to 199 a playlist row,
// 200 and up a row asked for by the panel. Track 205 thus means row 5, and its request is marked
// as answered first. Numbers from 2 to 99 are ignored.
void TakeTimelineResult(TimelineThumbnailResult& r) {
  if (r.failed) return;  // the asking view keeps its own record of failed frames
  if (r.track == 0) {
    const int32_t cur = g_current_playlist_idx.load();
    if (!TrackAShows(r.path, r.frame) || g_drop_state.load() == 2 || r.row != cur || cur < 0) return;
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (size_t(cur) >= g_playlist.size()) return;
    PlaylistItem& row = g_playlist[size_t(cur)];
    // For a sequence r.path is the frame's file, so the row is identified by item_path instead.
    if (NormalizePath(row.path) != NormalizePath(r.item_path)) return;
    // Tested before the upload, so a late picture costs no texture.
    if (SequenceThumbFromRam::WorkerPictureIsLate(r.drop_if_late, row.timeline_thumbnails, r.layer, r.frame)) return;
    if (r.layer != g_active_layer_idx.load()) return;
    const uint32_t tex = Upload(r.width, r.height, 5121, r.pixels.data());
    if (!tex) return;
    // Runs with the playlist lock held and may lock it again while releasing the old texture; this
    // works because the mutex is recursive.
    PublishTimelineThumbnail(cur, row, r.layer, r.frame, tex);
    if (r.width > 0 && r.height > 0) g_strip_aspect[0].store(float(r.width) / float(r.height));
    StoreRawThumbnail(g_playlist, cur, r.layer, r.frame, r.raw_pixels, r.raw_width, r.raw_height);
    return;
  }
  if (r.track == 1) {
    if (!TrackBShows(r.path, r.frame)) return;
    if (r.generation != g_regrade_generation_b.load()) MarkTrackBRegrade();
    std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
    if (SequenceThumbFromRam::WorkerPictureIsLate(r.drop_if_late, g_layer_thumbnails_b, r.layer, r.frame)) return;
    if (r.layer != g_active_layer_idx_b.load()) return;
    const uint32_t tex = Upload(r.width, r.height, 5121, r.pixels.data());
    if (!tex) return;
    FileTrackB(r.layer, r.frame, tex);
    StoreTrackBRawThumbnail(TrackBClip(), r.layer, r.frame, std::move(r.raw_pixels), r.raw_width, r.raw_height);
    return;
  }
  if (r.track < 100) return;
  // The panel may ask for this picture again should it get lost below.
  if (r.track >= 200) PlaylistThumbAnswered(r.path, r.frame, r.layer);
  // Other views name a playlist row: the named row when it still shows the
  // path, else the first row that does.
  const int32_t named = r.track < 200 ? r.track - 100 : r.track - 200;
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  int32_t at = -1;
  if (named >= 0 && size_t(named) < g_playlist.size() &&
      NormalizePath(g_playlist[size_t(named)].path) == NormalizePath(r.path))
    at = named;
  // The search runs only if the named row failed the test, for example after rows were reordered;
  // the first match wins when several rows share a path.
  for (size_t i = 0; at < 0 && i < g_playlist.size(); ++i)
    if (NormalizePath(g_playlist[i].path) == NormalizePath(r.path)) at = int32_t(i);
  if (at < 0) return;
  PlaylistItem& row = g_playlist[size_t(at)];
  if (SequenceThumbFromRam::WorkerPictureIsLate(r.drop_if_late, row.timeline_thumbnails, r.layer, r.frame)) return;
  const uint32_t tex = Upload(r.width, r.height, 5121, r.pixels.data());
  if (!tex) return;
  PublishTimelineThumbnail(at, row, r.layer, r.frame, tex);
  StoreRawThumbnail(g_playlist, at, r.layer, r.frame, r.raw_pixels, r.raw_width, r.raw_height);
}

}  // namespace

void SetStripTextureOps(StripTextureOps ops) {
  std::lock_guard<std::mutex> lk(g_ops_mut);
  g_ops = std::move(ops);
}

void DrainStripPictures() {
  DrainTrackA();
  DrainTrackB();
  TimelineThumbnailResult r;
  for (int n = 0; n < kTimelineResultsPerPass && timeline_thumbnail_result_queue.try_pop(r); ++n) {
    TakeTimelineResult(r);
    // A fresh object releases the pixel buffers and keeps no field of this result for the next
    // one.
    r = TimelineThumbnailResult();
  }
}

void SwapStripThumbnails(int track, int32_t /*old_layer*/, int32_t new_layer) {
  // The old layer's textures stay filed under it; the view shows the new one's.
  if (track == 1) {
    std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
    // Indexing creates an empty strip for a layer that has none, so the view goes blank until
    // pictures arrive.
    g_thumbnails_b = g_layer_thumbnails_b[new_layer];
    return;
  }
  std::map<int32_t, uint32_t> shown;
  const int32_t cur = g_current_playlist_idx.load();
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (cur >= 0 && size_t(cur) < g_playlist.size()) {
      const auto& strips = g_playlist[size_t(cur)].timeline_thumbnails;
      // Uses find rather than indexing so that looking at a layer adds no empty strip to the row.
      // Without a current row or strip the view is cleared.
      auto it = strips.find(new_layer);
      if (it != strips.end()) shown = it->second;
    }
  }
  std::lock_guard<std::mutex> lk(g_thumbnails_mut_a);
  // The strip was copied under the playlist lock, so the two locks are not held together here.
  g_thumbnails_a = std::move(shown);
}
