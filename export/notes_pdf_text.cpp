/*
 * Turns UTF-8 text into glyphs that each carry a font kind and the bytes to show in it.
 * NotesPdfGlyphs tries a single WinAnsi byte first, then asks a lookup for a two-byte code in the
 * CJK kinds, in an order set by the script of the whole text, and falls back to "?". The usual
 * lookup reads reverse tables, from character to code, that NotesPdfCjkTables fills once per
 * process by walking libharu's encoders.
 */
#include "export/notes_pdf_text.h"

#include <mutex>

#include <hpdf.h>

#include "export/burn_in_text.h"

namespace NotesPdfWinAnsi {

const std::array<std::uint32_t, 32> k80 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace NotesPdfWinAnsi

extern "C" void NotesPdfOnError(unsigned long error_no, unsigned long detail_no, void* user) {
  auto* e = static_cast<NotesPdfError*>(user);
  // Error 0 means nothing is recorded yet, so later errors, often consequences of the first, do
  // not overwrite it.
  if (e && e->error == 0) {
    e->error = error_no;
    e->detail = detail_no;
  }
}

namespace {

bool IsKana(std::uint32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F);
}
bool IsHangul(std::uint32_t c) {
  return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
}

}  // namespace

std::vector<NotesPdfGlyph> NotesPdfGlyphs(std::string_view text, const NotesPdfCodeLookup& lookup) {
  const std::vector<std::uint32_t> cps = BurnInUtf8ToCodepoints(std::string(text));
  // One kana or hangul anywhere decides for the whole text, and kana wins when both occur. Han
  // characters share code points across the languages, so they cannot tell by themselves.
  bool kana = false, hangul = false;
  for (std::uint32_t c : cps) {
    kana = kana || IsKana(c);
    hangul = hangul || IsHangul(c);
  }
  // Han characters take the font of the script around them.
  static constexpr NotesPdfFont kJapanese[4] = {1, 2, 3, 4};
  static constexpr NotesPdfFont kKorean[4] = {4, 1, 2, 3};
  static constexpr NotesPdfFont kChinese[4] = {2, 3, 1, 4};
  const NotesPdfFont* order = kana ? kJapanese : hangul ? kKorean : kChinese;

  std::vector<NotesPdfGlyph> out;
  out.reserve(cps.size());
  for (std::uint32_t c : cps) {
    NotesPdfGlyph g;
    if (c == 0x0A) {
      g.newline = true;
      out.push_back(g);
      continue;
    }
    if (c == 0x09) {
      g.space = true;
      g.bytes = " ";
      out.push_back(g);
      continue;
    }
    // Other control characters get no glyph, so a CR LF pair yields one newline.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    if (c <= 0xFF) {
      g.bytes = std::string(1, static_cast<char>(c));
      g.space = c == 0x20;
      out.push_back(g);
      continue;
    }
    bool done = false;
    // Only code points above 0xFF get here, so the zeros of unassigned slots cannot match. U+2014
    // sits at index 23 and becomes the byte 0x97.
    for (size_t j = 0; j < NotesPdfWinAnsi::k80.size() && !done; ++j) {
      if (NotesPdfWinAnsi::k80[j] != c) continue;
      g.bytes = std::string(1, static_cast<char>(0x80 + j));
      done = true;
    }
    for (int k = 0; k < 4 && !done && lookup; ++k) {
      const std::int32_t code = lookup(order[k], c);
      if (code < 0) continue;
      g.font = order[k];
      g.bytes = {static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF)};
      done = true;
    }
    if (!done) {
      g.font = 0;
      g.bytes = "?";
      g.missing = true;
    }
    out.push_back(g);
  }
  return out;
}

// Unlike NotesPdfGlyphs, this does not use the WinAnsi codes 0x80 to 0x9F: the euro sign becomes
// "?" here.
std::string NotesPdfInfoText(std::string_view text) {
  std::string out;
  for (const std::uint32_t c : BurnInUtf8ToCodepoints(std::string(text)))
    out += c < 32 || c > 255 || (c >= 127 && c <= 159) ? '?' : static_cast<char>(c);
  return out;
}

std::vector<NotesPdfGlyph> NotesPdfGlyphsOf(std::string_view text) { return NotesPdfGlyphs(text, NotesPdfCodeOfLibharu); }

const std::array<NotesPdfCjkTable, 4>& NotesPdfCjkTables() {
  static std::array<NotesPdfCjkTable, 4> tables;
  static std::once_flag once;
  std::call_once(once, [] {
    NotesPdfError error;
    HPDF_Doc doc = HPDF_New(reinterpret_cast<HPDF_Error_Handler>(NotesPdfOnError), &error);
    // The once flag is set even so: the tables stay empty for the process and
    // NotesPdfCodeOfLibharu answers -1.
    if (!doc) return;
    HPDF_UseJPFonts(doc);
    HPDF_UseJPEncodings(doc);
    HPDF_UseCNSFonts(doc);
    HPDF_UseCNSEncodings(doc);
    HPDF_UseCNTFonts(doc);
    HPDF_UseCNTEncodings(doc);
    HPDF_UseKRFonts(doc);
    HPDF_UseKREncodings(doc);
    for (size_t t = 0; t < 4; ++t) {
      NotesPdfCjkTable& table = tables[t];
      // Filled before the encoder is checked, so a missing encoder leaves a table of zeros: no
      // character has a code there and the next kind is tried.
      table.assign(65536, 0);
      HPDF_Encoder enc = HPDF_GetEncoder(doc, kNotesPdfCjk[t].encoding);
      if (!enc || HPDF_Encoder_GetType(enc) != HPDF_ENCODER_TYPE_DOUBLE_BYTE) continue;
      for (unsigned hi = 0x81; hi <= 0xFE; ++hi)
        for (unsigned lo = 0x40; lo <= 0xFE; ++lo) {
          const auto code = static_cast<HPDF_UINT16>((hi << 8) | lo);
          const HPDF_UNICODE u = HPDF_Encoder_GetUnicode(enc, code);
          // The lowest code of a character wins.
          if (u > 127 && u != 0xFFFF && table[u] == 0) table[u] = code;
        }
    }
    HPDF_Free(doc);
  });
  return tables;
}

std::int32_t NotesPdfCodeOfLibharu(NotesPdfFont kind, std::uint32_t cp) {
  // The tables end at 0xFFFF, and kind 0 has none because Latin text never goes through the
  // lookup.
  if (cp > 0xFFFF || kind < 1 || kind > 4) return -1;
  const NotesPdfCjkTable& table = NotesPdfCjkTables()[kind - 1];
  if (table.empty() || table[cp] == 0) return -1;
  return table[cp];
}
