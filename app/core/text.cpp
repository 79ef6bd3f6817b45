/*
 * Walks UTF-8 text one code point at a time and rewrites it for badges, identity fields, markup,
 * JSON and Base64. Utf8Decode is the base: the loops built on it advance by the byte count it
 * returns, which is at least 1 inside the text, so they end on any input. Both Base64 encoders
 * share EncodeWith and differ in alphabet and padding, while the two decoders share StdValue but
 * treat bad characters in opposite ways: one skips, the other reports.
 */
#include "app/core/text.h"

#include <cstdio>
#include <utility>

namespace {

bool InRange(unsigned char b, unsigned lo, unsigned hi) {
  return b >= lo && b <= hi;
}

// Blanks skipped when a name's badge is made.
bool IsInitialsBlank(uint32_t cp) {
  // Besides spaces, the set takes in code points that draw nothing: zero-width and direction marks
  // up to U+200F, U+2060 to U+2064, variation selectors U+FE00 to U+FE0F and the byte order mark
  // U+FEFF. Without them a badge could hold a character nobody sees.
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200F) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         (cp >= 0x205F && cp <= 0x2064) || cp == 0x3000 || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF;
}

// Identity fields also trim NEL and the Mongolian vowel separator.
bool IsIdentityBlank(uint32_t cp) {
  return IsInitialsBlank(cp) || cp == 0x85 || cp == 0x180E;
}

const char kStdAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string EncodeWith(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  // Rounds up to whole groups of four: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The cast to unsigned char keeps a byte from 0x80 up from sign-extending over its neighbours'
    // bits.
    const uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    out.push_back(alphabet[v & 63]);
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One leftover byte fills two characters and two bytes fill three, with zero bits at the end:
    // "M" (0x4D) splits into 19 and 16, giving "TQ", then "==" when padded.
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (rest == 2) out.push_back(alphabet[(v >> 6) & 63]);
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

int StdValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int UrlValue(unsigned char c) {
  if (c == '-') return 62;
  if (c == '_') return 63;
  // Must come before the fallback, since StdValue would accept these two as 62 and 63.
  if (c == '+' || c == '/') return -1;
  return StdValue(c);
}

std::string DescribeChar(unsigned char c) {
  char buf[32];
  // Only visible ASCII is quoted as it is. A byte from 0x80 up goes out as hex, so the message
  // stays valid UTF-8 whatever the input held.
  if (c > 0x20 && c < 0x7F) {
    std::snprintf(buf, sizeof buf, "character '%c'", c);
  } else {
    std::snprintf(buf, sizeof buf, "byte 0x%02X", c);
  }
  return buf;
}

}  // namespace

size_t Utf8Decode(std::string_view bytes, size_t pos, uint32_t& cp) {
  // Set first, so every early return below reports U+FFFD.
  cp = kReplacementChar;
  if (pos >= bytes.size()) return 0;
  const auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[pos + k]); };
  const size_t avail = bytes.size() - pos;
  const unsigned char b = at(0);
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  size_t len = 0;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  uint32_t value = 0;
  // 0xC0 and 0xC1 could only start overlong forms, so they fall to the last branch with stray
  // continuation bytes and everything above 0xF4, each consumed as one byte.
  if (InRange(b, 0xC2, 0xDF)) {
    len = 2;
    value = b & 0x1F;
  } else if (InRange(b, 0xE0, 0xEF)) {
    len = 3;
    value = b & 0x0F;
    // The narrowed second byte rejects overlong forms after 0xE0 and surrogates after 0xED.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (InRange(b, 0xF0, 0xF4)) {
    len = 4;
    value = b & 0x07;
    // Likewise 0xF0 needs 0x90 or more to exclude overlong forms, and 0xF4 stops at 0x8F to stay
    // within U+10FFFF.
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  for (size_t k = 1; k < len; ++k) {
    if (k >= avail) return k;
    const unsigned char c = at(k);
    const bool ok = k == 1 ? InRange(c, lo, hi) : InRange(c, 0x80, 0xBF);
    // The offending byte is not consumed, because it may start the next character: E2 82 41 gives
    // one U+FFFD for two bytes, then "A".
    if (!ok) return k;
    value = (value << 6) | (c & 0x3F);
  }
  cp = value;
  return len;
}

