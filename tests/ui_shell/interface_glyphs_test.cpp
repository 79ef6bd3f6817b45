// Every character the interface's own texts use has a glyph in the faces
// that draw them: the string literals of the interface's sources are read,
// their code points decoded (raw UTF-8 and escaped bytes alike), and each is
// looked up in the atlas the shipped faces build. A character missing from
// the baked ranges draws as "?" ("?21 dB" for the audio peak badge).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/shell/theme_fonts.h"
#include "vp_test_paths.h"

namespace {

namespace fs = std::filesystem;

// Bytes of the string literals of one C++ source, each with its line.
struct Literal {
  std::string bytes;
  int line = 0;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Comments and character literals are skipped; escapes are resolved to
// the bytes they stand for; raw strings are taken as they are.
std::vector<Literal> StringLiterals(const std::string& src) {
  std::vector<Literal> out;
  int line = 1;
  size_t i = 0;
  const size_t n = src.size();
  while (i < n) {
    const char c = src[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == '/' && i + 1 < n && src[i + 1] == '/') {
      while (i < n && src[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
      i += 2;
      while (i + 1 < n && !(src[i] == '*' && src[i + 1] == '/')) line += src[i++] == '\n';
      i += 2;
    } else if (c == '\'') {
      ++i;
      while (i < n && src[i] != '\'') i += src[i] == '\\' ? 2 : 1;
      ++i;
    } else if (c == 'R' && i + 1 < n && src[i + 1] == '"' && (i == 0 || !std::isalnum((unsigned char)src[i - 1]) ||
                                                               src[i - 1] == '8' || src[i - 1] == 'u')) {
      const size_t open = src.find('(', i + 2);
      if (open == std::string::npos) break;
      const std::string end = ")" + src.substr(i + 2, open - (i + 2)) + "\"";
      const size_t close = src.find(end, open + 1);
      if (close == std::string::npos) break;
      Literal lit{src.substr(open + 1, close - open - 1), line};
      for (size_t k = i; k < close; ++k) line += src[k] == '\n';
      out.push_back(lit);
      i = close + end.size();
    } else if (c == '"') {
      Literal lit{{}, line};
      ++i;
      while (i < n && src[i] != '"' && src[i] != '\n') {
        if (src[i] != '\\') {
          lit.bytes += src[i++];
          continue;
        }
        const char e = i + 1 < n ? src[i + 1] : '\0';
        i += 2;
        if (e == 'x') {
          int v = 0, digits = 0;
          while (i < n && HexValue(src[i]) >= 0) v = v * 16 + HexValue(src[i++]), ++digits;
          if (digits) lit.bytes += char(v & 0xFF);
        } else if (e == 'u' || e == 'U') {
          unsigned v = 0;
          for (int k = 0; k < (e == 'u' ? 4 : 8) && i < n && HexValue(src[i]) >= 0; ++k) v = v * 16 + HexValue(src[i++]);
          AppendUtf8(lit.bytes, v);
        } else if (e >= '0' && e <= '7') {
          int v = e - '0';
          for (int k = 0; k < 2 && i < n && src[i] >= '0' && src[i] <= '7'; ++k) v = v * 8 + (src[i++] - '0');
          lit.bytes += char(v & 0xFF);
        } else if (e == '\n') {
          ++line;
        } else {
          lit.bytes += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
      }
      ++i;
      out.push_back(lit);
    } else {
      ++i;
    }
  }
  return out;
}

// The code points above ASCII of well-formed UTF-8 in `bytes` (a literal
// split into escaped pieces is whole again here).
std::vector<unsigned> CodePoints(const std::string& bytes) {
  std::vector<unsigned> out;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > bytes.size()) {
      ++i;
      continue;
    }
    unsigned cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const unsigned char c = static_cast<unsigned char>(bytes[i + k]);
      ok = ok && (c >> 6) == 2;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok && cp >= 0x80) out.push_back(cp);
    i += ok ? len : 1;
  }
  return out;
}

// Where each code point of the interface's sources is used ("file:line").
std::map<unsigned, std::string> InterfaceCodePoints() {
  std::map<unsigned, std::string> where;
  // The folders whose texts reach the screen.
  for (const char* dir : {"app", "ui", "color", "playlist", "compare", "review", "trackers"}) {
    const fs::path root = fs::path(VP_SOURCE_DIR) / dir;
    if (!fs::exists(root)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      for (const Literal& lit : StringLiterals(ss.str()))
        for (unsigned cp : CodePoints(lit.bytes))
          where.emplace(cp, fs::relative(e.path(), VP_SOURCE_DIR).string() + ":" + std::to_string(lit.line));
    }
  }
  return where;
}

// Never drawn as themselves: the byte-order mark a reader skips, the
// replacement character that stands for bad bytes (the atlas' fallback
// glyph is its picture), and the endings a notification trades for a
// drawn icon or drops.
bool NeverDrawn(unsigned cp) { return cp == 0xFEFF || cp == 0xFFFD || cp == 0x270B || cp == 0x1F3AC; }

class InterfaceGlyphs : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    const std::string geist = std::string(VP_BINARY_DIR);
    SetThemeFontResolver([geist](const std::string& rel) { return geist + "/" + rel; });
  }
  void TearDown() override {
    SetThemeFontResolver(nullptr);
    ImGui::DestroyContext(ctx_);
  }
  ImGuiContext* ctx_ = nullptr;
};

