// One ranged GET over the HTTP transport, shared by the installer download
// and the speech-model download: "User-Agent", "Accept-Encoding: identity",
// "Range: bytes=N-" past offset 0, no proxy for a loopback host. A redirect
// answer is not read: its status and "Location" come back for the caller.
#pragma once

#include <cstdint>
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

RangeGetOnce RangeGetOnceWithHttpTransport(const std::string& url, std::uint64_t offset, const RangeSink& sink,
                                           const std::string& user_agent, const RangeGetOptions& options);

}  // namespace UpdateInstall
