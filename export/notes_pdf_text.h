// Text of the PDF notes document as glyphs: Latin in WinAnsi bytes for the
// standard fonts, Japanese, Chinese and Korean as two-byte codes of
// libharu's built-in CJK fonts, and "?" for what no font can show.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using NotesPdfFont = std::uint32_t;  // 0 Latin, 1 Japanese, 2 Simplified, 3 Traditional, 4 Korean

struct NotesPdfCjkFace {
  NotesPdfFont kind;
  const char* encoding;
  const char* font;
};
inline constexpr NotesPdfCjkFace kNotesPdfCjk[4] = {
    {1, "90ms-RKSJ-H", "MS-Gothic"},
    {2, "GBK-EUC-H", "SimSun"},
    {3, "ETen-B5-H", "MingLiU"},
    {4, "KSCms-UHC-H", "Dotum"},
};

struct NotesPdfGlyph {
  NotesPdfFont font = 0;
  std::string bytes;  // one byte for Latin, the code high byte first for CJK
  bool newline = false;
  bool space = false;
  bool missing = false;
};

namespace NotesPdfWinAnsi {
// Unicode values of the WinAnsi codes 0x80 to 0x9F; 0 where none is assigned.
extern const std::array<std::uint32_t, 32> k80;
}  // namespace NotesPdfWinAnsi

// The code of a code point in the encoding of a CJK kind, or -1.
using NotesPdfCodeLookup = std::function<std::int32_t(NotesPdfFont kind, std::uint32_t cp)>;

std::vector<NotesPdfGlyph> NotesPdfGlyphs(std::string_view text, const NotesPdfCodeLookup& lookup);
// With the code tables of libharu's CJK encoders.
std::vector<NotesPdfGlyph> NotesPdfGlyphsOf(std::string_view text);

// Four tables of 65,536 codes (0: none), kinds 1 to 4; built on first use,
// read-only afterwards.
using NotesPdfCjkTable = std::vector<std::uint16_t>;
const std::array<NotesPdfCjkTable, 4>& NotesPdfCjkTables();
std::int32_t NotesPdfCodeOfLibharu(NotesPdfFont kind, std::uint32_t cp);

// The document information's text: each code point 32 to 126 or 160 to 255
// as its one byte, every other (and every ill-formed byte) as "?".
std::string NotesPdfInfoText(std::string_view text);

// libharu's error handler for the notes documents: `user` points at the
// document's first error record.
struct NotesPdfError {
  unsigned long error = 0;
  unsigned long detail = 0;
};
extern "C" void NotesPdfOnError(unsigned long error_no, unsigned long detail_no, void* user);
