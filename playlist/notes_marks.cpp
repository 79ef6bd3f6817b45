/*
 * Decides which mark a note card gets by comparing a signature of the row's present content with
 * the one kept in its publish record. NotesContentSignature covers what a publish sends and must
 * come out the same in every run, while NotesTabGeneration is a cheaper value over the whole list
 * that only tells when cached results are stale. NotesRowMark uses the second to decide when to
 * recompute the first for all rows, then leaves the verdict to NotesRowMarkOf.
 */
#include "playlist/notes_marks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "trackers/tracker_link.h"

namespace {

struct Fnv {
  uint64_t h;
  void Byte(uint8_t b) {
    h ^= b;
    h *= kNotesSignaturePrime;
  }
  void Bytes(const std::string& s) {
    for (char c : s) Byte(static_cast<uint8_t>(c));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
};

// Not symmetric: mixing A then B gives another value than B then A, so moving a row or swapping
// two fields changes the generation.
uint64_t Mix(uint64_t g, uint64_t v) { return g ^ (v + 0x9e3779b97f4a7c15ULL + (g << 6) + (g >> 2)); }
// std::hash may differ between library builds, so values made from it must stay out of anything
// stored. NotesContentSignature uses Fnv for that reason.
uint64_t TextHash(const std::string& s) { return std::hash<std::string>{}(s); }

uint64_t ImagesValue(const std::vector<NoteAttachment>& images) {
  Fnv f{static_cast<uint64_t>(images.size()) ^ kNotesSignatureBasis};
  for (const NoteAttachment& a : images) f.Bytes(a.sha256);
  return f.h;
}

const char* const kToPublishTip =
    "Not sent yet, or changed since it was: Publish... sends it (an unchanged note never goes twice)";

}  // namespace

// Guest notes without text are skipped, and a blank line separates the parts. A row text "Fix
// edge" and a nameless guest's "ok" become "Fix edge", an empty line, then "Guest: ok".
std::string NoteTextWithGuests(const PlaylistItem& row) {
  std::string text = RowCurrentNoteText(row);
  for (const GuestNote& g : row.guest_notes) {
    if (g.text.empty()) continue;
    if (!text.empty()) text += "\n\n";
    text += (g.author.empty() ? std::string("Guest") : g.author) + ": " + g.text;
  }
  return text;
}

std::vector<NoteAttachment> TrackerNoteImagesOf(const PlaylistItem& row) {
  std::vector<NoteAttachment> out = row.attachments;
  for (const GuestNote& g : row.guest_notes)
    for (const NoteAttachment& a : g.attachments) {
      // Guest images count only with a digest of full length, 64 characters. The row's own images
      // are taken as they are.
      if (a.sha256.size() != 64) continue;
      if (std::any_of(out.begin(), out.end(), [&](const NoteAttachment& o) { return o.sha256 == a.sha256; })) continue;
      out.push_back(a);
    }
  return out;
}

uint64_t NotesContentSignature(const PlaylistItem& row) {
  Fnv f{kNotesSignatureBasis};
  f.Bytes(NoteRange::ContentKey(NoteTextWithGuests(row), row.note_range));
  std::vector<int> frames;
  for (const auto& [frame, fa] : row.annotations)
    if (!fa.strokes.empty()) frames.push_back(frame);
  // Strokes are hashed in ascending frame order, so the signature does not depend on how the
  // container walks its frames.
  std::sort(frames.begin(), frames.end());
  for (int frame : frames) {
    f.U32(static_cast<uint32_t>(frame));
    for (const AnnotationStroke& s : row.annotations.at(frame).strokes) {
      f.F32(s.size);
      f.F32(s.feather);
      for (float c : s.color) f.F32(c);
      f.U32(static_cast<uint32_t>(s.type));
      f.U32(static_cast<uint32_t>(s.shape_type));
      f.U32(static_cast<uint32_t>(s.track));
      f.Bytes(s.text);
      for (const StrokePoint& p : s.points) {
        f.F32(p.x);
        f.F32(p.y);
      }
    }
  }
  const std::vector<NoteAttachment> images = TrackerNoteImagesOf(row);
  // Mixed in only when there are images, so a row without any keeps the signature its text and
  // drawings alone give. Folding in a value for an empty list would change signatures already
  // stored.
  if (!images.empty()) f.h = (f.h ^ ImagesValue(images)) * kNotesSignaturePrime;
  return f.h;
}

std::string NotesContentSignatureText(uint64_t signature) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(signature));
  return text;
}

