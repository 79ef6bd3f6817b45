/*
 * Moves work between the UI thread and the note image worker. An attach leaves as a job and
 * returns through the shared result queue, where the per-frame pump applies it to a playlist row,
 * posts a notice, installs a picture or runs a task. Rows are read and changed under
 * g_playlist.lock, while the result queue has its own mutex, which the pump releases before it
 * applies anything. InstallNoteImages hands over the wake and the decoder, so it belongs before
 * the first job. An attach that succeeds and a detach end alike: the row's refusal is dropped, the
 * row is marked dirty and the playlist is saved.
 */
#include "app/review/note_images.h"

#include <algorithm>
#include <vector>

#include "app/review/note_editing.h"
#include "app/review/note_image_decode.h"
#include "app/review/note_image_tiles.h"
#include "media/redraw.h"
#include "playlist/playlist_manager.h"
#include "review/note_attachment.h"
#include "ui/shell/notifications.h"

nlohmann::json g_note_attach_last;

namespace {

void WakeForNoteImages() { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Thumbnail); }

// The tile word is looked up by hash at the time of the call, so it tells the tile's present state
// and not one kept with the attachment.
nlohmann::json AttachmentJson(const NoteAttachment& a) {
  return {{"sha256", a.sha256}, {"name", a.name},     {"content_type", a.content_type},
          {"bytes", a.bytes},   {"width", a.width},   {"height", a.height},
          {"tile", NoteTileStateWord(a.sha256)}};
}

}  // namespace

void InstallNoteImages() {
  SetNoteImageWake(&WakeForNoteImages);
  NoteImageDetail::SetDecoder(&DecodeNoteImage);
}

void QueueNoteAttachFile(int32_t row, const std::string& path) {
  NoteImageJob job;
  job.kind = kNoteJobAttach;
  job.row = row;
  job.source = path;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const auto& rows = g_playlist.rows_unlocked();
    // The path is copied now because rows can move before the worker answers, and ApplyNoteAttach
    // finds the row again by it. A row out of range leaves it empty, which ends there as
    // kAttachNoShot.
    if (row >= 0 && static_cast<size_t>(row) < rows.size()) job.media_path = rows[static_cast<size_t>(row)].path;
  }
  QueueNoteImageJob(std::move(job));
}

void ApplyNoteAttach(const NoteImageResult& r) {
  int32_t code = r.code;
  int32_t found = -1;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const size_t count = g_playlist.size();
    if (!r.media_path.empty()) {
      // The remembered row is tried first, so when two rows hold the same media the one that was
      // asked for wins. Otherwise the first row with the path is taken: a job queued for row 4
      // finds its media at row 6 after two rows were inserted above.
      if (r.row >= 0 && static_cast<size_t>(r.row) < count && g_playlist[static_cast<size_t>(r.row)].path == r.media_path)
        found = r.row;
      for (size_t i = 0; found < 0 && i < count; ++i)
        if (g_playlist[i].path == r.media_path) found = static_cast<int32_t>(i);
    }
    // A row that is gone overrides whatever code the worker gave, success included.
    if (found < 0) {
      code = kAttachNoShot;
    } else if (code == kAttachStored) {
      auto& list = g_playlist[static_cast<size_t>(found)].attachments;
      // The duplicate test runs before the limit test, so an image already on a full note is
      // reported as already there and not as one too many.
      for (const NoteAttachment& a : list)
        if (a.sha256 == r.attachment.sha256) code = kAttachAlreadyThere;
      if (code == kAttachStored && list.size() >= NoteAttachments::kMaxImagesPerNote) code = kAttachTooMany;
      if (code == kAttachStored) list.push_back(r.attachment);
    }
  }
  // Written before the early returns, so the status also shows failed attaches; "row" is -1 when
  // no row matched.
  g_note_attach_last = {{"row", found},
                        {"code", NoteAttachRefusalWord(code)},
                        {"reason", NoteAttachRefusalText(code)},
                        {"sha256", r.attachment.sha256}};
  if (found < 0) return;
  if (code != kAttachStored) {
    // The media path is kept with the sentence, since a row number alone could later mean other
    // media.
    g_note_refusals[found] = {r.media_path, NoteAttachRefusalText(code)};
    ShowMediaNotice(NoteAttachRefusalText(code));
    return;
  }
  g_note_refusals.erase(found);
  g_review_dirty.dirty = true;
  g_review_dirty.MarkRow(found);
  g_playlist.AutoSave();
}

