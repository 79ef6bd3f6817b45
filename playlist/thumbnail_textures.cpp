/*
 * Turns finished pictures into textures, through operations installed from outside.
 * DrainThumbnailResults empties the two result queues, and each result is checked against the row,
 * popup entry or strip it was made for, because that may have changed while the worker ran.
 * GenerateThumbnailForFrame takes the direct way from a decoded frame to a timeline texture and
 * offers the raw floats for keeping, so that later regrades need no decoding. Rows are read and
 * written under the store's lock.
 */
#include "playlist/thumbnail_textures.h"

#include <mutex>

#include "app/core/log.h"
#include "app/core/text.h"
#include "kevo/kevo_bc6h.h"
#include "media/sequence_layers.h"
#include "playlist/drops.h"
#include "playlist/playlist_manager.h"
#include "playlist/strip_textures.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/track_b_strip.h"

namespace {

// A local static is built at first use, so the operations can be installed at any point of
// start-up.
ThumbnailTextureOps& Ops() {
  static ThumbnailTextureOps ops;
  return ops;
}

// Reads the rows without locking; the caller must hold the store's lock.
bool AnyRowShowsCard(const PlaylistManager& store, uint32_t texture) {
  for (const PlaylistItem& r : store.rows_unlocked())
    if (r.thumbnail_texture == texture) return true;
  return false;
}

// The row's kept card picture, with the row's byte counter following it.
void KeepCardRaw(PlaylistItem& row, std::vector<float>&& raw, int32_t w, int32_t h) {
  const uint64_t old_bytes = uint64_t(row.thumbnail_pixels.size()) * sizeof(float);
  // Stops at zero, since an unsigned counter smaller than the old picture's bytes would wrap to a
  // huge value.
  row.raw_thumbnail_bytes = row.raw_thumbnail_bytes >= old_bytes ? row.raw_thumbnail_bytes - old_bytes : 0;
  // The old picture goes even when the new one is refused, so a raw picture of the previous card
  // never stays beside the new texture.
  row.thumbnail_pixels.clear();
  row.thumbnail_width = 0;
  row.thumbnail_height = 0;
  // A result that brought no raw pixels ends here too. The row then keeps no card picture, and its
  // next regrade has to request a new one.
  if (w < 1 || h < 1 || raw.size() != size_t(w) * size_t(h) * 4) {
    NoteRawThumbnailRefused("card", raw.size(), w, h);
    return;
  }
  row.raw_thumbnail_bytes += uint64_t(raw.size()) * sizeof(float);
  row.thumbnail_pixels = std::move(raw);
  row.thumbnail_width = w;
  row.thumbnail_height = h;
}

bool SamePath(const std::string& a, const std::string& b) { return NormalizePath(a) == NormalizePath(b); }

// Tells whether the row still uses this very texture for the frame; a regrade must not write into
// one that was replaced.
bool RowListsTimelineTexture(const PlaylistItem& row, int32_t layer, int32_t frame, uint32_t texture) {
  auto l = row.timeline_thumbnails.find(layer);
  if (l == row.timeline_thumbnails.end()) return false;
  auto f = l->second.find(frame);
  return f != l->second.end() && f->second == texture;
}

}  // namespace

void SetThumbnailTextureOps(ThumbnailTextureOps ops) { Ops() = std::move(ops); }
const ThumbnailTextureOps& ThumbnailTextures() { return Ops(); }

bool AcceptThumbnailResult(PlaylistManager& store, ThumbnailResult&& r) {
  const ThumbnailTextureOps& ops = Ops();
  if (r.row < 0) {
    // Undoes the popup numbering: row -1 is slot 0 and row -3 is slot 2.
    const size_t slot = size_t(-1 - int64_t(r.row));
    if (slot >= g_dir_import_textures.size() || slot >= g_dir_import_items.size()) return false;
    if (!SamePath(g_dir_import_items[slot], r.path) || !ops.create) return false;
    const uint32_t tex = ops.create(r.width, r.height, r.pixels.data());
    if (tex == 0) return false;
    // The old texture is removed only after the new one exists, so a failed creation leaves the
    // popup's picture in place.
    if (g_dir_import_textures[slot] != 0 && ops.remove) ops.remove(g_dir_import_textures[slot]);
    g_dir_import_textures[slot] = tex;
    return true;
  }
  std::lock_guard<std::recursive_mutex> lk(store.lock);
  if (size_t(r.row) >= store.size()) return false;
  PlaylistItem& row = store[size_t(r.row)];
  if (!SamePath(row.path, r.path)) {
    // The row shows another file now (relinked, moved): ask for that one.
    RequestPlaylistThumbnail(r.row, row.path);
    return false;
  }
  // The create operation gets a bare pointer, so the buffer must first be known to hold 4 bytes
  // per pixel: 57600 for 160 x 90.
  if (!ops.create || r.width < 1 || r.height < 1 || r.pixels.size() < size_t(r.width) * size_t(r.height) * 4)
    return false;
  const uint32_t tex = ops.create(r.width, r.height, r.pixels.data());
  if (tex == 0) return false;
  const uint32_t old = row.thumbnail_texture;
  row.thumbnail_texture = tex;
  AdoptStripTexture(tex);
  // Rows can share a card texture, so the old one is freed only when no row shows it. The new
  // texture must already be assigned, or the search would find this row itself.
  if (old != 0 && old != tex && !AnyRowShowsCard(store, old)) FreeStripTexture(old, "card replaced");
  if (LogVerboseEnabled()) LogTrace("[Thumbs] card published for " + r.path);
  // Done only once the texture is in place; the earlier returns leave the row's old texture and
  // raw picture together.
  KeepCardRaw(row, std::move(r.raw_pixels), r.raw_width, r.raw_height);
  store.rows_revision.fetch_add(1);
  return true;
}

