/*
 * Turns one or two key/value maps into the grouped, filtered and sorted rows of the metadata view;
 * the only thing kept between calls is a constant rule table built on first use. MetadataRowsFor
 * drives the work: it settles the empty sources, has MetadataAlignedRows build one row per key,
 * counts the differences, applies the filters, then sorts each display group with MetadataKeyLess.
 * Total and difference count are taken before filtering, so they describe the whole comparison and
 * not what is shown.
 */
#include "ui/panels/metadata_rows.h"

#include <algorithm>
#include <cstddef>

namespace {

unsigned char LowerByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// This is a prefix test starting at a_from: a may go on after b ends, so a caller that needs
// equality compares the sizes first. a_from must not exceed a.size(), or the unsigned subtraction
// wraps.
bool EqualsIgnoringCase(const std::string& a, std::size_t a_from, const std::string& b) {
  if (a.size() - a_from < b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i)
    if (LowerByte(static_cast<unsigned char>(a[a_from + i])) != LowerByte(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool RuleMatches(const std::string& pattern, const std::string& key) {
  // The star counts only as the last character: "focal*" matches "FocalLength" and also a bare
  // "focal", while a star elsewhere is compared as a plain character.
  if (!pattern.empty() && pattern.back() == '*') {
    const std::string prefix = pattern.substr(0, pattern.size() - 1);
    return key.size() >= prefix.size() && EqualsIgnoringCase(key, 0, prefix);
  }
  return key.size() == pattern.size() && EqualsIgnoringCase(key, 0, pattern);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// [+-] digits [. digits] [(e|E) [+-] digits], a digit on at least one side of the point.
bool IsNumberToken(const std::string& t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t before = 0, after = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++before;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++after;
  }
  // A lone sign or point stops here, while "5." and ".5" pass with one digit each.
  if (before + after == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  // Anything left over fails the token: "1.5mm" stops at the first m.
  return i == t.size();
}

// The count of numbers alone decides, whatever the line layout or brackets: 9 gives 3, 16 gives 4,
// and 0 means the value is shown as plain text.
int MatrixSizeOf(const std::string& value) {
  const std::size_t n = MetadataNumbers(value).size();
  return n == 9 ? 3 : n == 16 ? 4 : 0;
}

MetadataRow RowFor(const std::string& key, const MetadataMap& a, const MetadataMap& b, MetadataMode mode,
                   const MetadataPins& pins) {
  MetadataRow r;
  r.key = key;
  const auto ia = a.find(key), ib = b.find(key);
  r.in_a = ia != a.end();
  r.in_b = ib != b.end();
  if (r.in_a) r.value_a = ia->second;
  if (r.in_b) r.value_b = ib->second;
  r.rule_group = MetadataRuleGroupOf(key);
  r.pinned = std::find(pins.begin(), pins.end(), key) != pins.end();
  // Pinning changes only the display group; rule_group still tells where the key belongs when
  // unpinned.
  r.group = r.pinned ? 0 : r.rule_group;
  // A key missing on one side differs even when the other side's value is empty. Two present
  // values are compared as exact text, so "1.0" and "1" differ. In modes 0 and 1 the flag stays
  // false.
  if (mode == 2) r.differs = !(r.in_a && r.in_b) || r.value_a != r.value_b;
  if (r.in_a) r.matrix_a = MatrixSizeOf(r.value_a);
  if (r.in_b) r.matrix_b = MatrixSizeOf(r.value_b);
  return r;
}

}  // namespace

// Strict order for std::sort, in which only identical keys tie: lower-cased bytes decide first,
// then length, then raw bytes. "Iso" comes before "iso", and "iso" before "isoSpeed".
bool MetadataKeyLess(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = LowerByte(static_cast<unsigned char>(a[i]));
    const unsigned char y = LowerByte(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // equal but for case: upper-case first (byte order)
}

std::string MdLowered(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(LowerByte(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string> MetadataNumbers(const std::string& value) {
  std::string s = Trimmed(value);
  if (s.size() > 1) {
    const char f = s.front(), l = s.back();
    // One matching outer pair is removed. Nested brackets stay in the tokens and fail them, so
    // "[[1 2] [3 4]]" yields no numbers.
    if ((f == '[' && l == ']') || (f == '(' && l == ')') || (f == '{' && l == '}')) s = Trimmed(s.substr(1, s.size() - 2));
  }
  std::vector<std::string> tokens;
  std::string cur;
  // Ends the current token. An empty one is accepted, so ", " makes no empty entry; a token that
  // is no number makes the caller drop the whole list, never return part of it.
  auto flush = [&]() -> bool {
    if (cur.empty()) return true;
    if (!IsNumberToken(cur)) return false;
    tokens.push_back(cur);
    cur.clear();
    return true;
  };
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == ',' || c == ';') {
      if (!flush()) return {};
    } else {
      cur.push_back(c);  // a line break stays inside the token and fails it
    }
  }
  if (!flush()) return {};
  return tokens;
}

const std::vector<MetadataGroupRule>& MetadataGroupRules() {
  static const std::vector<MetadataGroupRule> kRules = [] {
    std::vector<MetadataGroupRule> r;
    for (const char* p : {"dataWindow", "displayWindow", "pixelAspectRatio", "screenWindow*", "lineOrder", "channels",
                          "width", "height"})
      r.push_back({p, 1});
    for (const char* p : {"focal*", "focus*", "FNumber", "aperture", "iso", "shutter", "worldTo*", "camera*", "lens*",
                          "render*"})
      r.push_back({p, 2});
    for (const char* p : {"openexr:*", "oiio:*", "exr:*", "compression", "chunkCount", "hostname", "software",
                          "DateTime", "codec", "format"})
      r.push_back({p, 3});
    return r;
  }();
  return kRules;
}

int MetadataRuleGroupOf(const std::string& key) {
  // The first match wins, so a broad pattern placed ahead of a narrower one would take its keys.
  for (const MetadataGroupRule& rule : MetadataGroupRules())
    if (RuleMatches(rule.pattern, key)) return rule.group;
  return 4;
}

std::vector<MetadataRow> MetadataAlignedRows(const MetadataMap& a, const MetadataMap& b, MetadataMode mode,
                                             const MetadataPins& pins) {
  std::vector<MetadataRow> rows;
  if (mode == 1) {
    for (const auto& kv : b) rows.push_back(RowFor(kv.first, a, b, mode, pins));
  } else {
    for (const auto& kv : a) rows.push_back(RowFor(kv.first, a, b, mode, pins));
    // A's keys are already in, so only those A lacks are added and each key gives one row.
    if (mode == 2)
      for (const auto& kv : b)
        if (!a.count(kv.first)) rows.push_back(RowFor(kv.first, a, b, mode, pins));
  }
  return rows;
}

MetadataRowsResult MetadataRowsFor(const MetadataMap& a, const MetadataMap& b, MetadataMode mode,
                                   const MetadataPins& pins, const std::string& search, bool diff_only) {
  MetadataRowsResult out;
  // An empty source is reported before any filter runs, so the message blames the missing metadata
  // and not the search. Mode 2 goes on when either map has entries.
  if (mode == 1) {
    if (b.empty()) {
      out.empty = 2;
      return out;
    }
  } else if (mode == 2) {
    if (a.empty() && b.empty()) {
      out.empty = 1;
      return out;
    }
  } else if (a.empty()) {
    out.empty = 1;
    return out;
  }
  std::vector<MetadataRow> rows = MetadataAlignedRows(a, b, mode, pins);
  out.total = static_cast<int>(rows.size());
  for (const MetadataRow& r : rows)
    if (r.differs) ++out.differing;
  const std::string needle = MdLowered(search);
  const bool diff_filter = mode == 2 && diff_only;
  std::vector<MetadataRow> buckets[5];
  for (MetadataRow& r : rows) {
    if (diff_filter && !r.differs) continue;
    if (!needle.empty()) {
      bool hit = MdLowered(r.key).find(needle) != std::string::npos;
      // Values are searched only on a side that is shown: in mode 0, text found only in B's value
      // is no hit.
      if (!hit && mode != 1 && r.in_a) hit = MdLowered(r.value_a).find(needle) != std::string::npos;
      if (!hit && mode != 0 && r.in_b) hit = MdLowered(r.value_b).find(needle) != std::string::npos;
      if (!hit) continue;
    }
    const int g = std::clamp(r.group, 0, 4);
    // Rows are moved out here, so the source vector must not be read after this loop.
    buckets[g].push_back(std::move(r));
  }
  for (int g = 0; g < 5; ++g) {
    if (buckets[g].empty()) continue;
    std::sort(buckets[g].begin(), buckets[g].end(),
              [](const MetadataRow& x, const MetadataRow& y) { return MetadataKeyLess(x.key, y.key); });
    out.shown += static_cast<int>(buckets[g].size());
    out.groups.push_back({g, std::move(buckets[g])});
  }
  // Reason 4 needs the difference filter on, no differing row and no search text. With two equal
  // maps, typing a search turns 4 into 3.
  if (out.shown == 0) out.empty = (diff_filter && out.differing == 0 && search.empty()) ? 4 : 3;
  return out;
}

const char* MetadataGroupLabel(int group) {
  switch (group) {
    case 0: return "PINNED";
    case 1: return "IMAGE";
    case 2: return "CAMERA & RENDER";
    case 3: return "EXR & FILE";
    default: return "OTHER";
  }
}

const char* MetadataGroupName(int group) {
  switch (group) {
    case 0: return "pinned";
    case 1: return "image";
    case 2: return "camera_render";
    case 3: return "exr_file";
    default: return "other";
  }
}

const char* MetadataEmptyText(int empty) {
  switch (empty) {
    case 1: return "No metadata available.";
    case 2: return "No metadata available for track B.";
    case 3: return "No key or value matches the search.";
    case 4: return "A and B have the same metadata.";
    default: return "";
  }
}
