/*
 * Replaces paths in message text with their last component. OcioScrubPaths first swaps the paths
 * its caller knows, then scans for drive and network paths. OcioWithoutFolders finds paths only by
 * the characters around them, including those that start with a single slash, and
 * OneLineWithoutPaths runs it on a text OcioOneLine has already cut. Slash and backslash both
 * count as separators.
 */
#include "color/ocio_scrub.h"

#include <cctype>
#include <cstring>

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }
bool IsWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string LastComponent(const std::string& p) {
  size_t at = p.find_last_of("/\\");
  return at == std::string::npos ? p : p.substr(at + 1);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The search resumes after the inserted text, so a replacement that contains the searched text
// cannot loop. Lower keeps the length, so an offset found in the lowered copy fits the original. A
// one-character text is skipped because a folder of "/" would match every slash.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with, bool ignore_case) {
  if (what.size() <= 1) return;
  size_t from = 0;
  while (true) {
    size_t at = ignore_case ? Lower(text).find(Lower(what), from) : text.find(what, from);
    if (at == std::string::npos) return;
    text.replace(at, what.size(), with);
    from = at + with.size();
  }
}

std::vector<std::string> Spellings(const std::string& p) {
  std::string fwd = p, back = p;
  for (char& c : fwd)
    if (c == '\\') c = '/';
  for (char& c : back)
    if (c == '/') c = '\\';
  return {p, fwd, back};
}

}  // namespace

namespace OcioConfigLogic {

std::string OcioOneLine(const std::string& text) {
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  if (line.size() > 200) line = line.substr(0, 197) + "...";
  return line;
}

std::string OcioScrubPaths(const std::string& input, const std::vector<std::string>& known, bool ignore_case) {
  std::string text = input;
  for (const std::string& path : known) {
    // The file is replaced before its folder, which is a prefix of it: with /show/a.ocio known,
    // that path becomes a.ocio, and /show/luts becomes "the config's folder/luts".
    const std::string file = LastComponent(path);
    for (const std::string& s : Spellings(path)) ReplaceAll(text, s, file, ignore_case);
    size_t sep = path.find_last_of("/\\");
    if (sep != std::string::npos && sep >= 1) {
      for (const std::string& s : Spellings(path.substr(0, sep))) ReplaceAll(text, s, "the config's folder", ignore_case);
    }
  }
  size_t p = 0;
  while (p + 2 < text.size()) {
    char before = p > 0 ? text[p - 1] : '\0';
    bool drive = IsAsciiLetter(text[p]) && (p == 0 || !IsWord(before)) && text[p + 1] == ':' && IsSep(text[p + 2]);
    bool network = IsSep(text[p]) && IsSep(text[p + 1]) &&
                   (p == 0 || (!IsWord(before) && before != '/' && before != ':' && before != '\\')) &&
                   IsWord(text[p + 2]);
    if (!drive && !network) {
      ++p;
      continue;
    }
    size_t end;
    if (p > 0 && (before == '\'' || before == '"')) {
      end = text.find_first_of(std::string(1, before) + "\r\n", p);
      if (end == std::string::npos) end = text.size();
    } else {
      // An unquoted path may hold spaces, so it ends only at a line break, " (", ", " or ": ".
      // "C:/show/a.ocio: bad" becomes "a.ocio: bad".
      end = p;
      while (end < text.size()) {
        char c = text[end];
        if (c == '\r' || c == '\n') break;
        if (end + 1 < text.size()) {
          char n = text[end + 1];
          if ((c == ' ' && n == '(') || (c == ',' && n == ' ') || (c == ':' && n == ' ')) break;
        }
        ++end;
      }
    }
    std::string comp = LastComponent(text.substr(p, end - p));
    text.replace(p, end - p, comp);
    // The extra one steps over the delimiter, and keeps the scan moving when the path ended in a
    // separator and left an empty name.
    p += comp.size() + 1;
  }
  return text;
}

}  // namespace OcioConfigLogic

namespace OcioDisplayLogic {

std::string OcioWithoutFolders(const std::string& text) {
  static const char* const kStartAfter = " \t'\"([<=,;";
  static const char* const kNotAfterSlash = " \t'\"()[]<>,;\r\n";
  static const char* const kEnd = "'\"()[]<>,;\r\n";
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    bool may_start = i == 0 || std::strchr(kStartAfter, text[i - 1]) != nullptr;
    bool starts = false;
    if (may_start) {
      char c = text[i];
      if (IsAsciiLetter(c) && i + 2 < text.size() && text[i + 1] == ':' && IsSep(text[i + 2])) starts = true;
      else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\\') starts = true;
      else if (c == '/' && i + 1 < text.size() && !std::strchr(kNotAfterSlash, text[i + 1])) starts = true;
    }
    if (!starts) {
      out += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && !std::strchr(kEnd, text[end])) ++end;
    // Trailing spaces and dots stay in the text: "see /a/b.ocio." gives "see b.ocio.". A path
    // starts with a letter or a separator, so cut stays above i and the loop advances.
    size_t cut = end;
    while (cut > i && (text[cut - 1] == ' ' || text[cut - 1] == '.')) --cut;
    out += LastComponent(text.substr(i, cut - i));
    i = cut;
  }
  return out;
}

}  // namespace OcioDisplayLogic

std::string OneLineWithoutPaths(const std::string& text) {
  return OcioDisplayLogic::OcioWithoutFolders(OcioConfigLogic::OcioOneLine(text));
}