// Writes into the existing texture, so its id and whatever refers to it stay valid. This is why
// the id must still belong to the same card, frame or strip entry; a mismatch drops the result.
bool AcceptRegradeResult(PlaylistManager& store, const RegradeGenerations& now, ThumbnailRegradeResult&& r) {
  if (r.generation != RegradeGenerationOf(now, r.kind) || r.texture == 0) return false;
  const ThumbnailTextureOps& ops = Ops();
  if (!ops.replace || r.pixels.empty()) return false;
  if (r.kind == ThumbnailRegradeKind::TrackB) {
    // Track B may have been given another clip, or the strip replaced the
    // texture, since the job was made.
    const std::string clip = CurrentTrackBClipIdentity();
    if (clip.empty() || !SamePath(clip, r.path)) return false;
    std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
    if (TrackBStripTexture(r.layer, r.frame) != r.texture) return false;
    // Written while the strip's lock is held, so code that takes the lock cannot swap the texture
    // between the check and the write.
    return ops.replace(r.texture, r.width, r.height, r.pixels.data());
  }
  std::lock_guard<std::recursive_mutex> lk(store.lock);
  if (r.row < 0 || size_t(r.row) >= store.size()) return false;
  PlaylistItem& row = store[size_t(r.row)];
  if (!SamePath(row.path, r.path)) return false;
  // Card jobs carry frame -1, timeline jobs a frame from 0 up, which decides where the texture is
  // looked up.
  if (r.frame >= 0) {
    if (!RowListsTimelineTexture(row, r.layer, r.frame, r.texture)) return false;
  } else if (row.thumbnail_texture != r.texture) {
    return false;
  }
  return ops.replace(r.texture, r.width, r.height, r.pixels.data());
}

// The limit applies to each queue by itself, so a limit of 4 can take 8 results. The return value
// counts dropped results as well as accepted ones.
int DrainThumbnailResults(PlaylistManager& store, int limit) {
  int taken = 0;
  ThumbnailResult r;
  for (int n = 0; n < limit && thumbnail_result_queue.try_pop(r); ++n) {
    AcceptThumbnailResult(store, std::move(r));
    // Puts the moved-from object back to its defaults before it is filled again.
    r = ThumbnailResult();
    ++taken;
  }
  const RegradeGenerations now = RegradeGenerationsNow();
  ThumbnailRegradeResult g;
  for (int n = 0; n < limit && thumbnail_regrade_result_queue.try_pop(g); ++n) {
    AcceptRegradeResult(store, now, std::move(g));
    g = ThumbnailRegradeResult();
    ++taken;
  }
  return taken;
}

namespace {
ThumbnailTwinReader g_thumbnail_twin_reader;
}  // namespace

void SetThumbnailTwinReader(ThumbnailTwinReader reader) { g_thumbnail_twin_reader = std::move(reader); }

