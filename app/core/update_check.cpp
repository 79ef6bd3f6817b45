/*
 * Parses and compares version texts and URLs, names policies and platforms, and hashes data with
 * OpenSSL's SHA-256. The parsers refuse malformed text as a whole rather than return a partial
 * result. The hasher is fed block by block and then read once; a failure at any step sticks and
 * shows as an empty digest.
 */
#include "app/core/update_check.h"

#include <openssl/evp.h>

#include <cctype>

UpdateCheck::Policy g_update_policy = UpdateCheck::Policy::On;
std::string g_update_forced_off_note;
bool g_update_test_manifest = false;
bool g_update_test_manifest_local = false;
std::string g_update_ignored_version;

namespace UpdateCheck {

// One pass over the trimmed text; digits counts the current group and restarts at each dot.
// "1.0.0630" gives 1, 0, 630. An empty group, as in "1..2" or "1.2.", is refused.
std::optional<Version> ParseVersion(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  if (b == e) return std::nullopt;
  std::int64_t parts[3] = {0, 0, 0};
  int group = 0, digits = 0;
  for (std::size_t i = b; i < e; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // Nine digits at most, leading zeros included, so a group stays far below the int64 limit.
      if (++digits > 9) return std::nullopt;
      parts[group] = parts[group] * 10 + (c - '0');
    } else if (c == '.') {
      if (digits == 0 || group == 2) return std::nullopt;
      ++group;
      digits = 0;
    } else {
      return std::nullopt;
    }
  }
  if (group != 2 || digits == 0) return std::nullopt;
  return Version{parts[0], parts[1], parts[2]};
}

// Unlike ParseVersion, this allows no white space around the text.
bool IsPublicVersion(std::string_view text) {
  int dots = 0, digits = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (digits == 4) return false;
      ++digits;
    } else if (c == '.') {
      if (dots == 1 || digits == 0) return false;
      ++dots;
      digits = 0;
    } else {
      return false;
    }
  }
  return dots == 1 && digits > 0;
}

bool IsLoopbackHost(std::string_view host) {
  const std::string h = UpdateInstall::Lower(host);
  return h == "localhost" || h == "::1" || h.rfind("127.", 0) == 0;
}

UrlParts SplitUrl(const std::string& url) {
  UrlParts out;
  out.base = ParseBaseUrl(url);
  if (!out.base.ok) return UrlParts{};
  out.ok = true;
  out.origin = out.base.Origin();
  const std::size_t sep = url.find("://");
  const std::size_t start = url.find_first_of("/?#", sep + 3);
  std::string target = start == std::string::npos ? std::string() : url.substr(start);
  target = target.substr(0, target.find('#'));
  if (target.empty() || target[0] != '/') target = "/" + target;
  out.target = target;
  return out;
}

// Two URLs that both fail to parse are not the same origin.
bool SameOrigin(const std::string& a, const std::string& b) {
  const HttpBaseUrl x = ParseBaseUrl(a), y = ParseBaseUrl(b);
  return x.ok && y.ok && x.scheme == y.scheme && x.SiteHost() == y.SiteHost() && x.port == y.port;
}

const char* PolicyWord(Policy policy) {
  switch (policy) {
    case Policy::On: return "on";
    case Policy::OffUser: return "off_user";
    case Policy::OffEnv: return "off_env";
    case Policy::OffSystem: return "off_system";
    case Policy::OffScripted: return "off_scripted";
  }
  // Reached by a value outside the enumerators.
  return "on";
}

std::string PlatformKey(std::string_view os, std::string_view folder) {
  if (os == "windows") return "windows";
  if (os == "macos") return "macos";
  return folder.rfind("/usr/bin/", 0) == 0 ? "linux_rpm" : "linux_sh";
}

}  // namespace UpdateCheck

namespace UpdateInstall {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 128 up are left alone, so UTF-8 sequences stay intact.
    if (u < 128) c = static_cast<char>(std::tolower(u));
  }
  return out;
}

Sha256::Sha256() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ctx_ = ctx;
  // ok_ guards the later calls: without a ready context they do nothing.
  ok_ = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::Update(const void* data, std::size_t size) {
  if (!ok_) return;
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size) != 1) ok_ = false;
}

std::string Sha256::HexDigest() {
  if (!ok_) return std::string();
  // Cleared before finishing, since a finished context cannot be finished again; ok() is therefore
  // false after a successful digest too.
  ok_ = false;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), md, &n) != 1 || n != 32) return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    // High half first: byte 0xAF becomes "af".
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

}  // namespace UpdateInstall
