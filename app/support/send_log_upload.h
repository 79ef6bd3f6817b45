// One support upload: the logs, the newest crash report, the user's note and
// a small record of facts in one multipart POST, kept within 20 MB by
// leaving out the oldest log lines, and the server's answer as a result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/http_records.h"
#include "app/core/http_transport.h"
#include "app/support/send_log_files.h"

namespace RelayAccount {
// "scheme://authority" lower-cased; empty for another scheme, an empty
// authority or one holding "@".
std::string UrlOrigin(const std::string& url);
// Host "localhost", "[::1]" or a dotted 127 address, with or without a port.
bool LoopbackUrl(const std::string& url);
}  // namespace RelayAccount

namespace SendLog {

inline constexpr std::uint64_t kBudgetBytes = 20971520;
inline constexpr std::size_t kNoteChars = 4000;

enum class Reason : int { Manual = 0, Crash = 1 };

struct Meta {
  std::string version, build, platform, os, locale, session_id;
  Reason reason = Reason::Manual;
};

struct Job {
  std::string url;
  std::string bearer;  // a secret: only ever in this request's Authorization header
  Meta meta;
  std::vector<FileItem> files;
  std::string note;
};

enum SendState : int {
  kIdle = 0, kSending = 1, kSent = 2, kTooLarge = 3, kRateLimited = 4,
  kStorageFull = 5, kUnauthorized = 6, kRefused = 7, kServerError = 8, kOffline = 9
};
const char* StateWord(int state);

struct SendResult {
  int state = kIdle;
  std::string report_id;
  int http_status = 0;
  std::string error;
  std::int64_t retry_after_s = -1;
  int attempts = 0;
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  std::uint64_t left_out_bytes = 0;
};

std::string MetaJson(const Meta& meta);
std::string NormalizeLocale(const std::string& text);
// The note's first 4,000 UTF-8 characters.
std::string CutNote(const std::string& note);
std::vector<HttpFormPart> BuildParts(const Meta& meta, const std::vector<std::pair<FileItem, std::string>>& files,
                                     const std::string& note);

using TransportFactory = std::function<std::unique_ptr<ITransport>(const HttpTransportConfig&, std::string* error)>;
std::unique_ptr<ITransport> RealTransport(const HttpTransportConfig& config, std::string* error);

// The whole upload on the calling thread; may throw when files cannot be read.
SendResult SendUnguarded(const Job& job, const TransportFactory& factory);
SendResult Interpret(const HttpResponse& response);

// The support endpoint: the service's own, or VESTREL_SEND_LOG_URL when that
// is a loopback URL (any other value is ignored).
std::string EndpointUrl();

}  // namespace SendLog

// The relay sign-in's token for that endpoint: only for the relay's own
// origin and while it is valid; empty without an account.
std::string SendLogStationToken(const std::string& endpoint_url);
