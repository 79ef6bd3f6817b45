/*
 * Builds small picture headers byte by byte and checks what the header reader, the decode gate and
 * the record helpers answer for them. The builders in the unnamed namespace produce PNG, JPEG,
 * WebP, EXR and TIFF starts with just enough structure to be walked, and the tests change single
 * bytes, lengths or order to reach each refusal. The later tests cover the record itself: content
 * types, display names, relative paths, remembered refusals and moves. The tests share no state,
 * so they can run in whatever order.
 */
#include "review/note_attachment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NoteAttachments;

namespace {

using Bytes = std::vector<unsigned char>;

// Overwrites in place, so the buffer must already reach at + 4; PutLe32 appends instead. Storing
// into an unsigned char keeps the low eight bits of each shift.
void PutBe32(Bytes& b, size_t at, uint32_t v) {
  b[at] = v >> 24; b[at + 1] = v >> 16; b[at + 2] = v >> 8; b[at + 3] = v;
}
void PutLe32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void PutText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Grows to at least 24 bytes first, so that the writes at 16 and 20 stay inside the buffer, and
// cuts to the wanted size last. With size 23 the final byte of the height is gone, which is the
// shortest miss a reader must refuse.
Bytes Png(uint32_t w, uint32_t h, size_t size = 33) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  b.resize(std::max<size_t>(size, 24));
  PutBe32(b, 16, w);
  PutBe32(b, 20, h);
  b.resize(size);
  return b;
}

// SOI, then the given segments (marker, payload without length).
Bytes Jpeg(const std::vector<std::pair<unsigned char, Bytes>>& segments) {
  Bytes b = {0xFF, 0xD8};
  for (const auto& [m, payload] : segments) {
    b.push_back(0xFF);
    b.push_back(m);
    // A JPEG segment length counts its own two bytes but not the marker: a 14 byte payload is
    // written as 00 10.
    const size_t len = payload.size() + 2;
    b.push_back(len >> 8);
    b.push_back(len & 0xFF);
    b.insert(b.end(), payload.begin(), payload.end());
  }
  return b;
}
// Height goes before width, as in a JPEG frame header: 800 x 600 puts 02 58 first and then 03 20.
// Swapping them would still parse, with the sides exchanged.
Bytes Sof(uint16_t w, uint16_t h) { return {8, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w), 3, 1, 0x22, 0}; }

// The chunk name must have four characters, hence the trailing space in "VP8 ", or the offsets the
// tests poke would shift. It ends at byte 16, the chunk size at 16 to 19 stays zero, and the
// chunk's data starts at 20.
Bytes Riff(const char* chunk) {
  Bytes b;
  PutText(b, "RIFF");
  PutLe32(b, 100);
  PutText(b, "WEBP");
  PutText(b, chunk);
  b.resize(30, 0);
  return b;
}

// Name and type each end in a zero byte, and the little-endian size covers the value alone. A
// walker needs that size to step over attributes it does not want.
void ExrAttr(Bytes& b, const std::string& name, const std::string& type, const Bytes& value) {
  PutText(b, name); b.push_back(0);
  PutText(b, type); b.push_back(0);
  PutLe32(b, static_cast<uint32_t>(value.size()));
  b.insert(b.end(), value.begin(), value.end());
}
// Both corners belong to the window, so a side is max - min + 1. The cast keeps the bit pattern of
// negative corners: -20 is stored as EC FF FF FF.
Bytes Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Bytes v;
  for (int32_t x : {x0, y0, x1, y1}) PutLe32(v, static_cast<uint32_t>(x));
  return v;
}
Bytes Exr(bool with_window, int32_t x0 = 0, int32_t y0 = 0, int32_t x1 = 1919, int32_t y1 = 1079) {
  Bytes b = {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0};
  ExrAttr(b, "channels", "chlist", Bytes(18, 0));
  ExrAttr(b, "dataWindow", "box2f", Bytes(16, 0));  // wrong type: skipped
  if (with_window) ExrAttr(b, "dataWindow", "box2i", Box(x0, y0, x1, y1));
  // An empty name, which is a lone zero byte, ends the attribute list.
  b.push_back(0);
  return b;
}

