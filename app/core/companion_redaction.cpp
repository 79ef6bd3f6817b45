/*
 * Masks sign-in secrets in one pass, copying what it keeps and writing a fixed mark for what it
 * hides. At each position it looks first for a bare token-shaped run, then for a key word, after
 * which it skips separators and hides the value. Key words are matched on a lowercase copy, while
 * the output is cut from the original.
 */
#include "app/core/companion_redaction.h"

namespace {

constexpr std::string_view kRedacted = "[redacted]";

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsTokenChar(char c) { return IsAsciiAlnum(c) || c == '_' || c == '.' || c == '-'; }
bool IsKeyChar(char c) { return IsAsciiAlnum(c) || c == '_' || c == '-'; }
bool IsSkipped(char c) { return c == '\t' || c == ' ' || c == ':' || c == '=' || c == '"' || c == '\''; }
bool IsQuote(char c) { return c == '"' || c == '\''; }
bool IsTerminator(char c) {
  switch (c) {
    case '\t': case '\n': case '\r': case ' ': case '"': case '&': case '\'': case ')':
    case ',': case ';': case '<': case '>': case ']': case '}':
      return true;
    default:
      return false;
  }
}

// ASCII only and byte for byte, so positions in the lowercase copy fit the text.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

std::string RedactCompanionLogLine(std::string_view text) {
  std::string low(text);
  for (char& c : low) c = Lower(c);
  const std::string_view lower(low);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    // A token-shaped run: the Base64url opening of a JSON object.
    if (text.substr(i, 3) == "eyJ" && (i == 0 || !IsTokenChar(text[i - 1]))) {
      size_t e = i;
      while (e < n && IsTokenChar(text[e])) ++e;
      if (e - i >= 10) {
        out += kRedacted;
        i = e;
        continue;
      }
    }
    size_t key_end = 0;
    for (std::string_view word : {std::string_view("token"), std::string_view("jwt"), std::string_view("bearer")}) {
      // Matches inside a longer word too, as in "access_token", and runs on over "tokens".
      if (lower.substr(i, word.size()) == word) {
        key_end = i + word.size();
        while (key_end < n && IsKeyChar(text[key_end])) ++key_end;
        break;
      }
    }
    // Stops before the "=", since the value loop needs a separator to skip. "&t=abc" counts,
    // "at=abc" does not.
    if (key_end == 0 && lower.substr(i, 2) == "t=" && (i == 0 || !IsAsciiAlnum(text[i - 1]))) key_end = i + 1;
    if (key_end == 0) {
      out += text[i];
      ++i;
      continue;
    }
    out.append(text.substr(i, key_end - i));
    i = key_end;
    int bearers = 0;
    // A value that is itself "bearer" is kept and the next one tried: "token: Bearer abc" becomes
    // "token: Bearer [redacted]".
    for (int attempt = 0; attempt < 4; ++attempt) {
      size_t s = i;
      while (s < n && IsSkipped(text[s])) ++s;
      if (s == i || s >= n) break;
      const bool quoted = IsQuote(text[s - 1]);
      size_t e = s;
      // A quoted value runs to the same quote, or to the end of the text when none closes it, so
      // spaces in it are hidden too.
      if (quoted) {
        const char q = text[s - 1];
        while (e < n && text[e] != q) ++e;
      } else {
        // A line break is no separator, so an unquoted value is not sought on the next line.
        if (IsTerminator(text[s])) break;
        while (e < n && !IsTerminator(text[e])) ++e;
      }
      if (e == s) break;
      out.append(text.substr(i, s - i));
      const std::string_view value = text.substr(s, e - s);
      if (EqualsNoCase(value, "bearer")) {
        out.append(value);
        i = e;
        if (++bearers >= 4) break;
        continue;
      }
      out += kRedacted;
      i = e;
      break;
    }
  }
  return out;
}