uint64_t NotesTabGeneration(const std::vector<PlaylistItem>& rows) {
  uint64_t g = (static_cast<uint64_t>(rows.size()) - 0x436b563d7c8d624bULL) ^ 0x14650fb0739d0383ULL;
  for (const PlaylistItem& r : rows) {
    g = Mix(g, TextHash(r.path));
    g = Mix(g, static_cast<uint64_t>(static_cast<int64_t>(r.duration_frames)));
    g = Mix(g, r.is_video ? 1 : 2);
    g = Mix(g, static_cast<uint64_t>(static_cast<int64_t>(r.status)));
    g = Mix(g, TextHash(r.notes));
    g = Mix(g, TextHash(RowCurrentNoteText(r)));
    // The range too: a range-only change must turn "Published" back.
    g = Mix(g, (static_cast<uint64_t>(static_cast<uint32_t>(r.note_range.note_in)) << 32) |
                   static_cast<uint32_t>(r.note_range.note_out));
    g = Mix(g, r.guest_notes.size());
    for (const GuestNote& n : r.guest_notes) g = Mix(g, TextHash(n.author + "\n" + n.text) ^ ImagesValue(n.attachments));
    g = Mix(g, ImagesValue(r.attachments));
    g = Mix(g, TextHash(r.display_name));
    const TrackingMetadata& t = r.x_tracking;
    for (const std::string* s : {&t.tracker_kind, &t.tracker_site, &t.task_id, &t.shot_id, &t.version_id, &t.shot_name,
                                 &t.published.hash, &t.published.content, &t.published.note_id})
      g = Mix(g, TextHash(*s));
    g = Mix(g, static_cast<uint64_t>(t.shotgrid_version_id) ^ TextHash(t.ftrack_id));
    // Frames are added up, so their order does not matter. Stroke contents are not read, which
    // keeps this quick; the number of strokes, the points and the undo and redo depths stand in
    // for them.
    uint64_t drawings = 0;
    for (const auto& [frame, fa] : r.annotations) {
      const uint64_t k = static_cast<uint32_t>(frame), s = fa.strokes.size();
      uint64_t m = ((k * 0x100000001b3ULL) ^ (s << 20)) + fa.undo_stack.size() * 0x9e3779b1ULL +
                   fa.redo_stack.size() * 0x85ebca77ULL;
      if (s != 0) {
        uint64_t c = 0;
        // The extra 1 makes a stroke without points count too. Strokes of 10 and 5 points give 11
        // + 6 = 17.
        for (const AnnotationStroke& st : fa.strokes) c += st.points.size() + 1;
        m += c * 0xc2b2ae3dULL;
      }
      drawings += m * 0xff51afd7ed558ccdULL + (m >> 29);
    }
    g = Mix(g, drawings);
  }
  return g;
}

// The link to a tracker is tested before the publish record, so an unlinked row with content gets
// 3 even if it carries a record. For 0 the tip is left untouched, so the caller must not expect it
// to be cleared.
int32_t NotesRowMarkOf(const PlaylistItem& row, bool has_content, uint64_t signature, std::string* tip) {
  if (!TrackerNoteTargetFor(row.x_tracking).found) {
    if (!has_content) return 0;
    if (tip) *tip = "This shot was not loaded from a tracker: there is no tracker shot to publish it to";
    return 3;
  }
  if (!has_content) return 0;
  const TrackingPublished& p = row.x_tracking.published;
  // Both record fields must be filled in. An empty content field can never equal the 16 digits, so
  // such a row stays at 1.
  if (!p.hash.empty() && !p.content.empty() && p.content == NotesContentSignatureText(signature)) {
    if (tip) {
      *tip = "Published";
      if (!p.at.empty()) *tip += " on " + p.at;
      *tip += " to " + row.x_tracking.tracker_site;
    }
    return 2;
  }
  if (tip) *tip = kToPublishTip;
  return 1;
}

int32_t NotesRowMark(int32_t index, const std::vector<PlaylistItem>& rows, bool has_content, uint64_t generation,
                     NotesKeptValue<std::vector<uint64_t>>& cache, std::string* tip) {
  if (index < 0 || static_cast<size_t>(index) >= rows.size()) return 0;
  const PlaylistItem& row = rows[static_cast<size_t>(index)];
  // Signatures only for rows that could be published: the cheap checks first.
  if (!TrackerNoteTargetFor(row.x_tracking).found || !has_content || row.x_tracking.published.hash.empty())
    return NotesRowMarkOf(row, has_content, 0, tip);
  // The valid flag is needed because 0 can be a real generation. The values are stored by row
  // position, so the generation passed in has to belong to these same rows.
  if (!cache.valid || cache.key != generation) {
    cache.value.clear();
    for (const PlaylistItem& r : rows) cache.value.push_back(NotesContentSignature(r));
    cache.key = generation;
    cache.valid = true;
  }
  const uint64_t sig = static_cast<size_t>(index) < cache.value.size() ? cache.value[static_cast<size_t>(index)] : 0;
  return NotesRowMarkOf(row, has_content, sig, tip);
}