// One directory entry holding a single value. Tags 256 and 257 are the TIFF width and length;
// types 3, 4 and 5 are SHORT, LONG and RATIONAL.
struct TiffEntry {
  uint16_t tag, type;
  uint32_t value;
};
Bytes Tiff(bool big, const std::vector<TiffEntry>& entries) {
  Bytes b;
  auto u16 = [&](uint16_t v) {
    if (big) { b.push_back(v >> 8); b.push_back(v); } else { b.push_back(v); b.push_back(v >> 8); }
  };
  auto u32 = [&](uint32_t v) {
    if (big) { for (int i = 3; i >= 0; --i) b.push_back(v >> (8 * i)); } else { for (int i = 0; i < 4; ++i) b.push_back(v >> (8 * i)); }
  };
  if (big) PutText(b, "MM"); else PutText(b, "II");
  u16(42);
  // The first directory starts at byte 8, directly behind the eight byte header, so the entry
  // count has to be written next.
  u32(8);
  u16(static_cast<uint16_t>(entries.size()));
  for (const TiffEntry& e : entries) {
    u16(e.tag);
    u16(e.type);
    u32(1);
    // A SHORT fills the first two bytes of the four byte value field and the rest is padding. In
    // big-endian order 640 is 02 80 00 00; reading the field as one 32-bit number would give a
    // wrong size.
    if (e.type == 3) { u16(static_cast<uint16_t>(e.value)); u16(0); } else { u32(e.value); }
  }
  u32(0);
  return b;
}

}  // namespace

