// One ranged GET over the HTTP transport, shared by the installer download
// and the speech-model download: "User-Agent", "Accept-Encoding: identity",
// "Range: bytes=N-" past offset 0, no proxy for a loopback host. A redirect
// answer is not read: its status and "Location" come back for the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/update_check.h"

namespace UpdateInstall {

struct RangeGetOptions {
  std::int32_t connect_timeout_s = 10;
  std::int32_t read_timeout_s = 30;
  std::int32_t write_timeout_s = 30;
  bool verbatim_path = false;
  bool hold_redirects = false;  // 301/302/303/307/308 end the exchange unread
};

struct RangeGetOnce {
  RangeResult result;
  bool redirect = false;  // a held redirect status arrived
  std::string location;   // its last "Location"
};

bool IsRedirectStatus(int status);

// "bytes N-..." (lower-cased, spaces after "bytes", 1 to 15 digits, then
// "-") naming `offset` as the first byte.
bool ContentRangeStartsAt(const std::string& content_range, std::uint64_t offset);

// The snapshot of a download's current run (its own `mutex` and `snapshot`),
// taken without holding both locks at once; a fresh one before any run.
template <class Snapshot, class Shared>
Snapshot CurrentSnapshot(std::mutex& owner_mutex, const std::shared_ptr<Shared>& current) {
  std::shared_ptr<Shared> s;
  {
    std::lock_guard<std::mutex> lock(owner_mutex);
    s = current;
  }
  if (!s) return Snapshot();
  std::lock_guard<std::mutex> lock(s->mutex);
  return s->snapshot;
}

RangeGetOnce RangeGetOnceWithHttpTransport(const std::string& url, std::uint64_t offset, const RangeSink& sink,
                                           const std::string& user_agent, const RangeGetOptions& options);

}  // namespace UpdateInstall
