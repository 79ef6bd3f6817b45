/*
 * Finds the digits that number a frame in a file name and derives values, a sort order and
 * grouping keys from them. FindSequenceFrameNumber holds the rule and asks FindVersionToken
 * whether the digits are really a version. The path functions cut out the base name first, and a
 * span counts from the start of that base name, not of the path.
 */
#include "media/frame_numbers.h"

#include <array>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Has no overflow check: it relies on spans of at most 9 digits.
uint64_t DigitsValue(std::string_view digits) {
  uint64_t v = 0;
  for (char c : digits) v = v * 10 + static_cast<uint64_t>(c - '0');
  return v;
}

bool SpanOfPath(std::string_view path, bool backslash, std::string_view* base, FrameNumberSpan* span) {
  *base = framenumberdetail::BaseNameOf(path, backslash);
  return FindSequenceFrameNumber(*base, span);
}

}  // namespace

namespace framenumberdetail {

std::string_view BaseNameOf(std::string_view path, bool backslash_separates) {
  size_t cut = backslash_separates ? path.find_last_of("/\\") : path.rfind('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace framenumberdetail

bool FindVersionToken(std::string_view name, size_t* start, size_t* length) {
  // Runs from the end so that the last token wins: "v2_shot_v013.exr" gives start 8, length 4.
  for (size_t i = name.size(); i-- > 0;) {
    char c = name[i];
    if (c != 'v' && c != 'V') continue;
    if (i > 0) {
      char before = name[i - 1];
      if (before != '-' && before != '.' && before != '_') continue;
    }
    size_t j = i + 1;
    while (j < name.size() && IsDigit(name[j])) ++j;
    // A "v" without digits is no token; the search goes on to its left.
    if (j == i + 1) continue;
    if (start) *start = i;
    if (length) *length = j - i;
    return true;
  }
  return false;
}

bool FindSequenceFrameNumber(std::string_view name, FrameNumberSpan* span) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
  size_t first = dot;
  while (first > 0 && IsDigit(name[first - 1])) --first;
  size_t count = dot - first;
  // Ten or more digits are refused as a whole, not shortened.
  if (count == 0 || count > 9) return false;
  if (first > 0) {
    char before = name[first - 1];
    bool delimited = before == ' ' || before == '-' || before == '.' || before == '_';
    // Undelimited digits need at least four: "shot0012.exr" has a number, "shot012.exr" has none.
    if (!delimited) {
      if (count < 4) return false;
      size_t vs = 0, vl = 0;
      // Digits that close a version token (shot_v0012.exr) are the version.
      if (FindVersionToken(name, &vs, &vl) && vs + vl == dot) return false;
    }
  }
  if (span) {
    span->start = first;
    span->length = count;
  }
  return true;
}

std::string FrameNumberDigitsOfPath(std::string_view path) {
  std::string_view base;
  FrameNumberSpan span;
  if (!SpanOfPath(path, true, &base, &span)) return {};
  return std::string(base.substr(span.start, span.length));
}

int32_t SequenceFileFrameNumber(std::string_view path) {
  std::string_view base;
  FrameNumberSpan span;
  if (!SpanOfPath(path, true, &base, &span)) return -1;
  // At most 9 digits: always fits.
  return static_cast<int32_t>(DigitsValue(base.substr(span.start, span.length)));
}

namespace StillsLogic {

uint64_t FrameNumberValue(std::string_view path, bool backslash_separates) {
  std::string_view base;
  FrameNumberSpan span;
  // 0 stands for both "no number" and frame 0 here; SequenceFileFrameNumber keeps them apart.
  if (!SpanOfPath(path, backslash_separates, &base, &span)) return 0;
  return DigitsValue(base.substr(span.start, span.length));
}

bool FrameOrderLess(std::string_view a, std::string_view b, bool backslash_separates) {
  uint64_t va = FrameNumberValue(a, backslash_separates);
  uint64_t vb = FrameNumberValue(b, backslash_separates);
  // Puts "a.2.exr" before "a.10.exr". Equal values such as "a.002.exr" and "a.2.exr" fall to the
  // text, which keeps the order strict for sorting.
  if (va != vb) return va < vb;
  return a < b;
}

}  // namespace StillsLogic

std::string DropSequenceKey(std::string_view path) {
  size_t cut = path.rfind('/');
  std::string_view folder = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
  std::string_view base = cut == std::string_view::npos ? path : path.substr(cut + 1);
  std::string key;
  key.reserve(path.size() + 2);
  key.append(folder).push_back('|');
  FrameNumberSpan span;
  // "/d/shot.0012.exr" becomes "/d|shot.|.exr". The digits are left out, so frames with different
  // padding still share the key.
  if (FindSequenceFrameNumber(base, &span)) {
    key.append(base.substr(0, span.start)).push_back('|');
    key.append(base.substr(span.start + span.length));
  } else {
    key.append(base);
  }
  return key;
}

bool IsDropSequenceFrameExtension(std::string_view extension) {
  static constexpr std::array<std::string_view, 12> kExtensions = {
      "exr", "jpg", "jpeg", "png", "dpx", "tif", "tiff", "kvfx", "cr2", "arw", "dng", "nef"};
  for (std::string_view e : kExtensions)
    if (e == extension) return true;
  return false;
}