void Utf8Append(std::string& out, uint32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC, for example, takes this branch and becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Utf8Sanitize(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    uint32_t cp = 0;
    const size_t n = Utf8Decode(bytes, pos, cp);
    // U+FFFD itself, written as EF BF BD in the input, is well-formed.
    const bool well_formed = cp != kReplacementChar || bytes.substr(pos, n) == "\xEF\xBF\xBD";
    if (well_formed) {
      out.append(bytes.substr(pos, n));
    } else {
      // A one-byte piece grows to three bytes here, so the result can be longer than the input and
      // the reserved size.
      out.append("\xEF\xBF\xBD");
    }
    pos += n;
  }
  return out;
}

uint32_t UnicodeSimpleUpper(uint32_t c) {
  // Many blocks interleave pairs with the capital first. Where capitals are even, clearing the low
  // bit finds them (U+0101 to U+0100); where they are odd, an even value steps back by one (U+013A
  // to U+0139). Capitals map to themselves either way, so using the wrong helper for a range would
  // alter capitals.
  const auto even_upper = [](uint32_t v) { return v & ~1u; };
  const auto odd_upper = [](uint32_t v) { return (v & 1u) ? v : v - 1; };
  if (c < 0x80) return (c >= 0x61 && c <= 0x7A) ? c - 0x20 : c;
  if (c == 0xB5) return 0x39C;
  // U+00F7 is the division sign, sitting among the letters.
  if (c >= 0xE0 && c <= 0xFE) return c == 0xF7 ? c : c - 0x20;
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177) ||
      (c >= 0x1DE && c <= 0x1EF) || (c >= 0x1F8 && c <= 0x21F) || (c >= 0x222 && c <= 0x233)) {
    return even_upper(c);
  }
  // The capital here is ASCII "I", as U+017F below gives "S", so the UTF-8 text can get shorter.
  if (c == 0x131) return 0x49;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) || (c >= 0x1CD && c <= 0x1DC)) {
    return odd_upper(c);
  }
  if (c == 0x17F) return 0x53;
  if (c == 0x1DD) return 0x18E;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return c - 0x20;
  // Final sigma shares its capital with U+03C3; the range above leaves it out because subtracting
  // 0x20 would give the unassigned U+03A2.
  if (c == 0x3C2) return 0x3A3;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) {
    return even_upper(c);
  }
  if (c >= 0x4C1 && c <= 0x4CE) return odd_upper(c);
  // This pair is not adjacent: its capital U+04C0 sits before the odd-capital range and its small
  // letter after it.
  if (c == 0x4CF) return 0x4C0;
  if (c >= 0x561 && c <= 0x586) return c - 0x30;
  if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) return even_upper(c);
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
}

std::string LowerExtensionOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder, so "a.b/file" has no extension, while
  // ".bashrc" yields "bashrc". Only "/" counts as a separator; paths with backslashes need
  // NormalizePath first.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string();
  std::string e(path.substr(dot + 1));
  for (char& ch : e)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return e;
}

std::string CapitalizeFirst(std::string_view text) {
  // Sanitizing first means the decode below sees a well-formed start, so `n` covers exactly the
  // first character and the rest is copied unchanged.
  std::string clean = Utf8Sanitize(text);
  if (clean.empty()) return clean;
  uint32_t cp = 0;
  const size_t n = Utf8Decode(clean, 0, cp);
  std::string out;
  out.reserve(clean.size() + 1);
  Utf8Append(out, UnicodeSimpleUpper(cp));
  out.append(clean, n, std::string::npos);
  return out;
}

// Takes two code points in a row rather than one per word: "ann lee" gives "AN", and "a b" gives
// "AB". An ill-formed piece counts as visible and shows as U+FFFD.
std::string UserInitials(std::string_view name) {
  std::string out;
  int taken = 0;
  size_t pos = 0;
  while (pos < name.size() && taken < 2) {
    uint32_t cp = 0;
    pos += Utf8Decode(name, pos, cp);
    if (IsInitialsBlank(cp)) continue;
    Utf8Append(out, UnicodeSimpleUpper(cp));
    ++taken;
  }
  return taken == 0 ? std::string("ME") : out;
}