TEST(NoteImageHeader, EachKindFromItsBytes) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool ok;
    Kind kind;
    int32_t w, h;
  };
  Bytes vp8 = Riff("VP8 ");
  vp8[23] = 0x9D; vp8[24] = 0x01; vp8[25] = 0x2A;
  // The side is the low 14 bits of a little-endian pair: 0xC140 & 0x3FFF = 0x0140, which is 320.
  vp8[26] = 0x40; vp8[27] = 0xC1;  // 0x0140 plus scale bits that are masked off
  vp8[28] = 0xF0; vp8[29] = 0x00;
  Bytes vp8_no_code = vp8;
  vp8_no_code[24] = 0x02;
  Bytes vp8l = Riff("VP8L");
  vp8l[20] = 0x2F;  // 1 x 1: both fields 0
  Bytes vp8l_big = Riff("VP8L");
  vp8l_big[20] = 0x2F;
  {  // 640 x 480: 639 | 479 << 14
    const uint32_t v = 639u | (479u << 14);
    // The packed word is little-endian and starts at byte 21, after the signature byte. Each side
    // takes 14 bits and is stored less one.
    for (int i = 0; i < 4; ++i) vp8l_big[21 + i] = (v >> (8 * i)) & 0xFF;
  }
  Bytes vp8x = Riff("VP8X");
  // The extended header stores each side less one in three little-endian bytes: 7F 07 00 is 0x077F
  // = 1919. Bytes 26 and 29 stay zero from Riff.
  vp8x[24] = 0x7F; vp8x[25] = 0x07;  // 1919 + 1
  vp8x[27] = 0x37; vp8x[28] = 0x04;  // 1079 + 1
  Bytes riff_other = Riff("ALPH");
  Bytes short_webp = vp8x;
  // The last byte of the height sits at offset 29, so 29 bytes are one too few.
  short_webp.resize(29);

  Bytes app0 = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  // The walk has to step over three segments to reach the frame. Marker 0xC4 lies between the
  // frame markers numerically but holds Huffman tables, so treating the whole range as frames
  // would read a size out of a table.
  Bytes progressive = Jpeg({{0xE0, app0}, {0xDB, Bytes(65, 1)}, {0xC4, Bytes(28, 0)}, {0xC2, Sof(800, 600)}});
  Bytes with_fill = Jpeg({{0xE0, app0}});
  with_fill.insert(with_fill.end(), {0xFF, 0xFF, 0xFF});  // fill bytes before the next marker
  {
    Bytes sof = Jpeg({{0xC0, Sof(33, 44)}});
    // Skips the start-of-image pair and the segment's own 0xFF, because the last fill byte already
    // serves as the prefix of marker 0xC0.
    with_fill.insert(with_fill.end(), sof.begin() + 3, sof.end());
  }
  // Scan data follows a start-of-scan marker, so the walk ends there and the frame behind it must
  // not be found.
  Bytes sos_first = Jpeg({{0xDA, Bytes(10, 0)}, {0xC0, Sof(10, 10)}});
  // A length of 1 cannot even cover its own two bytes, so the segment is refused instead of being
  // stepped over.
  Bytes zero_length = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0, 0};
  Bytes cut_sof = Jpeg({{0xC0, Sof(10, 10)}});
  cut_sof.resize(cut_sof.size() - 6);  // width no longer there

  // Sizes that do not fit are clamped, not refused: a PNG width of 0x80000001 becomes 2147483647,
  // and the huge EXR window, 4294967296 wide, does too, which takes 64-bit arithmetic. The
  // overscan window gives 1939 + 20 + 1 = 1960. The inverted one would give 5 - 10 + 1 = -4 and
  // becomes 0. A zero side still reads as true here, so limits on the size are the caller's
  // matter. TIFF accepts SHORT and LONG sides and needs both of them.
  const std::vector<Case> cases = {
      {"png", Png(1920, 1080), true, kPng, 1920, 1080},
      {"png 24 bytes", Png(7, 9, 24), true, kPng, 7, 9},
      {"png 23 bytes", Png(7, 9, 23), false, kNone, 0, 0},
      {"png top bit", Png(0x80000001u, 5), true, kPng, 2147483647, 5},
      {"png zero width", Png(0, 5), true, kPng, 0, 5},
      {"jpeg sof2 after dht", progressive, true, kJpeg, 800, 600},
      {"jpeg fill bytes", with_fill, true, kJpeg, 33, 44},
      {"jpeg sos first", sos_first, false, kNone, 0, 0},
      {"jpeg length 1", zero_length, false, kNone, 0, 0},
      {"jpeg cut frame", cut_sof, false, kNone, 0, 0},
      {"webp lossy", vp8, true, kWebp, 0x0140, 0xF0},
      {"webp lossy no start code", vp8_no_code, false, kNone, 0, 0},
      {"webp lossless 1x1", vp8l, true, kWebp, 1, 1},
      {"webp lossless 640x480", vp8l_big, true, kWebp, 640, 480},
      {"webp extended", vp8x, true, kWebp, 1920, 1080},
      {"webp other chunk", riff_other, false, kNone, 0, 0},
      {"webp 29 bytes", short_webp, false, kNone, 0, 0},
      {"exr 1920x1080", Exr(true), true, kExr, 1920, 1080},
      {"exr overscan", Exr(true, -20, -20, 1939, 1099), true, kExr, 1960, 1120},
      {"exr inverted", Exr(true, 10, 0, 5, 9), true, kExr, 0, 10},
      {"exr huge", Exr(true, -2147483647 - 1, 0, 2147483647, 0), true, kExr, 2147483647, 1},
      {"exr without window", Exr(false), false, kNone, 0, 0},
      {"tiff le", Tiff(false, {{256, 3, 300}, {257, 3, 200}}), true, kTiff, 300, 200},
      {"tiff be short and long", Tiff(true, {{256, 3, 640}, {257, 4, 70000}}), true, kTiff, 640, 70000},
      {"tiff rational width", Tiff(false, {{256, 5, 300}, {257, 3, 200}}), false, kNone, 0, 0},
      {"tiff no length", Tiff(true, {{256, 3, 300}, {259, 3, 1}}), false, kNone, 0, 0},
      {"tiff no entries", Tiff(false, {}), false, kNone, 0, 0},
      {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}, false, kNone, 0, 0},
      {"bmp", {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0}, false, kNone, 0, 0},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, false, kNone, 0, 0},
      {"three bytes", {0xFF, 0xD8, 0xFF}, false, kNone, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts with stale values, so a refusal that left the output untouched would fail the checks
    // for kNone and 0 x 0.
    ImageHeader h{kPng, 99, 99};
    EXPECT_EQ(ReadImageHeader(c.bytes.data(), c.bytes.size(), &h), c.ok) << c.what;
    EXPECT_EQ(h.kind, c.kind) << c.what;
    EXPECT_EQ(h.width, c.w) << c.what;
    EXPECT_EQ(h.height, c.h) << c.what;
  }
  ImageHeader h;
  // A null pointer is refused even when the length claims 100 bytes.
  EXPECT_FALSE(ReadImageHeader(nullptr, 100, &h));
}