void GenerateThumbnailForFrame(PlaylistManager& store, int32_t row, int32_t layer, int32_t frame,
                               const SharedFrame& f) {
  {
    // The lock is held only for short steps, not during decoding or colour work. Rows can
    // disappear in between, so the index is checked again each time the lock is retaken.
    std::lock_guard<std::recursive_mutex> lk(store.lock);
    if (row < 0 || size_t(row) >= store.size()) return;
  }
  if (!f || !f->complete() || !f->pixels || f->pixels->empty() || f->placeholder) return;
  if (f->gpu_tag == GpuTag::kKevoGpu) {
    SharedFrame twin = g_thumbnail_twin_reader ? g_thumbnail_twin_reader(*f) : nullptr;
    // Only a twin without a GPU tag is passed on, so the call nests one level at most. With no
    // reader installed, or no such twin, the frame gets no thumbnail.
    if (twin && twin->gpu_tag == GpuTag::kNone) GenerateThumbnailForFrame(store, row, layer, frame, twin);
    return;
  }
  // The planes routes keep no CPU copy this build can read back.
  if (f->gpu_tag == GpuTag::kYuvPlanes || f->gpu_tag == GpuTag::kProResPacket) return;
  const int32_t w = f->width, h = f->height;
  if (w < 1 || h < 1) return;
  int32_t H = 0;
  std::vector<float> raw;
  if (f->gpu_tag != GpuTag::kNone) {
    // BC6H blocks: decoded into half-float RGBA, black and transparent when
    // the buffer is too short to hold them.
    std::vector<uint16_t> halves(size_t(w) * size_t(h) * 4, 0);
    // Blocks cover 4 x 4 pixels and partial ones count as whole: a width of 1921 needs 481 blocks.
    // Each takes 16 bytes, so 1920 x 1080 needs 129600 blocks, or 2073600 bytes.
    const size_t blocks = size_t((w + 3) / 4) * size_t((h + 3) / 4);
    if (f->pixels->size() >= blocks * 16) {
      std::span<const kevo::KevoBC6HBlock> span(reinterpret_cast<const kevo::KevoBC6HBlock*>(f->pixels->data()),
                                                blocks);
      kevo::decompressBC6HToImage(span, uint32_t(w), uint32_t(h), 4, halves.data());
    }
    raw = SampleThumbnailFloat(halves.data(), halves.size() * 2, w, h, GlType::kHalfFloat, 4, H);
  } else {
    // Sample types other than half and full float are read as bytes.
    const uint32_t type = (f->gl_type == GlType::kHalfFloat || f->gl_type == GlType::kFloat) ? f->gl_type
                                                                                              : GlType::kUnsignedByte;
    raw = SampleThumbnailFloat(f->pixels->data(), f->pixels->size(), w, h, type, f->has_alpha ? 4 : 3, H);
  }
  if (raw.empty()) return;
  // A second copy is needed because storing moves the pixels out, while the colour step below
  // still uses them.
  std::vector<float> kept = raw;
  StoreRawThumbnail(store, row, layer, frame, kept, kThumbnailWidth, H);
  PlaylistItem live;
  {
    std::lock_guard<std::recursive_mutex> lk(store.lock);
    if (size_t(row) >= store.size()) return;
    // The grade is copied under the lock, so the colour step can run without it.
    live = ThumbnailGradingSnapshot(store[size_t(row)]);
  }
  int32_t tw = kThumbnailWidth, th = H;
  std::vector<uint8_t> pixels;
  if (!ProcessThumbnailPixels(std::move(raw), tw, th, live, pixels)) return;
  const ThumbnailTextureOps& ops = Ops();
  if (!ops.create) return;
  const uint32_t tex = ops.create(tw, th, pixels.data());
  if (tex == 0) return;
  std::lock_guard<std::recursive_mutex> lk(store.lock);
  if (size_t(row) >= store.size()) {
    // The row went away while the texture was being made. Nothing else knows the texture yet, so
    // it has to be removed here or it would leak.
    if (ops.remove) ops.remove(tex);
    return;
  }
  PublishTimelineThumbnail(row, store[size_t(row)], layer, frame, tex);
}

// Makes a timeline thumbnail from the frame on screen, for the current row and active layer.
// Videos are matched by path, while the clip name "seq" stands for any row that is not a video.
void ThumbnailOfShownFrame(const std::string& shown_clip, const SharedFrame& f, int32_t frame) {
  const int32_t row = g_current_playlist_idx.load();
  if (row < 0 || frame < 0 || !f || !f->complete() || f->placeholder) return;
  const int32_t layer = g_active_layer_idx.load();
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (size_t(row) >= g_playlist.size()) return;
    const PlaylistItem& r = g_playlist[size_t(row)];
    // The picture must be the row's own, not the last one of the row before.
    if (r.is_video ? !SamePath(shown_clip, r.path) : shown_clip != "seq") return;
    // A listed texture of 0 counts as missing, so such a frame is still made.
    auto l = r.timeline_thumbnails.find(layer);
    if (l != r.timeline_thumbnails.end() && l->second.count(frame) && l->second.at(frame) != 0) return;
  }
  GenerateThumbnailForFrame(g_playlist, row, layer, frame, f);
}

void FreeDirImportTextures() {
  const ThumbnailTextureOps& ops = Ops();
  for (uint32_t& t : g_dir_import_textures) {
    if (t != 0 && ops.remove) ops.remove(t);
    // Clearing the slot keeps a second call from removing the same texture twice; the list keeps
    // its length.
    t = 0;
  }
}