std::string Utf8Prefix(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  // `text[cut]` is the first byte left out, and it exists because the text is longer than the
  // limit. While it is a continuation byte the cut is inside a character, so it moves back to the
  // lead byte: C3 A9 with a limit of 1 gives an empty string.
  size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

std::string IdentityFieldText(const std::string& text) {
  constexpr size_t kMaxBytes = 254;
  size_t first = std::string::npos;
  // One past the last non-blank character, so inner blanks stay and trailing ones drop off.
  size_t last_end = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    uint32_t cp = 0;
    const size_t n = Utf8Decode(text, pos, cp);
    // An ill-formed piece decodes as U+FFFD, which is not blank.
    if (!IsIdentityBlank(cp)) {
      if (first == std::string::npos) first = pos;
      last_end = pos + n;
    }
    pos += n;
  }
  if (first == std::string::npos) return {};
  // Trimming comes before the cut, so leading blanks do not use up the 254 bytes.
  return Utf8Prefix(std::string_view(text).substr(first, last_end - first), kMaxBytes);
}

// Name and e-mail fall back separately, so a kept name can go with a signed-in e-mail. A field of
// blanks counts as empty, and the e-mail may stay empty.
ProfileIdentity IdentityInUse(const ProfileIdentity& kept, const std::string& signed_in_name,
                              const std::string& signed_in_email, const std::string& system_user_name) {
  ProfileIdentity out;
  out.name = IdentityFieldText(kept.name);
  if (out.name.empty()) out.name = IdentityFieldText(signed_in_name);
  if (out.name.empty()) out.name = system_user_name;
  if (out.name.empty()) out.name = "User";
  out.email = IdentityFieldText(kept.email);
  if (out.email.empty()) out.email = IdentityFieldText(signed_in_email);
  return out;
}

// Works in a single pass, so the "&" of an inserted entity is not escaped again.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string JsonEscape(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // As a signed char, a byte from 0x80 up would be negative and take the control-character
    // branch, breaking UTF-8 text.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  return out;
}

std::string NormalizePath(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  return EncodeWith(bytes, kStdAlphabet, true);
}

std::string Base64UrlEncode(std::string_view bytes) {
  return EncodeWith(bytes, kUrlAlphabet, false);
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : text) {
    if (ch == '=') break;
    const int v = StdValue(static_cast<unsigned char>(ch));
    if (v < 0) continue;
    // `acc` is not cleared; old bits shift out at the top and only the lowest `bits` bits still
    // count. For "TWE=", "T" and "W" give 12 bits, which emit "M" and leave 4; "E" makes 10, which
    // emit "a" and leave 2.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

Base64DecodeResult Base64UrlDecode(std::string_view text) {
  Base64DecodeResult r;
  size_t data_len = text.size();
  // Optional "=" padding, only at the very end.
  while (data_len > 0 && text[data_len - 1] == '=') --data_len;
  const size_t pad = text.size() - data_len;
  std::string out;
  out.reserve(data_len / 4 * 3 + 3);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < data_len; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int v = UrlValue(c);
    if (v < 0) {
      // Trailing "=" was stripped above, so one met here has data after it.
      r.error = c == '=' ? "Padding '=' at position " + std::to_string(i) +
                               " is followed by more data; the URL-safe Base64 text is not decoded."
                         : "The " + DescribeChar(c) + " at position " + std::to_string(i) +
                               " is not URL-safe Base64; the text is not decoded.";
      return r;
    }
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // A lone character carries 6 bits, too few for a byte; encoded lengths leave a remainder of 0, 2
  // or 3.
  if (data_len % 4 == 1) {
    r.error = "The URL-safe Base64 text of " + std::to_string(data_len) +
              " characters has a lone leftover character, so it is cut or damaged; it is not "
              "decoded.";
    return r;
  }
  // "TQ==" passes with 2 + 2 = 4, "TQ=" fails with 3. The separate limit of 2 catches "TWFu====",
  // whose total of 8 would pass.
  if (pad > 0 && (pad > 2 || (data_len + pad) % 4 != 0)) {
    r.error = "The URL-safe Base64 text ends in " + std::to_string(pad) +
              " '=' that do not complete a group of four; it is not decoded.";
    return r;
  }
  r.ok = true;
  // Filled only after every check, so a failed result carries no partial bytes.
  r.bytes = std::move(out);
  return r;
}
