/*
 * Keeps a thumbnail per image hash and hands tiles to the interface, decoding each picture on the
 * worker when it is first drawn. NoteAttachmentTileFor looks in g_note_thumbs and queues a job on
 * a miss, and ApplyNoteImagePicture later stores the result there or in the full-size view. Clicks
 * on a row's images come back through ApplyNoteAttachmentRowOut, and those on a guest note's
 * through OpenGuestNoteImage. Both copy the attachment under the playlist lock and open the viewer
 * after releasing it.
 */
#include "app/review/note_image_tiles.h"

#include <GL/gl.h>

#include <algorithm>
#include <optional>

#include "app/review/note_editing.h"
#include "app/review/note_image_decode.h"
#include "playlist/playlist_manager.h"
#include "review/note_attachment.h"

// Keyed by SHA-256 text, so the same picture attached to several rows is decoded once and shares
// one texture.
std::unordered_map<std::string, NoteThumbEntry> g_note_thumbs;

namespace {

void QueueDecode(const NoteAttachment& image, int32_t kind) {
  NoteImageJob job;
  job.kind = kind;
  job.row = -1;
  job.attachment = image;
  QueueNoteImageJob(std::move(job));
}

void FreeTexture(uint32_t& t) {
  if (t) {
    GLuint name = t;
    glDeleteTextures(1, &name);
  }
  t = 0;
}

}  // namespace

NoteAttachmentTile NoteAttachmentTileFor(const NoteAttachment& image) {
  NoteAttachmentTile t;
  t.name = image.name.c_str();
  t.width = image.width;
  t.height = image.height;
  // Without a valid hash there is no key to cache under, so the tile keeps its default state and
  // nothing is queued.
  if (!NoteAttachments::IsSha256Text(image.sha256)) return t;
  const uint64_t generation = NoteAttachmentStoreOfProcess().WriteGeneration();
  auto it = g_note_thumbs.find(image.sha256);
  // A missing picture is asked for again once the store has changed.
  if (it == g_note_thumbs.end() || (it->second.state == 2 && it->second.generation != generation)) {
    NoteThumbEntry& e = g_note_thumbs[image.sha256];
    // State 0 is set before queuing, so the following frames find the entry and do not queue the
    // same picture again while it loads.
    e.state = 0;
    e.generation = generation;
    QueueDecode(image, kNoteJobTile);
    // Inserting may have rehashed the map and made the old iterator invalid.
    it = g_note_thumbs.find(image.sha256);
  }
  t.state = it->second.state;
  t.texture = it->second.texture;
  return t;
}

std::vector<NoteAttachmentTile> NoteAttachmentTilesFor(const std::vector<NoteAttachment>& images) {
  std::vector<NoteAttachmentTile> tiles;
  tiles.reserve(images.size());
  for (const NoteAttachment& a : images) tiles.push_back(NoteAttachmentTileFor(a));
  return tiles;
}

void ApplyNoteAttachmentRowOut(int32_t row, const NoteAttachmentRowOut& out) {
  // Both indexes are negative in a frame without a click, so the lock is not taken for nothing.
  if (out.openIndex < 0 && out.removeIndex < 0) return;
  bool removed_any = false;
  std::optional<NoteAttachment> to_open;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    // The indexes come from what was drawn, and the list may have changed since, so they are
    // checked again under the lock.
    if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return;
    auto& list = g_playlist[static_cast<size_t>(row)].attachments;
    if (out.openIndex >= 0 && static_cast<size_t>(out.openIndex) < list.size())
      to_open = list[static_cast<size_t>(out.openIndex)];
    if (out.removeIndex >= 0 && static_cast<size_t>(out.removeIndex) < list.size()) {
      const std::string sha = list[static_cast<size_t>(out.removeIndex)].sha256;
      auto it = std::find_if(list.begin(), list.end(), [&](const NoteAttachment& a) { return a.sha256 == sha; });
      if (it != list.end()) list.erase(it);
      removed_any = true;
    }
  }
  // The worker's queue is never taken under the playlist's lock.
  if (to_open) OpenNoteFullView(*to_open);
  if (!removed_any) return;
  g_note_refusals.erase(row);
  g_review_dirty.dirty = true;
  g_review_dirty.MarkRow(static_cast<uint64_t>(row));
  g_playlist.AutoSave();
}

void OpenGuestNoteImage(int32_t row, int32_t guest_note, int32_t image) {
  NoteAttachment a;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return;
    const auto& guests = g_playlist[static_cast<size_t>(row)].guest_notes;
    if (guest_note < 0 || static_cast<size_t>(guest_note) >= guests.size()) return;
    const auto& list = guests[static_cast<size_t>(guest_note)].attachments;
    if (image < 0 || static_cast<size_t>(image) >= list.size()) return;
    a = list[static_cast<size_t>(image)];
  }
  if (NoteAttachments::IsSha256Text(a.sha256)) OpenNoteFullView(a);
}

std::string NoteTileStateWord(const std::string& sha256) {
  const auto it = g_note_thumbs.find(sha256);
  if (it == g_note_thumbs.end()) return "not_drawn";
  switch (it->second.state) {
    case 1:
      return "ready";
    case 2:
      return "missing";
    case 3:
      return "unreadable";
    // State 0, a picture still waiting for the worker, lands here.
    default:
      return "loading";
  }
}

int32_t NoteImageTextureCount() {
  int32_t n = g_note_view.texture ? 1 : 0;
  for (const auto& [sha, e] : g_note_thumbs) n += e.texture ? 1 : 0;
  return n;
}

// Calls GL to delete and create textures, so it belongs on the UI thread, after the worker has
// finished the job.
void ApplyNoteImagePicture(const NoteImageResult& r) {
  if (r.kind == kNoteJobTile) {
    NoteThumbEntry& e = g_note_thumbs[r.image.sha256];
    FreeTexture(e.texture);
    if (!r.found) {
      // Set with the generation from queuing time still in the entry, so a store write made while
      // the job ran leads to a new try.
      e.state = 2;
    } else if (r.pixels.empty()) {
      e.state = 3;
    } else {
      e.texture = NoteImageTexture(r.pixels, r.width, r.height);
      e.state = 1;
    }
    return;
  }
  if (r.kind != kNoteJobFull) return;
  // A picture for a viewer that closed or moved on is dropped.
  if (!g_note_view.open || g_note_view.attachment.sha256 != r.image.sha256) return;
  // Opening the same image twice in a row queues two jobs that both match the viewer; the second
  // result replaces the first one's texture, which would otherwise leak.
  FreeTexture(g_note_view.texture);
  if (!r.pixels.empty()) g_note_view.texture = NoteImageTexture(r.pixels, r.width, r.height);
  g_note_view.failed = r.pixels.empty();
}