TEST(InterfaceGlyphLiterals, EscapedAndRawBytesDecodeAlike) {
  const std::string src =
      "// \"\xE2\x86\x92 not a literal\"\n"
      "char q = '\"'; const char* a = \"\\xE2\\x88\\x92\" \"21 dB\";\n"
      "const char* b = \"\xE2\x88\x9E\"; /* \"\xC3\x97\" */ auto c = u8\"\\u00B7\";\n"
      "const char* d = R\"x(\xE2\x80\xA6)x\";\n";
  std::vector<unsigned> cps;
  for (const Literal& l : StringLiterals(src))
    for (unsigned cp : CodePoints(l.bytes)) cps.push_back(cp);
  EXPECT_EQ(cps, (std::vector<unsigned>{0x2212, 0x221E, 0xB7, 0x2026}));
}

TEST_F(InterfaceGlyphs, EveryCharacterOfTheInterfaceTextsHasAGlyphInEachFace) {
  ImGuiIO& io = ImGui::GetIO();
  LoadStandardFonts(*io.Fonts, 1.0f);
  ASSERT_TRUE(io.Fonts->Build());
  ASSERT_NE(g_text_fonts[0], nullptr);
  ASSERT_NE(g_section_label_font, nullptr) << "the shipped monospace face did not load";
  // A shipped face, not a stand-in, must be what is checked.
  ASSERT_NE(std::string(g_text_fonts[0]->ConfigData->Name).find("Geist-Regular"), std::string::npos);

  const std::map<unsigned, std::string> used = InterfaceCodePoints();
  // The characters the issue and the texts name must be among those found,
  // or the scan itself went wrong.
  for (unsigned cp : {0x2212u, 0x221Eu, 0x00B7u, 0x2192u, 0x2026u, 0x2014u})
    EXPECT_TRUE(used.count(cp)) << std::hex << "U+" << cp << " not found in the sources";

  const std::pair<const char*, ImFont*> faces[] = {
      {"text", g_text_fonts[0]}, {"menu", g_menu_font}, {"section label", g_section_label_font}};
  for (const auto& [cp, at] : used) {
    if (NeverDrawn(cp)) continue;
    for (const auto& [name, font] : faces) {
      ASSERT_NE(font, nullptr) << name;
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(cp)), nullptr)
          << "U+" << std::hex << std::uppercase << cp << " (used at " << at << ") has no glyph in the " << name
          << " face";
    }
  }
}

TEST_F(InterfaceGlyphs, TheBadgeMinusAndInfinityAreBakedAtLargerScalesToo) {
  ImGuiIO& io = ImGui::GetIO();
  LoadStandardFonts(*io.Fonts, 2.0f);
  ASSERT_TRUE(io.Fonts->Build());
  ASSERT_NE(g_section_label_font, nullptr);
  for (ImWchar cp : {ImWchar(0x2212), ImWchar(0x221E), ImWchar(0x20AC), ImWchar(0x2122)}) {
    EXPECT_NE(g_section_label_font->FindGlyphNoFallback(cp), nullptr) << std::hex << cp;
    EXPECT_NE(g_text_fonts[0]->FindGlyphNoFallback(cp), nullptr) << std::hex << cp;
  }
  // The ranges handed out end with 0 and come in ordered pairs.
  const unsigned short* r = InterfaceGlyphRanges();
  int pairs = 0;
  for (; r[0]; r += 2, ++pairs) EXPECT_LE(r[0], r[1]);
  EXPECT_GT(pairs, 3);
}

}  // namespace
