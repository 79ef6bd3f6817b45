/*
 * Replaces passwords, tokens and credential headers with a mask in text that is to be logged. The
 * whole-line entry runs four passes, each taking the text the previous one returned: URL user
 * information, header lines, quoted JSON members, then name=value fields. The passes share one
 * shape: find a delimiter, copy what stands before it, write the mask in place of a secret value
 * and go on behind it, so other text comes out unchanged. Header and field names are compared
 * whole, ignoring case, against two fixed lists. No state is kept between calls.
 */
#include "app/core/log_masking.h"

#include <array>
#include <cctype>

namespace {

// The cast matters: std::tolower is undefined for a negative char, which a byte of non-ASCII text
// can be.
char LowerAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Settling the length first keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// '_' and '-' belong to a name, so the backward scans below read "x-api-key" as one name and do
// not take "my-token" for "token".
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// Header names whose value is a credential.
constexpr std::array<std::string_view, 8> kSecretHeaders = {
    "authorization", "proxy-authorization", "cookie",        "set-cookie",
    "x-api-key",     "api-key",             "x-auth-token",  "private-token"};

// Field names (JSON members, query and form fields) whose value is a secret.
constexpr std::array<std::string_view, 14> kSecretFields = {
    "password",      "passwd",        "secret",       "client_secret", "token",
    "access_token",  "refresh_token", "id_token",     "api_key",       "apikey",
    "authorization", "jwt",           "session_token", "private_key"};

bool IsSecretHeader(std::string_view name) {
  for (std::string_view h : kSecretHeaders) {
    if (EqualsNoCase(name, h)) return true;
  }
  return false;
}

bool IsSecretField(std::string_view name) {
  for (std::string_view f : kSecretFields) {
    if (EqualsNoCase(name, f)) return true;
  }
  return false;
}

// Masks "scheme://user:password@" user information in place.
std::string MaskUserInfo(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t sep = text.find("://", i);
    if (sep == std::string_view::npos) break;
    const size_t auth = sep + 3;
    size_t end = auth;
    while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#' &&
           !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '"' &&
           text[end] != '\'') {
      ++end;
    }
    const std::string_view authority = text.substr(auth, end - auth);
    // The last '@' ends the user information, so a password that itself holds an '@' is masked
    // whole.
    const size_t at = authority.rfind('@');
    out.append(text.substr(i, auth - i));
    if (at != std::string_view::npos) {
      const std::string_view userinfo = authority.substr(0, at);
      const size_t colon = userinfo.find(':');
      if (colon != std::string_view::npos) {
        out.append(userinfo.substr(0, colon));
        out.append(":");
        out.append(kMaskedSecret);
      } else {
        out.append(userinfo);
      }
      out.append(authority.substr(at));
    } else {
      out.append(authority);
    }
    i = end;
  }
  out.append(text.substr(i));
  return out;
}

// "Name: value" header text: the value runs to the end of the line.
std::string MaskHeaderLines(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t colon = text.find(':', i);
    if (colon == std::string::npos) break;
    // The walk back over the name stops at i, because the text before i is already in `out`.
    size_t start = colon;
    while (start > i && IsNameChar(text[start - 1])) --start;
    const std::string_view name(text.data() + start, colon - start);
    const bool header_form = colon + 1 < text.size() && text[colon + 1] == ' ';
    if (!name.empty() && header_form && IsSecretHeader(name) &&
        (start == 0 || !IsNameChar(text[start - 1]))) {
      size_t eol = text.find_first_of("\r\n", colon);
      if (eol == std::string::npos) eol = text.size();
      out.append(text, i, colon + 1 - i);
      out += MaskHeaderValueForLog(name, std::string_view(text).substr(colon + 1, eol - colon - 1));
      // The line break is not skipped: the next copy starts with it, so the following line stays
      // separate.
      i = eol;
    } else {
      out.append(text, i, colon + 1 - i);
      i = colon + 1;
    }
  }
  out.append(text, i, std::string::npos);
  return out;
}

