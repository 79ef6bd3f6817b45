/*
 * Reads a grade written as one line of comma-separated key=value entries and applies it to an
 * existing set of parameters. ApplyCcString splits the text and tries each key against the scalar
 * table, the stage list, the four curves and finally the hue ranges. Entries stand alone: a bad
 * one is returned in the rejected list while the others still take effect. Fields not named keep
 * their values.
 */
#include "color/compact_grade.h"

#include "color/grading_json.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// The cast matters: passing a negative char to isspace is undefined.
bool IsWs(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string StripAllSpace(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!IsWs(c)) out += c;
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A whole-text number: leading blanks allowed, trailing blanks allowed,
// anything else after the number refuses it.
bool ParseWholeNumber(const std::string& s, float& out, bool allow_trailing_space) {
  const char* b = s.c_str();
  char* end = nullptr;
  // The output is written even when the text is then refused, so it may be used only after a true
  // result.
  out = std::strtof(b, &end);
  if (end == b) return false;
  // strtof skips leading white space itself; refuse an empty number.
  const char* p = end;
  if (allow_trailing_space)
    while (*p && IsWs(*p)) ++p;
  return *p == '\0';
}

struct Scalar {
  const char* key;
  ColorField field;
};

// Several spellings may lead to one field. The keys must be lower case, because the text's key is
// lowered before the comparison.
const Scalar kScalars[] = {
    {"exposure", ColorField::Exposure},    {"exp", ColorField::Exposure},
    {"gamma", ColorField::Gamma},          {"contrast", ColorField::Contrast},
    {"brightness", ColorField::Brightness}, {"saturation", ColorField::Saturation},
    {"sat", ColorField::Saturation},       {"hue", ColorField::Hue},
    {"in_black", ColorField::InBlack},     {"in_white", ColorField::InWhite},
    {"in_gamma", ColorField::InGamma},     {"out_black", ColorField::OutBlack},
    {"out_white", ColorField::OutWhite},   {"temp", ColorField::WbTemp},
    {"white_balance_temp", ColorField::WbTemp}, {"tint", ColorField::WbTint},
    {"white_balance_tint", ColorField::WbTint}, {"r", ColorField::GainR},
    {"gain_r", ColorField::GainR},         {"g", ColorField::GainG},
    {"gain_g", ColorField::GainG},         {"b", ColorField::GainB},
    {"gain_b", ColorField::GainB},         {"offset_r", ColorField::OffsetR},
    {"offset_g", ColorField::OffsetG},     {"offset_b", ColorField::OffsetB},
};

// Bit i stands for stage i. Takes empty text or "none" for no stages, a decimal mask, or stage
// keys joined by '+' or '|'. The output is set only on success, so an unknown key changes nothing.
bool ParseStageList(const std::string& value, uint32_t& bits) {
  std::string v;
  for (char c : Lower(value))
    if (c != ' ' && c != '\t') v += c;
  if (v.empty() || v == "none") {
    bits = 0;
    return true;
  }
  bool digits = true;
  for (char c : v)
    if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
  if (digits) {
    // Nine digits are at most 999999999, which fits in 32 bits. The mask then keeps the low ten
    // bits, so "1025" gives 1.
    if (v.size() >= 10) return false;
    bits = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10) & 1023u);
    return true;
  }
  uint32_t out = 0;
  size_t pos = 0;
  while (pos <= v.size()) {
    size_t next = v.find_first_of("+|", pos);
    if (next == std::string::npos) next = v.size();
    std::string item = v.substr(pos, next - pos);
    pos = next + 1;
    // Empty items are passed over, so a doubled or trailing separator does no harm.
    if (!item.empty()) {
      int found = -1;
      for (int i = 0; i < kColorStageCount; ++i)
        if (item == GradeStageKey(i)) found = i;
      if (found < 0) return false;
      out |= 1u << found;
    }
    if (next == v.size()) break;
  }
  bits = out;
  return true;
}

}  // namespace

// Reads "x:y" points separated by ';', since ',' already separates the entries around them. The
// output starts as the identity curve, so a caller that wants to keep its old curve on failure
// must pass a separate one.
bool ToneCurveFromCompact(const std::string& text, ToneCurve& out) {
  out = IdentityToneCurve();
  std::vector<CurvePoint> pts;
  size_t pos = 0;
  while (true) {
    size_t next = text.find(';', pos);
    std::string pair = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    size_t colon = pair.find(':');
    // Also refuses empty text and a trailing ';', because the empty piece has no colon: "0:0;1:1;"
    // fails.
    if (colon == std::string::npos) return false;
    std::string xs = pair.substr(0, colon), ys = pair.substr(colon + 1);
    if (xs.empty() || ys.empty()) return false;
    float x, y;
    if (!ParseWholeNumber(xs, x, false) || !ParseWholeNumber(ys, y, false)) return false;
    if (pts.size() >= 64) return false;
    pts.push_back({x, y});
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return CurveSanitize(std::move(pts), out);
}

std::vector<std::string> ApplyCcString(const std::string& text, GradingParams& g) {
  std::vector<std::string> rejected;
  size_t pos = 0;
  while (true) {
    size_t comma = text.find(',', pos);
    std::string entry = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      std::string s = StripAllSpace(entry);
      // A blank entry is ignored, so a trailing comma is fine; any other text without '=' is
      // reported as it stands, less its blanks.
      if (!s.empty()) rejected.push_back(s);
    } else {
      // Only the key is stripped and lowered. " Gain_R = 1.5 " gives the key "gain_r" and the
      // value " 1.5 ", whose blanks the number parser accepts.
      std::string key = Lower(StripAllSpace(entry.substr(0, eq)));
      std::string value = entry.substr(eq + 1);
      bool handled = false;
      for (const Scalar& s : kScalars) {
        if (key != s.key) continue;
        handled = true;
        float v;
        // Entries apply from left to right, so when a field is named twice the last valid value
        // stays.
        if (ParseWholeNumber(value, v, true))
          ColorFieldSet(g, s.field, v);
        else
          rejected.push_back(key);
        break;
      }
      if (!handled && key == "stages_off") {
        handled = true;
        uint32_t bits;
        if (ParseStageList(value, bits))
          g.stages_off = bits;
        else
          rejected.push_back(key);
      }
      if (!handled) {
        for (int c = 0; c < 4; ++c) {
          if (key != std::string("curve_") + CurveChannelKey(c)) continue;
          handled = true;
          std::string v = StripAllSpace(value);
          if (v.empty() || Lower(v) == "none") {
            g.curves.curves[c] = IdentityToneCurve();
          } else {
            // Parsed into a local curve, so a refused text leaves the current one in place.
            ToneCurve curve;
            if (ToneCurveFromCompact(v, curve))
              g.curves.curves[c] = curve;
            else
              rejected.push_back(key);
          }
          break;
        }
      }
      if (!handled) {
        float v;
        bool number = ParseWholeNumber(value, v, true);
        // The setter is also what tells whether the key exists, so it runs on a copy, with 0
        // standing in for an unreadable number. The copy is taken over only when both key and
        // number are good, and a failure reports the key once.
        HueRanges probe = g.hue_ranges;
        if (!HueRangesSetByKey(probe, key, number ? v : 0.0f)) {
          rejected.push_back(key);
        } else if (!number) {
          rejected.push_back(key);
        } else {
          g.hue_ranges = probe;
        }
      }
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return rejected;
}