TEST(NoteImageHeader, TruncatedAndOversizedHeadersNeverReadPastTheEnd) {
  // Every prefix of each fixture is read without touching bytes past its end
  // (a copy of exactly that length lets a sanitizer see any overread).
  Bytes app0 = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  const std::vector<Bytes> fixtures = {
      Png(64, 64), Jpeg({{0xE0, app0}, {0xC0, Sof(64, 64)}}), Riff("VP8X"), Exr(true),
      Tiff(true, {{256, 3, 64}, {257, 3, 64}}),
  };
  for (const Bytes& full : fixtures) {
    ImageHeader whole;
    ASSERT_TRUE(ReadImageHeader(full.data(), full.size(), &whole));
    for (size_t n = 0; n < full.size(); ++n) {
      const Bytes cut(full.begin(), full.begin() + n);
      ImageHeader h;
      // An empty vector may or may not return null from data(), so null is passed explicitly for
      // length 0.
      const bool ok = ReadImageHeader(cut.empty() ? nullptr : cut.data(), cut.size(), &h);
      // A prefix may already hold enough, as 24 of the 33 PNG bytes do, so either answer is
      // allowed. What must hold is that the kind agrees with the answer.
      EXPECT_EQ(h.kind, ok ? whole.kind : kNone) << n;
    }
  }
  // An attribute that claims more bytes than remain ends the EXR walk.
  Bytes exr = {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0};
  PutText(exr, "channels"); exr.push_back(0);
  PutText(exr, "chlist"); exr.push_back(0);
  // Added to an offset in 32 bits this size would wrap and move the walk 16 bytes back, so it has
  // to be compared with what remains.
  PutLe32(exr, 0xFFFFFFF0u);
  exr.resize(exr.size() + 40, 0);
  ImageHeader h;
  EXPECT_FALSE(ReadImageHeader(exr.data(), exr.size(), &h));
  // A name longer than 256 bytes ends it too.
  Bytes long_name = {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0};
  long_name.insert(long_name.end(), 300, 'a');
  long_name.push_back(0);
  // A good window follows the long name, so the refusal cannot come from a window that is absent.
  ExrAttr(long_name, "dataWindow", "box2i", Box(0, 0, 9, 9));
  EXPECT_FALSE(ReadImageHeader(long_name.data(), long_name.size(), &h));
  // A TIFF whose first directory lies past the end.
  Bytes tiff = Tiff(false, {{256, 3, 64}, {257, 3, 64}});
  // Changes the low byte of the directory offset from 8 to 240, while the file has 38 bytes.
  tiff[4] = 0xF0;
  EXPECT_FALSE(ReadImageHeader(tiff.data(), tiff.size(), &h));
}

