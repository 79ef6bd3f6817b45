// The small pure pieces the update check, the installer download and the
// model download share: version numbers, URL splitting and the same-origin
// rule, loopback hosts, the manifest's platform key, byte-wise lower-casing
// and a SHA-256 accumulator. No shared state; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/http_records.h"

namespace UpdateCheck {

struct Version {
  std::int64_t major = 0, minor = 0, patch = 0;
  auto operator<=>(const Version&) const = default;
};

// Three groups of one to nine digits joined by dots, white space around
// allowed; anything else is no version.
std::optional<Version> ParseVersion(std::string_view text);
inline bool IsNewer(const Version& a, const Version& b) { return a > b; }

// "1.7", "2026.3": two groups of one to four digits and one dot.
bool IsPublicVersion(std::string_view text);

// "localhost", "::1" or "127.*" (case-insensitive); no name is looked up.
bool IsLoopbackHost(std::string_view host);

struct UrlParts {
  bool ok = false;
  HttpBaseUrl base;
  std::string origin;  // scheme://host:port
  std::string target;  // path and query, never the fragment, always from "/"
};
UrlParts SplitUrl(const std::string& url);
bool SameOrigin(const std::string& a, const std::string& b);

// Why the launch check runs or not; the words go to the log and to automation.
enum class Policy : int { On = 0, OffUser = 1, OffEnv = 2, OffSystem = 3, OffScripted = 4 };
const char* PolicyWord(Policy policy);

// "windows", "macos", else "linux_rpm" for a program under "/usr/bin/" and
// "linux_sh" otherwise.
std::string PlatformKey(std::string_view os, std::string_view program_folder);

}  // namespace UpdateCheck

// The launch's decision about the update check (UI thread): the policy, the
// Preferences note when the check was turned off from outside the player,
// whether a manifest URL came through the environment and whether it is on
// this machine, and the version the user set aside ("Later"), kept only when
// it is a version.
extern UpdateCheck::Policy g_update_policy;
extern std::string g_update_forced_off_note;
extern bool g_update_test_manifest;
extern bool g_update_test_manifest_local;
extern std::string g_update_ignored_version;

namespace UpdateInstall {

// Every byte through the C locale's lower-casing; other bytes unchanged.
std::string Lower(std::string_view text);

// A ranged GET's receiver (the installer download and the speech-model
// download share it): the status with the "Content-Range" value (empty when
// absent), then the body block by block; false from either stops the transfer.
struct RangeSink {
  std::function<bool(int status, const std::string& content_range)> on_response;
  std::function<bool(const char* data, std::size_t size)> on_data;
};

// The HTTP status (or the one seen before the transfer broke off) and an
// error, empty when the exchange ended normally.
struct RangeResult {
  int status = 0;
  std::string error;
};

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Update(const void* data, std::size_t size);
  // 64 lower-case hex characters once; empty after a failure or a first call.
  std::string HexDigest();
  bool ok() const { return ok_; }

 private:
  void* ctx_ = nullptr;
  bool ok_ = false;
};

}  // namespace UpdateInstall
