/*
 * Feeds the rows in list order, then the kept notes, through one running 64-bit state. Row and
 * Kept take the state so far and return the next one; Of and NotesAndDrawingsFingerprint both
 * start from kSeed and call them in the same order, which is what makes their results comparable.
 * Drawings take a side path: each frame is hashed from a fresh seed and the results are added up
 * before they enter the row.
 */
#include "playlist/notes_fingerprint.h"

#include <cstring>

namespace {

constexpr uint64_t kG = 0x9e3779b97f4a7c15ULL;
constexpr uint64_t kP = 0x100000001b3ULL;

struct Mix {
  uint64_t h;
  // The multiplication carries changes only towards higher bits, so the shift afterwards brings
  // the high bits back down. Each step can be undone, so two different states stay different after
  // the same word.
  void Word(uint64_t w) {
    h ^= w;
    h *= kG;
    h ^= h >> 31;
  }
  void Byte(uint8_t b) {
    h ^= b;
    h *= kP;
  }
  void Bytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w = 0;
      // The first byte ends up lowest whatever the machine's byte order. A 12-byte input is mixed
      // as one word and then four single bytes.
      for (int k = 7; k >= 0; --k) w = (w << 8) | p[i + k];
      Word(w);
    }
    for (; i < n; ++i) Byte(p[i]);
  }
  // The length goes first so that neighbouring texts cannot trade characters: "ab" then "c"
  // differs from "a" then "bc".
  void Text(const std::string& s) {
    Word(s.size());
    Bytes(s.data(), s.size());
  }
  // Little-endian bytes of 32-bit values, each mixed as a byte.
  void Le32(uint32_t v) {
    for (int k = 0; k < 4; ++k) Byte(static_cast<uint8_t>(v >> (8 * k)));
  }
};

uint32_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  return u;
}

// Packs the exact bit patterns, so 1.0 and 0.5 give 0x3f0000003f800000.
uint64_t Pair(float lo, float hi) { return static_cast<uint64_t>(Bits(lo)) | (static_cast<uint64_t>(Bits(hi)) << 32); }

void Attachments(Mix& m, const std::vector<NoteAttachment>& list) {
  m.Word(list.size());
  for (const NoteAttachment& a : list) {
    m.Text(a.sha256);
    m.Text(a.name);
  }
}

uint64_t FrameValue(int frame, const std::vector<AnnotationStroke>& strokes) {
  Mix f{NotesFingerprint::kSeed};
  f.Le32(static_cast<uint32_t>(frame));
  f.Word(strokes.size());
  for (const AnnotationStroke& s : strokes) {
    // Twelve bytes per point, laid out end to end before hashing. Two points make three words: x
    // and y of the first, its w with the next x, then the last y and w.
    std::vector<uint8_t> raw(s.points.size() * 12);
    for (size_t i = 0; i < s.points.size(); ++i) {
      const float xyz[3] = {s.points[i].x, s.points[i].y, s.points[i].w};
      for (int k = 0; k < 3; ++k) {
        const uint32_t u = Bits(xyz[k]);
        for (int b = 0; b < 4; ++b) raw[i * 12 + k * 4 + b] = static_cast<uint8_t>(u >> (8 * b));
      }
    }
    f.Bytes(raw.data(), raw.size());
    f.Word(Pair(s.color[0], s.color[1]));
    f.Word(Pair(s.color[2], s.color[3]));
    f.Le32(Bits(s.size));
    f.Le32(Bits(s.feather));
    f.Le32(static_cast<uint32_t>(s.type));
    f.Le32(static_cast<uint32_t>(s.shape_type));
    f.Text(s.text);
    f.Le32(static_cast<uint32_t>(s.font_idx));
    f.Byte(s.is_bold ? 1 : 0);
    f.Byte(s.is_italic ? 1 : 0);
    f.Le32(static_cast<uint32_t>(s.alignment));
    f.Le32(static_cast<uint32_t>(s.track));
    f.Text(s.version);
    f.Le32(static_cast<uint32_t>(s.hold));
    f.Byte(s.proposed ? 1 : 0);
  }
  return f.h;
}

}  // namespace

namespace NotesFingerprint {

uint64_t Row(uint64_t h, const PlaylistItem& row) {
  Mix m{h};
  m.Text(row.path);
  m.Text(row.notes);
  // The note being edited, whole: no length here.
  const std::string editing = NotesBufferText(row);
  m.Bytes(editing.data(), editing.size());
  m.Word(row.guest_notes.size());
  for (const GuestNote& g : row.guest_notes) {
    m.Text(g.author);
    m.Text(g.text);
    Attachments(m, g.attachments);
  }
  Attachments(m, row.attachments);
  // Summed so that the order frames are visited in does not matter.
  uint64_t sum = 0;
  for (const auto& [frame, fa] : row.annotations)
    if (!fa.strokes.empty()) sum += FrameValue(frame, fa.strokes);
  m.Word(sum);
  return m.h;
}

uint64_t Kept(uint64_t h, const std::map<std::string, ClipAnnotations>& kept) {
  Mix m{h};
  for (const auto& [key, clip] : kept) {
    m.Text(key);
    // Counts 1 for a note that is not blank and 1 for each frame with strokes: a note with three
    // drawn frames gives 4. The texts and strokes themselves are not read here.
    uint32_t u = IsBlankText(clip.notes) ? 0 : 1;
    for (const auto& [frame, fa] : clip.annotations)
      if (!fa.strokes.empty()) ++u;
    m.Le32(u);
  }
  return m.h;
}

uint64_t Of(const std::vector<PlaylistItem>& rows, const std::map<std::string, ClipAnnotations>& kept) {
  uint64_t h = kSeed;
  for (const PlaylistItem& row : rows) h = Row(h, row);
  return Kept(h, kept);
}

}  // namespace NotesFingerprint

void NotesAndDrawingsFingerprint(uint64_t& out) {
  // The caller holds the (recursive) lock, so the rows are read in place.
  uint64_t h = NotesFingerprint::kSeed;
  for (size_t i = 0; i < g_playlist.size(); ++i) h = NotesFingerprint::Row(h, g_playlist[i]);
  out = NotesFingerprint::Kept(h, g_playlist.KeptNotesCopy());
}
