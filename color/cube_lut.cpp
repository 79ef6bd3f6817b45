/*
 * Reads a 3D LUT from text and applies it to colours by trilinear interpolation. ReadCubeLutFile
 * checks the file and hands its text to ParseCubeLutText, which goes line by line and accepts the
 * table only when its entry count and domain are right. CubeLutApply relies on those checks: it
 * divides by the domain's width and indexes the values without further tests beyond Valid().
 */
#include "color/cube_lut.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// Includes the carriage return, so lines ending in CR LF read the same as plain ones.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

const char* SkipSpace(const char* p, const char* end) {
  while (p < end && IsSpace(*p)) ++p;
  return p;
}

// Locale-independent float read; returns nullptr when no number starts at p.
const char* ReadFloat(const char* p, const char* end, float& out) {
  // std::from_chars does not skip leading blanks itself.
  p = SkipSpace(p, end);
  auto r = std::from_chars(p, end, out, std::chars_format::general);
  if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return nullptr;
  // from_chars leaves the value as it was when out of range: such a number
  // is not one a float holds, so it reads as infinite and the file is refused.
  if (r.ec == std::errc::result_out_of_range) out = HUGE_VALF;
  return r.ptr;
}

// "nan" and "inf" (any case) start a value line too, so that the file is
// refused for them rather than read short.
bool StartsNonFinite(std::string_view line) {
  if (line.size() < 3) return false;
  std::string w;
  // Setting bit 0x20 lowers ASCII letters, so "NaN" and "INF" match too.
  for (size_t i = 0; i < 3; ++i) w += char(line[i] | 0x20);
  return w == "nan" || w == "inf";
}

// Anything after the third number is ignored. On failure `out` may be partly written, so callers
// read into a temporary.
bool ReadTriple(const char* p, const char* end, float out[3]) {
  for (int i = 0; i < 3; ++i) {
    p = ReadFloat(p, end, out[i]);
    if (!p) return false;
  }
  return true;
}

}  // namespace

CubeLutReadResult ParseCubeLutText(const std::string& text) {
  CubeLutReadResult res;
  CubeLut& lut = res.lut;
  size_t pos = 0;
  long long n = 0;
  long long line_no = 0;
  // Equality is allowed so that empty text, or text ending in a newline, still gets a last pass,
  // which breaks on the empty line.
  while (pos <= text.size()) {
    ++line_no;
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    const char* b = text.data() + pos;
    const char* e = text.data() + nl;
    pos = nl + 1;
    if (b == e || *b == '#') {
      if (nl == text.size()) break;
      continue;
    }
    std::string_view line(b, size_t(e - b));
    if (line.find("LUT_3D_SIZE") != std::string_view::npos) {
      const char* p = SkipSpace(b, e);
      while (p < e && !IsSpace(*p)) ++p;  // the keyword
      p = SkipSpace(p, e);
      long long v = 0;
      auto r = std::from_chars(p, e, v);
      if (r.ec != std::errc()) {
        res.problem = "the LUT file has a LUT_3D_SIZE line without a size.";
        return res;
      }
      // Checked before the cast to int and the reserve, so a huge size cannot overflow or claim
      // memory. Size 33 reserves 33 * 33 * 33 * 3 = 107811 floats.
      if (v < 2 || v > kCubeLutMaxSize) {
        res.problem = "the LUT size " + std::to_string(v) + " is not between 2 and " +
                      std::to_string(kCubeLutMaxSize) + ": the LUT was not loaded.";
        return res;
      }
      n = v;
      lut.size = static_cast<int>(v);
      lut.values.reserve(size_t(n) * n * n * 3);
    } else if (line.rfind("DOMAIN_MIN", 0) == 0 || line.rfind("DOMAIN_MAX", 0) == 0) {
      float t[3];
      // Both keywords are 10 characters long, so the numbers start after them.
      if (!ReadTriple(b + 10, e, t)) {
        res.problem = "the LUT file has a domain line without three numbers.";
        return res;
      }
      // The letter at index 8 tells MIN from MAX.
      std::memcpy(line[7] == 'M' && line[8] == 'I' ? lut.domain_min : lut.domain_max, t, sizeof t);
    } else if (n > 0 && (*b == '-' || *b == '.' || (*b >= '0' && *b <= '9') || StartsNonFinite(line))) {
      float t[3];
      // A line that starts like a number but does not hold three is passed over; the count check
      // after the loop then refuses a table left short.
      if (ReadTriple(b, e, t)) {
        if (!std::isfinite(t[0]) || !std::isfinite(t[1]) || !std::isfinite(t[2])) {
          res.problem = "line " + std::to_string(line_no) +
                        " of the LUT file has a value that is not a finite number: the LUT was not loaded.";
          return res;
        }
        // Stops an overlong file at the first extra entry instead of storing all of it.
        if (lut.values.size() >= size_t(n) * n * n * 3) {
          res.problem = "the LUT file holds more values than its size announces.";
          return res;
        }
        lut.values.insert(lut.values.end(), t, t + 3);
      }
    }
    if (nl == text.size()) break;
  }
  if (n <= 0) {
    res.problem = "the file is not a 3D LUT (no LUT_3D_SIZE line).";
    return res;
  }
  // Size 2 needs 8 entries, which is 24 floats.
  if (lut.values.size() != size_t(n) * n * n * 3) {
    res.problem = "the LUT file holds " + std::to_string(lut.values.size() / 3) + " entries where its size needs " +
                  std::to_string(n * n * n) + ".";
    return res;
  }
  for (int c = 0; c < 3; ++c) {
    // Written as a negated comparison so that a NaN bound is refused as well as an empty or
    // reversed range.
    if (!(lut.domain_max[c] > lut.domain_min[c]) || !std::isfinite(lut.domain_min[c]) ||
        !std::isfinite(lut.domain_max[c])) {
      res.problem = "the LUT's domain is empty or not finite.";
      return res;
    }
  }
  res.ok = true;
  return res;
}