TEST(NoteImageHeader, DecodeAllowedOnlyForTheRecordedImage) {
  const Bytes png = Png(64, 32, 100);
  NoteAttachment rec;
  rec.content_type = "image/png";
  rec.width = 64;
  rec.height = 32;
  rec.bytes = 100;
  EXPECT_TRUE(DecodeAllowed(png.data(), png.size(), rec));
  struct Case {
    const char* what;
    void (*change)(NoteAttachment&);
  };
  // Each case spoils one field of a record that otherwise matches, so each comparison is shown to
  // count by itself. Content types are compared with their case.
  const Case cases[] = {
      {"bytes one more", [](NoteAttachment& r) { r.bytes = 101; }},
      {"bytes one less", [](NoteAttachment& r) { r.bytes = 99; }},
      {"jpeg type", [](NoteAttachment& r) { r.content_type = "image/jpeg"; }},
      {"unknown type", [](NoteAttachment& r) { r.content_type = "image/PNG"; }},
      {"width", [](NoteAttachment& r) { r.width = 63; }},
      {"height", [](NoteAttachment& r) { r.height = 33; }},
  };
  for (const Case& c : cases) {
    // A new copy per case keeps the changes from adding up.
    NoteAttachment r = rec;
    c.change(r);
    EXPECT_FALSE(DecodeAllowed(png.data(), png.size(), r)) << c.what;
  }
  const Bytes wide = Png(8193, 32, 100);
  NoteAttachment w = rec;
  // Record and bytes agree here in type, sides and length, so the refusal comes from the limit on
  // the side.
  w.width = 8193;
  EXPECT_FALSE(DecodeAllowed(wide.data(), wide.size(), w));
  EXPECT_FALSE(DecodeAllowed(nullptr, 0, rec));
}

TEST(NoteAttachmentRecord, KindsOfContentTypes) {
  // The match is exact: other spellings such as image/jpg or upper case give kNone.
  const std::pair<const char*, Kind> cases[] = {
      {"image/png", kPng},  {"image/jpeg", kJpeg}, {"image/webp", kWebp}, {"image/x-exr", kExr},
      {"image/tiff", kTiff}, {"image/exr", kNone}, {"image/jpg", kNone},  {"image/tif", kNone},
      {"IMAGE/PNG", kNone},  {"", kNone},
  };
  for (const auto& [type, kind] : cases) {
    EXPECT_EQ(KindOfContentType(type), kind) << type;
    // Many strings map to kNone, so it has no type to lead back to and is left out of the round
    // trip.
    if (kind != kNone) {
      EXPECT_EQ(ContentTypeOfKind(kind), type);
    }
  }
  EXPECT_EQ(ExtensionOfKind(kExr), ".exr");
  EXPECT_EQ(ExtensionOfKind(kTiff), ".tif");
  EXPECT_EQ(ExtensionOfKind(kNone), "");
}

TEST(NoteAttachmentRecord, DisplayNames) {
  std::string two_byte;
  // Makes 200 bytes, of which the first 128 are 64 whole characters. The 150 bytes of three_byte
  // are cut at 126, since 128 would split the 43rd character.
  for (int i = 0; i < 100; ++i) two_byte += "\xC3\xA9";
  std::string three_byte;
  for (int i = 0; i < 50; ++i) three_byte += "\xE2\x82\xAC";
  struct Case {
    std::string in;
    Kind kind;
    std::string out;
  };
  // Everything up to the last slash of either kind goes, then control bytes are dropped and each
  // byte of malformed UTF-8 becomes an underscore. If nothing is left, the name is "image" plus
  // the extension of the kind. Some literals are split in two because a hex escape would otherwise
  // swallow a following letter such as b.
  const Case cases[] = {
      {"C:\\shots\\ref.png", kPng, "ref.png"},
      {"a/b\\c.jpg", kJpeg, "c.jpg"},
      {"", kWebp, "image.webp"},
      {"dir/", kExr, "image.exr"},
      {"", kNone, "image"},
      {"\t\n", kTiff, "image.tif"},
      {"a\x7F" "b.png", kPng, "ab.png"},
      {"x\xFFy", kPng, "x_y"},
      {"\xC0\xAF", kPng, "__"},
      {"\xED\xA0\x80", kPng, "___"},
      {"\xE2\x82", kPng, "__"},  // cut short by the end
      {"\xE2" "ab", kPng, "_ab"},  // cut short by a plain byte, which is kept
      {"\xF0\x9F\x8E\xAC.png", kPng, "\xF0\x9F\x8E\xAC.png"},
      {"\xF4\x90\x80\x80", kPng, "____"},  // above U+10FFFF
      {"caf\xC3\xA9.jpg", kJpeg, "caf\xC3\xA9.jpg"},
      {two_byte, kPng, two_byte.substr(0, 128)},
      {three_byte, kPng, three_byte.substr(0, 126)},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayName(c.in, c.kind), c.out) << c.in;
}

