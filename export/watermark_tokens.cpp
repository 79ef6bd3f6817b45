/*
 * Fills placeholders such as {date} in watermark texts. One static table pairs each name with its
 * mask bits and a function that reads the value from the facts; expansion, the name lists and the
 * split into parts all draw their names from it. ExpandWatermarkText and WatermarkTextParts work
 * with the export mask, while ExpandWatermarkTokens takes the mask from its caller.
 */
#include "export/watermark_tokens.h"

#include <algorithm>
#include <cctype>

#include "app/core/timecode.h"

namespace {

using Row = WatermarkTokenRow;

std::string FrameText(const WatermarkTokenFacts& f) { return f.has_frame ? std::to_string(f.frame) : std::string(); }

std::string TimecodeText(const WatermarkTokenFacts& f) {
  // Tested first, so without a frame even a ready timecode text is dropped.
  if (!f.has_frame) return {};
  if (!f.timecode.empty()) return f.timecode;
  return SmpteTimecode(f.frame, f.fps, f.drop_frame);
}

const std::vector<Row>& Rows() {
  // Names must be lower case, because lookups fold only the typed name. Flags are bits: 3 serves
  // both viewer and export.
  static const std::vector<Row> rows = {
    {"recipient", 2, [](const WatermarkTokenFacts& f) { return f.recipient; }},
    {"user", 1, [](const WatermarkTokenFacts& f) { return f.user; }},
    {"email", 1, [](const WatermarkTokenFacts& f) { return f.email; }},
    {"ip", 1, [](const WatermarkTokenFacts& f) { return f.ip; }},
    {"date", 3, [](const WatermarkTokenFacts& f) { return f.date; }},
    {"time", 3, [](const WatermarkTokenFacts& f) { return f.time; }},
    {"clip", 2, [](const WatermarkTokenFacts& f) { return f.clip; }},
    {"shot", 1, [](const WatermarkTokenFacts& f) { return WatermarkShotName(f.shot); }},
    {"version", 3, [](const WatermarkTokenFacts& f) { return f.version; }},
    {"frame", 3, FrameText},
    {"timecode", 3, TimecodeText},
    {"session", 3, [](const WatermarkTokenFacts& f) { return f.session; }},
    {"studio", 2, [](const WatermarkTokenFacts& f) { return f.studio; }},
};
  return rows;
}

bool IsTagSeparator(char c) { return c == '-' || c == '.' || c == '_'; }

}  // namespace

// Scans the whole name and remembers the last tag, so a_v1_b_v2 gives a_v1_b. A name that is
// nothing but a tag, like v012, comes back unchanged rather than empty.
std::string WatermarkShotName(const std::string& s) {
  if (s.size() <= 1) return s;
  size_t last_tag = std::string::npos;
  size_t i = 0;
  while (i + 1 < s.size()) {
    // A tag is v plus a digit, at the start or after a separator, so rev2 is not one.
    const bool tag = (s[i] == 'v' || s[i] == 'V') && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
                     (i == 0 || IsTagSeparator(s[i - 1]));
    if (tag) {
      last_tag = i;
      i += 1;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    } else {
      ++i;
    }
  }
  if (last_tag == std::string::npos) return s;
  std::string out = s.substr(0, last_tag);
  while (!out.empty() && (out.back() == ' ' || IsTagSeparator(out.back()))) out.pop_back();
  return out.empty() ? s : out;
}

// Copies the text through in one pass from left to right. Inserted values go straight to the
// output and are not scanned again, so braces inside a recipient's name stay as they are. A brace
// that is never closed ends the scan and the rest is copied.
std::string ExpandWatermarkTokens(const std::string& text, const WatermarkTokenFacts& facts, unsigned mask) {
  std::string out;
  size_t p = 0;
  while (p < text.size()) {
    const size_t open = text.find('{', p);
    if (open == std::string::npos) {
      out.append(text, p, std::string::npos);
      break;
    }
    const size_t close = text.find('}', open + 1);
    if (close == std::string::npos) {
      out.append(text, p, std::string::npos);
      break;
    }
    // "a{b{date}": the outer brace is text, the inner pair a placeholder.
    const size_t inner = text.find('{', open + 1);
    if (inner != std::string::npos && inner < close) {
      out.append(text, p, inner - p);
      p = inner;
      continue;
    }
    out.append(text, p, open - p);
    std::string name = text.substr(open + 1, close - open - 1);
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    bool found = false;
    for (const Row& row : Rows()) {
      if ((row.flags & mask) != 0 && name == row.name) {
        out += row.value(facts);
        found = true;
        break;
      }
    }
    // Unknown names and tokens outside the mask keep their braces and typed case; a known token
    // with an empty value has set found and so vanishes.
    if (!found) out.append(text, open, close - open + 1);
    p = close + 1;
  }
  return out;
}

const std::vector<WatermarkTokenRow>& WatermarkTokenTable() { return Rows(); }

std::vector<std::string> WatermarkTokenNamesFor(unsigned mask) {
  std::vector<std::string> names;
  for (const Row& row : Rows())
    if ((row.flags & mask) != 0) names.emplace_back(row.name);
  return names;
}

const std::vector<std::string>& WatermarkTokenNames() {
  static const std::vector<std::string> names = WatermarkTokenNamesFor(kWatermarkExportTokens);
  return names;
}

std::string ExpandWatermarkText(const std::string& text, const WatermarkInfo& info) {
  // The user, email, ip and shot facts stay empty because their rows lack the export bit. A row
  // given that bit needs its field copied here, or it expands to nothing.
  WatermarkTokenFacts f;
  f.recipient = info.recipient;
  f.date = info.date;
  f.time = info.time;
  f.clip = info.clip;
  f.version = info.version;
  f.session = info.session;
  f.studio = info.studio;
  f.has_frame = info.has_frame;
  f.frame = info.frame;
  f.fps = info.fps;
  f.drop_frame = info.drop_frame;
  return ExpandWatermarkTokens(text, f, kWatermarkExportTokens);
}

std::vector<WatermarkTextPart> WatermarkTextParts(const std::string& text) {
  std::vector<WatermarkTextPart> parts;
  // Skips empty pieces and joins onto a preceding literal: "{user} {DATE}" yields the literal
  // "{user} " and then the token "date", as user is not an export token.
  auto literal = [&parts](const std::string& piece) {
    if (piece.empty()) return;
    if (!parts.empty() && !parts.back().token) parts.back().text += piece;
    else parts.push_back({piece, false});
  };
  size_t p = 0;
  while (p < text.size()) {
    const size_t open = text.find('{', p);
    if (open == std::string::npos) {
      literal(text.substr(p));
      break;
    }
    const size_t close = text.find('}', open + 1);
    if (close == std::string::npos) {
      literal(text.substr(p));
      break;
    }
    literal(text.substr(p, open - p));
    std::string name = text.substr(open + 1, close - open - 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::vector<std::string>& names = WatermarkTokenNames();
    if (std::find(names.begin(), names.end(), name) != names.end()) parts.push_back({name, true});
    else literal(text.substr(open, close - open + 1));
    p = close + 1;
  }
  return parts;
}