CubeLutReadResult ReadCubeLutFile(const std::string& path) {
  CubeLutReadResult res;
  struct stat st {};
  // Folders and pipes are refused here, before anything tries to read them.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    res.problem = "the LUT file cannot be opened.";
    return res;
  }
  // A 129-point LUT in text is well under 64 MiB; anything larger is not a LUT we load.
  if (st.st_size > 64ll * 1024 * 1024) {
    res.problem = "the LUT file is too large to be a 3D LUT.";
    return res;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    res.problem = "the LUT file cannot be opened.";
    return res;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ParseCubeLutText(ss.str());
}

void CubeLutApply(const CubeLut& lut, float* rgb) {
  if (!lut.Valid()) return;
  const int n = lut.size;
  float p[3];
  int i0[3], i1[3];
  float f[3];
  for (int c = 0; c < 3; ++c) {
    float u = (rgb[c] - lut.domain_min[c]) / (lut.domain_max[c] - lut.domain_min[c]);
    if (!(u >= 0.0f)) u = 0.0f;  // NaN too
    if (u > 1.0f) u = 1.0f;
    // With size 33, u = 0.26 gives position 8.32: cells 8 and 9, with a weight of 0.32 on the
    // second.
    p[c] = u * float(n - 1);
    i0[c] = std::min(static_cast<int>(p[c]), n - 1);
    // At the top of the domain both indices are n - 1 and the weight is 0, so nothing past the
    // table is read.
    i1[c] = std::min(i0[c] + 1, n - 1);
    f[c] = p[c] - float(i0[c]);
  }
  // Red runs fastest, then green, then blue: in a size 2 table r = 1, g = 0, b = 1 is entry 5,
  // whose floats start at 15.
  auto at = [&](int r, int g, int b, int c) { return lut.values[(size_t(r) + size_t(n) * (g + size_t(n) * b)) * 3 + c]; };
  for (int c = 0; c < 3; ++c) {
    // Blends eight corners along red, then four results along green, then two along blue. Cells
    // and weights were worked out for all channels beforehand, so overwriting rgb[c] does not
    // disturb the next channel.
    float c00 = at(i0[0], i0[1], i0[2], c) * (1 - f[0]) + at(i1[0], i0[1], i0[2], c) * f[0];
    float c10 = at(i0[0], i1[1], i0[2], c) * (1 - f[0]) + at(i1[0], i1[1], i0[2], c) * f[0];
    float c01 = at(i0[0], i0[1], i1[2], c) * (1 - f[0]) + at(i1[0], i0[1], i1[2], c) * f[0];
    float c11 = at(i0[0], i1[1], i1[2], c) * (1 - f[0]) + at(i1[0], i1[1], i1[2], c) * f[0];
    float c0 = c00 * (1 - f[1]) + c10 * f[1];
    float c1 = c01 * (1 - f[1]) + c11 * f[1];
    rgb[c] = c0 * (1 - f[2]) + c1 * f[2];
  }
}