// "name":"value" JSON members with a secret name.
std::string MaskJsonMembers(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t q = text.find('"', i);
    if (q == std::string::npos) break;
    const size_t q2 = text.find('"', q + 1);
    if (q2 == std::string::npos) break;
    const std::string_view name(text.data() + q + 1, q2 - q - 1);
    size_t k = q2 + 1;
    while (k < text.size() && text[k] == ' ') ++k;
    if (k < text.size() && text[k] == ':' && IsSecretField(name)) {
      ++k;
      while (k < text.size() && text[k] == ' ') ++k;
      if (k < text.size() && text[k] == '"') {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // value. That step can pass the end of the text, hence the clamp on i below; a value with
        // no closing quote is masked to the end.
        size_t e = k + 1;
        while (e < text.size() && text[e] != '"') e += text[e] == '\\' ? 2 : 1;
        out.append(text, i, k + 1 - i);
        out += kMaskedSecret;
        i = e < text.size() ? e : text.size();
        continue;
      }
    }
    out.append(text, i, q2 - i);
    // The second quote is tried again as an opening one, since a pair may just as well span the
    // ":" or "," between two strings; this way the next name is still found.
    i = q2;
  }
  out.append(text, i, std::string::npos);
  return out;
}

// name=value query and form fields with a secret name.
std::string MaskFields(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t eq = text.find('=', i);
    if (eq == std::string::npos) break;
    size_t start = eq;
    while (start > i && IsNameChar(text[start - 1])) --start;
    const std::string_view name(text.data() + start, eq - start);
    const bool field = start == 0 || text[start - 1] == '?' || text[start - 1] == '&' ||
                       text[start - 1] == ' ' || text[start - 1] == ';';
    if (field && IsSecretField(name)) {
      size_t end = eq + 1;
      while (end < text.size() && text[end] != '&' && text[end] != ' ' && text[end] != '#' &&
             text[end] != '"' && text[end] != '\'' && text[end] != '\r' && text[end] != '\n' &&
             text[end] != ';') {
        ++end;
      }
      out.append(text, i, eq + 1 - i);
      // An empty value gets no mask: "?token=&x=1" stays as it is, while "?token=abc&x=1" becomes
      // "?token=***&x=1".
      if (end > eq + 1) out += kMaskedSecret;
      i = end;
    } else {
      out.append(text, i, eq + 1 - i);
      i = eq + 1;
    }
  }
  out.append(text, i, std::string::npos);
  return out;
}

}  // namespace

std::string MaskHeaderValueForLog(std::string_view name, std::string_view value) {
  if (!IsSecretHeader(name)) return std::string(value);
  // Leading spaces are kept because the header pass hands over everything behind the colon: "
  // Bearer abc" gives " Bearer ***".
  size_t b = 0;
  while (b < value.size() && value[b] == ' ') ++b;
  std::string out(value.substr(0, b));
  const std::string_view rest = value.substr(b);
  if (rest.empty()) return out;
  const bool authorization =
      EqualsNoCase(name, "authorization") || EqualsNoCase(name, "proxy-authorization");
  const size_t space = rest.find(' ');
  // Only the two authorization headers keep their first word; a cookie with spaces in it is masked
  // whole.
  if (authorization && space != std::string_view::npos) {
    out.append(rest.substr(0, space + 1));  // "Bearer ", "Basic "
  }
  out += kMaskedSecret;
  return out;
}

std::string MaskUrlCredentials(std::string_view url) {
  if (url.find("://") != std::string_view::npos) return MaskUserInfo(url);
  // A proxy may be written without a scheme: "user:password@host:port".
  const size_t slash = url.find('/');
  const std::string_view authority = url.substr(0, slash);
  const size_t at = authority.rfind('@');
  const size_t colon = authority.find(':');
  // A first colon behind the '@' only introduces a port, so "bob@proxy:8080" is returned
  // unchanged, while "bob:pw@proxy:8080" becomes "bob:***@proxy:8080".
  if (at == std::string_view::npos || colon == std::string_view::npos || colon > at) {
    return std::string(url);
  }
  return std::string(url.substr(0, colon + 1)) + kMaskedSecret + std::string(url.substr(at));
}

std::string MaskSecretsForLog(std::string_view text) {
  // The innermost call runs first. A later pass may meet a value that is already masked, which
  // does no harm: masking "***" gives "***" again.
  return MaskFields(MaskJsonMembers(MaskHeaderLines(MaskUserInfo(text))));
}