void NoteAttachmentsPump() {
  NoteImageQueues& q = NoteImages();
  // The flag is read without the mutex, so a frame with nothing to apply costs no lock.
  if (!q.resultsPending.load()) return;
  std::vector<NoteImageResult> taken;
  {
    std::lock_guard<std::mutex> lk(q.mutex);
    int with_pixels = 0;
    // At most two pictures per frame bound the texture uploads of one frame.
    while (!q.results.empty() && with_pixels < 2) {
      // Only results that carry pixels count towards the limit. With the queue picture, notice,
      // picture, notice, the first three are taken and the last notice waits for the next frame.
      if (!q.results.front().pixels.empty()) ++with_pixels;
      taken.push_back(std::move(q.results.front()));
      q.results.pop_front();
    }
    q.resultsPending = !q.results.empty();
  }
  // Asks for another frame when results were left over, because an idle UI might not draw one by
  // itself.
  if (q.resultsPending.load()) WakeForNoteImages();
  // Applied after the queue's mutex is released. It is not recursive, so a task that took it again
  // on this thread would deadlock.
  for (NoteImageResult& r : taken) {
    switch (r.kind) {
      case kNoteJobAttach:
        ApplyNoteAttach(r);
        break;
      case kNoteJobNotice:
        AddLocalNotification(r.notice, NotificationRoleColour(r.warning ? "notify_error" : "notify_info"));
        if (r.warning) ShowMediaNotice(r.notice);
        break;
      case kNoteJobTile:
      case kNoteJobFull:
        ApplyNoteImagePicture(r);
        break;
      case kNoteJobUiTask:
        if (r.task) r.task();
        break;
      default:
        break;
    }
  }
}

int32_t DetachNoteImage(int32_t row, int64_t index) {
  int32_t left = 0;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return -1;
    auto& list = g_playlist[static_cast<size_t>(row)].attachments;
    // Compared as signed 64-bit values, so a negative index is refused and not turned into a huge
    // unsigned one.
    if (index < 0 || index >= static_cast<int64_t>(list.size())) return -1;
    list.erase(list.begin() + index);
    left = static_cast<int32_t>(list.size());
  }
  // A refusal such as too many images may no longer hold once one is removed.
  g_note_refusals.erase(row);
  g_review_dirty.dirty = true;
  g_review_dirty.MarkRow(row);
  g_playlist.AutoSave();
  return left;
}

std::string NoteAttachmentRefusalFor(int32_t row) {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  const auto& rows = g_playlist.rows_unlocked();
  const std::string path =
      row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[static_cast<size_t>(row)].path : std::string();
  return NoteAttachments::RefusalTextOf(g_note_refusals, row, static_cast<int32_t>(rows.size()), path);
}

nlohmann::json NoteAttachmentsStatusJson() {
  nlohmann::json o = nlohmann::json::object();
  nlohmann::json rows_json = nlohmann::json::array();
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const auto& rows = g_playlist.rows_unlocked();
    for (size_t i = 0; i < rows.size(); ++i) {
      const PlaylistItem& row = rows[i];
      const std::string refusal =
          NoteAttachments::RefusalTextOf(g_note_refusals, static_cast<int32_t>(i), static_cast<int32_t>(rows.size()), row.path);
      nlohmann::json guest = nlohmann::json::array();
      for (const GuestNote& g : row.guest_notes)
        for (const NoteAttachment& a : g.attachments) {
          nlohmann::json e = AttachmentJson(a);
          e["relay_id"] = a.relay_id;
          // A guest image whose hash is not yet a SHA-256 text cannot be looked up in the tile
          // table, so its tile word is replaced.
          if (!NoteAttachments::IsSha256Text(a.sha256)) e["tile"] = "downloading";
          guest.push_back(std::move(e));
        }
      // Rows with nothing to report are left out, so a reader must go by the "row" value and not
      // by the position in the array.
      if (row.attachments.empty() && guest.empty() && refusal.empty()) continue;
      nlohmann::json images = nlohmann::json::array();
      for (const NoteAttachment& a : row.attachments) images.push_back(AttachmentJson(a));
      rows_json.push_back({{"row", static_cast<int32_t>(i)},
                           {"attachments", std::move(images)},
                           {"guest_images", std::move(guest)},
                           {"refusal", refusal}});
    }
  }
  o["rows"] = std::move(rows_json);
  o["last"] = g_note_attach_last;
  o["pending"] = NoteImagesPending();
  o["view"] = NoteFullViewJson();
  o["drop_targets"] = NoteDropTargetsJson();
  o["textures"] = NoteImageTextureCount();
  o["relay"] = {{"jobs", NoteImageJobsOfKind(kNoteJobRelay)}};
  return o;
}
