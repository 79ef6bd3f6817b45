/*
 * Parses site and proxy URLs into plain records, and answers header lookups and host formatting
 * from such records. Both parsers fill a record step by step and return a fresh default one on
 * failure, so a caller that sees ok as false finds no half-filled fields. Port text goes through
 * one lenient reader, and each parser then applies the range 1 to 65535.
 */
#include "app/core/http_records.h"

#include <cctype>
#include <cstdlib>

namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Leading decimal digits after an optional sign; the rest is ignored, no
// digits give 0. Held within 32 bits so that a huge number stays out of range.
int32_t ReadPort(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping at each digit keeps the next multiplication far inside 64 bits. "99999999999" ends
    // as 2147483647 and fails the callers' range check, while "80abc" gives 80.
    if (value > 0x7fffffff) value = 0x7fffffff;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

std::string HttpResponse::Header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (EqualsNoCase(k, name)) return v;
  }
  // A missing header and one with an empty value look the same to the caller.
  return {};
}

std::string HttpBaseUrl::Origin() const {
  const std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return scheme + "://" + h + ":" + std::to_string(port);
}

std::string HttpBaseUrl::SiteHost() const {
  const bool default_port = (scheme == "https" && port == 443) || (scheme == "http" && port == 80);
  return Lower(host) + (default_port ? "" : ":" + std::to_string(port));
}

HttpBaseUrl ParseBaseUrl(const std::string& text) {
  HttpBaseUrl url;
  const size_t sep = text.find("://");
  if (sep == std::string::npos) return HttpBaseUrl{};
  url.scheme = Lower(text.substr(0, sep));
  if (url.scheme != "http" && url.scheme != "https") return HttpBaseUrl{};
  const size_t auth_start = sep + 3;
  const size_t auth_end = text.find_first_of("/?#", auth_start);
  const std::string authority =
      text.substr(auth_start, auth_end == std::string::npos ? std::string::npos : auth_end - auth_start);
  if (authority.find('@') != std::string::npos) return HttpBaseUrl{};
  url.port = url.scheme == "https" ? 443 : 80;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return HttpBaseUrl{};
    url.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') {
      url.port = ReadPort(authority.substr(close + 2));
    }
  } else {
    const size_t colon = authority.rfind(':');
    url.host = authority.substr(0, colon);
    if (colon != std::string::npos) url.port = ReadPort(authority.substr(colon + 1));
  }
  if (url.host.empty() || url.port < 1 || url.port > 65535) return HttpBaseUrl{};
  if (auth_end != std::string::npos && text[auth_end] == '/') {
    const size_t path_end = text.find_first_of("?#", auth_end);
    url.path = text.substr(auth_end, path_end == std::string::npos ? std::string::npos : path_end - auth_end);
    while (!url.path.empty() && url.path.back() == '/') url.path.pop_back();
  }
  url.ok = true;
  return url;
}

HttpProxy ParseProxyUrl(const std::string& text) {
  HttpProxy proxy;
  std::string rest = text;
  const size_t sep = rest.find("://");
  // The scheme is optional, but when written it must be http.
  if (sep != std::string::npos) {
    if (Lower(rest.substr(0, sep)) != "http") return HttpProxy{};
    rest = rest.substr(sep + 3);
  }
  rest = rest.substr(0, rest.find('/'));
  // The last "@" ends the user information and its first colon ends the user name: "u:p@ss@h:8080"
  // gives user "u" and password "p@ss". Nothing is percent-decoded.
  const size_t at = rest.rfind('@');
  std::string address = rest;
  if (at != std::string::npos) {
    const std::string userinfo = rest.substr(0, at);
    address = rest.substr(at + 1);
    const size_t colon = userinfo.find(':');
    proxy.user = userinfo.substr(0, colon);
    if (colon != std::string::npos) proxy.password = userinfo.substr(colon + 1);
  }
  const size_t colon = address.rfind(':');
  proxy.host = address.substr(0, colon);
  if (colon == std::string::npos) {
    proxy.port = 80;
    proxy.ok = !proxy.host.empty();
  } else {
    proxy.port = ReadPort(address.substr(colon + 1));
    proxy.ok = proxy.port >= 1 && proxy.port <= 65535 && !proxy.host.empty();
  }
  if (!proxy.ok) return HttpProxy{};
  return proxy;
}
