/*
 * Identifies an image from its leading bytes and checks it against the stored record of a note
 * attachment, without decoding pixels. ReadImageHeader tries one probe per format, each of which
 * fills the header only on success, and DecodeAllowed compares that header with the record's type,
 * sides and byte count. The other functions map kinds to content types and extensions, clean
 * display names, test and join paths, and look up why a row was refused.
 */
#include "review/note_attachment.h"

#include <cstring>

// Each row number maps to the media path it was refused for and the refusal's text, the pair
// RefusalTextOf reads.
NoteAttachments::RefusalMemory g_note_refusals;

namespace NoteAttachments {

namespace {

struct KindRow {
  Kind kind;
  const char* content_type;
  const char* extension;
};
// The three lookups by content type and kind all scan this table, so a new kind needs a row here
// as well as a probe in ReadImageHeader.
constexpr KindRow kKinds[] = {
    {kPng, "image/png", ".png"},    {kJpeg, "image/jpeg", ".jpg"}, {kWebp, "image/webp", ".webp"},
    {kExr, "image/x-exr", ".exr"}, {kTiff, "image/tiff", ".tif"},
};

constexpr int32_t kInt32Max = 2147483647;

uint32_t Be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint32_t Be16(const unsigned char* p) { return (uint32_t(p[0]) << 8) | uint32_t(p[1]); }
uint32_t Le16(const unsigned char* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t Le24(const unsigned char* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }

// A value of 2^31 or more would turn negative as int32_t, so it becomes the maximum and still
// reads as a huge side.
int32_t Clamp32(uint32_t v) { return (v & 0x80000000u) ? kInt32Max : static_cast<int32_t>(v); }

bool Png(const unsigned char* b, size_t n, ImageHeader* out) {
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The length test comes first: 24 bytes reach just to the end of the height, the last field
  // read.
  if (n < 24 || std::memcmp(b, sig, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
  *out = ImageHeader{kPng, Clamp32(Be32(b + 16)), Clamp32(Be32(b + 20))};
  return true;
}

bool Jpeg(const unsigned char* b, size_t n, ImageHeader* out) {
  if (n < 4 || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF) return false;
  size_t pos = 2;
  while (pos + 1 < n && b[pos] == 0xFF) {
    size_t m = pos + 1;
    while (m < n && b[m] == 0xFF) ++m;
    if (m >= n) return false;
    const unsigned char marker = b[m];
    // These markers stand alone and have no length field, so only the marker itself is skipped.
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos = m + 1;
      continue;
    }
    // End of image or start of scan: the frame header with the size should have come earlier, so
    // the search stops.
    if (marker == 0xD9 || marker == 0xDA) return false;
    if (m + 2 >= n) return false;
    const uint32_t len = Be16(b + m + 1);
    if (len < 2) return false;
    // C4, C8 and CC lie inside the frame range but do not start a frame, so their segments are
    // skipped like others.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (len >= 7 && m + 8 <= n) {
        *out = ImageHeader{kJpeg, static_cast<int32_t>(Be16(b + m + 6)), static_cast<int32_t>(Be16(b + m + 4))};
        return true;
      }
      return false;
    }
    // The length counts its own two bytes but not the marker: with m = 3 and len = 16 the next
    // marker is expected at 20. As len is at least 2, the walk always advances.
    pos = m + 1 + len;
  }
  return false;
}

bool Webp(const unsigned char* b, size_t n, ImageHeader* out) {
  // 30 bytes cover the furthest read of all three layouts below, so none of them tests the length
  // again.
  if (n < 30 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WEBP", 4) != 0) return false;
  if (std::memcmp(b + 12, "VP8 ", 4) == 0) {
    // The sides after this start code take the low 14 bits of each field; the upper two bits are a
    // scaling hint and are masked off.
    if (b[23] != 0x9D || b[24] != 0x01 || b[25] != 0x2A) return false;
    *out = ImageHeader{kWebp, static_cast<int32_t>(Le16(b + 26) & 0x3FFF), static_cast<int32_t>(Le16(b + 28) & 0x3FFF)};
    return true;
  }
  if (std::memcmp(b + 12, "VP8L", 4) == 0) {
    if (b[20] != 0x2F) return false;
    // Both sides are packed minus one, 14 bits each, so low bits of 639 mean a width of 640.
    const uint32_t v = Le32(b + 21);
    *out = ImageHeader{kWebp, static_cast<int32_t>((v & 0x3FFF) + 1), static_cast<int32_t>(((v >> 14) & 0x3FFF) + 1)};
    return true;
  }
  if (std::memcmp(b + 12, "VP8X", 4) == 0) {
    *out = ImageHeader{kWebp, static_cast<int32_t>(Le24(b + 24) + 1), static_cast<int32_t>(Le24(b + 27) + 1)};
    return true;
  }
  return false;
}

bool Tiff(const unsigned char* b, size_t n, ImageHeader* out) {
  if (n <= 7) return false;
  bool little;
  if (b[0] == 'I' && b[1] == 'I' && b[2] == 0x2A && b[3] == 0x00) little = true;
  else if (b[0] == 'M' && b[1] == 'M' && b[2] == 0x00 && b[3] == 0x2A) little = false;
  else return false;
  auto u16 = [&](size_t at) { return little ? Le16(b + at) : Be16(b + at); };
  auto u32 = [&](size_t at) { return little ? Le32(b + at) : Be32(b + at); };
  const uint32_t ifd = u32(4);
  // An offset below 8 would point into the header itself. The sum is taken in 64 bits so that an
  // offset near 2^32 cannot wrap past the test.
  if (ifd <= 7 || uint64_t(ifd) + 2 > n) return false;
  const uint32_t entries = u16(ifd);
  if (entries == 0) return false;
  int32_t w = 0, h = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t e = uint64_t(ifd) + 2 + uint64_t(i) * 12;
    if (e + 12 > n) return false;
    const uint32_t tag = u16(e), type = u16(e + 2);
    if (tag != 256 && tag != 257) continue;
    int32_t v;
    // A 16-bit value fills the first two bytes of its field in either byte order, so it must not
    // be read as 32 bits.
    if (type == 3) v = static_cast<int32_t>(u16(e + 8));
    else if (type == 4) v = Clamp32(u32(e + 8));
    else return false;
    (tag == 256 ? w : h) = v;
  }
  // A side stays 0 until its tag is found, so this refuses a missing tag as well as a stored zero.
  if (w == 0 || h == 0) return false;
  *out = ImageHeader{kTiff, w, h};
  return true;
}

// Both corners are inclusive, so 0 to 1919 gives 1920. The difference is taken in 64 bits because
// it can exceed int32_t; a reversed pair gives 0.
int32_t Extent(int32_t lo, int32_t hi) {
  const int64_t d = int64_t(hi) - int64_t(lo) + 1;
  if (d < 0) return 0;
  return d > kInt32Max ? kInt32Max : static_cast<int32_t>(d);
}

// A zero-terminated text of at most 256 bytes at `pos`; false when cut short.
bool CText(const unsigned char* b, size_t n, size_t* pos, std::string* text) {
  // The caller's position moves only on success, to the byte after the terminator, and so never
  // beyond n.
  const size_t start = *pos;
  for (size_t i = start; i < n && i - start <= 256; ++i) {
    if (b[i] == 0) {
      text->assign(reinterpret_cast<const char*>(b + start), i - start);
      *pos = i + 1;
      return true;
    }
  }
  return false;
}

}  // namespace

Kind KindOfContentType(const std::string& content_type) {
  for (const KindRow& r : kKinds)
    if (content_type == r.content_type) return r.kind;
  return kNone;
}

std::string ContentTypeOfKind(Kind kind) {
  for (const KindRow& r : kKinds)
    if (r.kind == kind) return r.content_type;
  return std::string();
}

std::string ExtensionOfKind(Kind kind) {
  for (const KindRow& r : kKinds)
    if (r.kind == kind) return r.extension;
  return std::string();
}

std::string DisplayName(const std::string& name_or_path, Kind kind) {
  const size_t slash = name_or_path.find_last_of("/\\");
  const std::string base = slash == std::string::npos ? name_or_path : name_or_path.substr(slash + 1);
  const auto* b = reinterpret_cast<const unsigned char*>(base.data());
  const size_t n = base.size();
  auto cont = [&](size_t i) { return i < n && (b[i] & 0xC0) == 0x80; };
  std::string out;
  // Valid UTF-8 sequences are copied whole, control bytes are dropped, and a byte that starts no
  // valid sequence becomes one underscore.
  for (size_t i = 0; i < n;) {
    const unsigned char c = b[i];
    if (c >= 0x20 && c <= 0x7E) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t v = 0;
    if (c >= 0xC0 && c <= 0xDF && cont(i + 1)) {
      v = (uint32_t(c & 0x1F) << 6) | (b[i + 1] & 0x3F);
      // The range test rejects overlong forms: C0 80 decodes to 0, so its two bytes become two
      // underscores. The longer forms are tested likewise, with surrogates and values past
      // 0x10FFFF refused too.
      if (v > 0x7F) len = 2;
    } else if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
      v = (uint32_t(c & 0x0F) << 12) | (uint32_t(b[i + 1] & 0x3F) << 6) | (b[i + 2] & 0x3F);
      if (v > 0x7FF && !(v >= 0xD800 && v <= 0xDFFF)) len = 3;
    } else if (c >= 0xF0 && c <= 0xF7 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      v = (uint32_t(c & 0x07) << 18) | (uint32_t(b[i + 1] & 0x3F) << 12) | (uint32_t(b[i + 2] & 0x3F) << 6) |
          (b[i + 3] & 0x3F);
      if (v > 0xFFFF && v < 0x110000) len = 4;
    }
    if (len == 0) {
      out.push_back('_');
      ++i;
    } else {
      out.append(base, i, len);
      i += len;
    }
  }
  if (out.size() > 128) {
    // out[cut] is the first byte to go. If it continues a character, the cut moves back to that
    // character's first byte: one at bytes 126 to 128 leaves 126 bytes.
    size_t cut = 128;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  // Happens for a path ending in a separator or a name of control characters only; kPng gives
  // "image.png", a kind without a row just "image".
  if (out.empty()) out = "image" + ExtensionOfKind(kind);
  return out;
}

bool SafeRelativeFile(const std::string& path) {
  if (path.empty() || path.size() > 512) return false;
  if (path[0] == '/' || path[0] == '\\') return false;
  // A colon can introduce a drive letter on Windows, which the leading slash test does not catch.
  if (path.find(':') != std::string::npos) return false;
  // A NUL would end the name early for the system calls that get it.
  if (path.find('\0') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    const size_t sep = path.find_first_of("/\\", start);
    const size_t end = sep == std::string::npos ? path.size() : sep;
    // Only a component of exactly two dots is refused, and both slashes separate on every
    // platform: "a/../b" fails while "a/..b" passes.
    if (end - start == 2 && path[start] == '.' && path[start + 1] == '.') return false;
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // A separator of either kind at the end is reused, so "a/" and "b" give "a/b".
  if (folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

namespace Detail {

bool Exr(const unsigned char* b, size_t n, ImageHeader* out) {
  if (n <= 7 || b[0] != 0x76 || b[1] != 0x2F || b[2] != 0x31 || b[3] != 0x01) return false;
  size_t pos = 8;
  for (int i = 0; i < 1024; ++i) {
    std::string name, type;
    if (!CText(b, n, &pos, &name)) return false;
    // An empty name ends the attribute list, so the window was not found.
    if (name.empty()) return false;
    if (!CText(b, n, &pos, &type)) return false;
    if (n - pos < 4) return false;
    const uint32_t size = Le32(b + pos);
    pos += 4;
    // pos never exceeds n, so the subtraction cannot wrap, while pos + size might where size_t is
    // 32 bits.
    if (size > n - pos) return false;
    if (name == "dataWindow" && type == "box2i" && size == 16) {
      // The four values are x min, y min, x max and y max, so the width pairs offsets 0 and 8 and
      // the height 4 and 12.
      const auto s = [&](size_t at) { return static_cast<int32_t>(Le32(b + pos + at)); };
      *out = ImageHeader{kExr, Extent(s(0), s(8)), Extent(s(4), s(12))};
      return true;
    }
    pos += size;
  }
  return false;
}

}  // namespace Detail

bool ReadImageHeader(const unsigned char* bytes, size_t count, ImageHeader* out) {
  ImageHeader h;
  const bool ok = bytes != nullptr && count >= 4 &&
                  (Png(bytes, count, &h) || Jpeg(bytes, count, &h) || Webp(bytes, count, &h) ||
                   Detail::Exr(bytes, count, &h) || Tiff(bytes, count, &h));
  // The result is written on failure too, so a caller's old header never survives a failed read; a
  // null out only asks for the answer.
  if (!ok) h = ImageHeader{};
  if (out) *out = h;
  return ok;
}

bool DecodeAllowed(const unsigned char* bytes, size_t count, const NoteAttachment& record) {
  ImageHeader h;
  if (!ReadImageHeader(bytes, count, &h)) return false;
  const Kind k = KindOfContentType(record.content_type);
  // The bytes decide the kind: a JPEG recorded as "image/png" is refused, as is a content type
  // without a row in the table.
  if (k == kNone || k != h.kind) return false;
  if (count < 1 || count > static_cast<size_t>(kMaxImageBytes)) return false;
  if (h.width < 1 || h.width > kMaxImageSide || h.height < 1 || h.height > kMaxImageSide) return false;
  // Limits alone are not enough; sides and size must equal the record exactly, so a file changed
  // since it was recorded fails if any of them differs.
  return h.width == record.width && h.height == record.height && static_cast<int64_t>(count) == record.bytes;
}

std::string RefusalTextOf(const RefusalMemory& memory, int32_t row, int32_t row_count,
                          const std::string& row_media_path) {
  auto it = memory.find(row);
  // The end test must precede the use of the entry. Comparing the path keeps an old refusal from
  // showing once the row number belongs to other media.
  if (it == memory.end() || row < 0 || row >= row_count || it->second.first != row_media_path) return std::string();
  return it->second.second;
}

}  // namespace NoteAttachments