TEST(NoteAttachmentRecord, SafeRelativeFiles) {
  // Both slashes separate parts, and ".." is refused just as a whole part, so ".../x.png" and
  // "..x/y" pass. Length 512 passes and 513 does not. The string with a zero byte needs its
  // explicit length, or it would end at "a".
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"/etc/passwd", false},
      {"\\share\\x.png", false},
      {"C:x.png", false},
      {"http://host/x.png", false},
      {"../x.png", false},
      {"a/../x.png", false},
      {"a\\..\\x.png", false},
      {"a/..", false},
      {"..", false},
      {std::string("a\0b", 3), false},
      {"sub/pic.jpg", true},
      {"sub\\pic.jpg", true},
      {"a/./b.png", true},
      {"a//b.png", true},
      {".../x.png", true},
      {"..x/y", true},
      {std::string(512, 'a'), true},
      {std::string(513, 'a'), false},
  };
  for (const auto& [path, ok] : cases) EXPECT_EQ(SafeRelativeFile(path), ok) << path;
}

TEST(NoteAttachmentRecord, JoinPaths) {
  // An empty folder adds no slash, which would turn the name into an absolute path. A folder
  // ending in either slash gets no second one.
  EXPECT_EQ(JoinPath("", "x.png"), "x.png");
  EXPECT_EQ(JoinPath("/p/", "x.png"), "/p/x.png");
  EXPECT_EQ(JoinPath("/p", "x.png"), "/p/x.png");
  EXPECT_EQ(JoinPath("C:\\p\\", "x.png"), "C:\\p\\x.png");
}

TEST(NoteAttachmentRecord, RefusalShownOnlyWhileTheRowHoldsTheSameMedia) {
  RefusalMemory memory;
  memory[3] = {"/m/b.mov", "The file is empty."};
  // The arguments after the memory are the row, the number of rows and the path the row holds now.
  // The text comes back if the row is below that number and the path equals the remembered one.
  EXPECT_EQ(RefusalTextOf(memory, 3, 5, "/m/b.mov"), "The file is empty.");
  EXPECT_EQ(RefusalTextOf(memory, 3, 5, "/m/c.mov"), "");  // a row above was removed
  EXPECT_EQ(RefusalTextOf(memory, 3, 3, "/m/b.mov"), "");  // row out of the playlist
  EXPECT_EQ(RefusalTextOf(memory, 2, 5, "/m/b.mov"), "");
  // Looking up does not erase the entry, so the text returns once row 3 exists again; four rows
  // are the fewest that have it.
  EXPECT_EQ(RefusalTextOf(memory, 3, 4, "/m/b.mov"), "The file is empty.");  // it came back
}

TEST(NoteAttachmentRecord, MovingEmptiesTheTextsAndKeepsTheNumbers) {
  NoteAttachment a{std::string(64, 'a'), "n.png", "image/png", 10, 2, 3, "r1"};
  NoteAttachment b = std::move(a);
  EXPECT_EQ(b.relay_id, "r1");
  EXPECT_EQ(b.bytes, 10);
  // The standard leaves a moved-from string valid but with unspecified contents, so emptiness is a
  // promise of this type that the test pins down.
  EXPECT_TRUE(a.sha256.empty() && a.name.empty() && a.content_type.empty() && a.relay_id.empty());
  EXPECT_EQ(a.width, 2);
}
