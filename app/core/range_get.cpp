/*
 * Runs one GET that can start partway into a resource and hands the body to the caller's sink
 * piece by piece. The callbacks note the status and redirect target while the exchange runs, and
 * can end it by returning false. Once Send returns, those notes and the response decide between a
 * held redirect, a complete answer and a failure.
 */
#include "app/core/range_get.h"

#include <memory>

#include "app/core/http_transport.h"

namespace UpdateInstall {

bool IsRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool ContentRangeStartsAt(const std::string& content_range, std::uint64_t offset) {
  const std::string v = Lower(content_range);
  std::size_t i = v.find("bytes");
  if (i == std::string::npos) return false;
  i += 5;
  while (i < v.size() && v[i] == ' ') ++i;
  std::uint64_t n = 0;
  int digits = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
    // Fifteen digits stay far below the 64-bit limit, so `n` cannot overflow.
    if (++digits > 15) return false;
    n = n * 10 + static_cast<std::uint64_t>(v[i] - '0');
    ++i;
  }
  return digits > 0 && i < v.size() && v[i] == '-' && n == offset;
}

RangeGetOnce RangeGetOnceWithHttpTransport(const std::string& url, std::uint64_t offset, const RangeSink& sink,
                                           const std::string& user_agent, const RangeGetOptions& options) {
  RangeGetOnce out;
  const UpdateCheck::UrlParts parts = UpdateCheck::SplitUrl(url);
  if (!parts.ok) {
    out.result.error = "not an http:// or https:// URL";
    return out;
  }
  HttpTransportConfig config;
  config.site_url = parts.origin;
  config.proxy = UpdateCheck::IsLoopbackHost(parts.base.host) ? "direct" : "";
  config.connect_timeout_s = options.connect_timeout_s;
  config.read_timeout_s = options.read_timeout_s;
  config.write_timeout_s = options.write_timeout_s;
  config.verbatim_path = options.verbatim_path;
  std::string error;
  const std::unique_ptr<ITransport> transport = MakeHttpTransport(config, &error);
  if (!transport) {
    out.result.error = error;
    return out;
  }
  HttpRequest req;
  req.method = "GET";
  req.url = parts.target;
  // Asks for the body uncompressed, so that offsets count the bytes of the resource itself.
  req.headers = {{"User-Agent", user_agent}, {"Accept-Encoding", "identity"}};
  if (offset > 0) req.headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-");
  int seen = 0;
  req.on_response = [&](int32_t status, const HttpHeaders& headers) {
    seen = status;
    std::string range;
    for (const auto& [k, v] : headers) {
      const std::string name = Lower(k);
      if (name == "content-range") range = v;  // the last of each name wins
      if (name == "location") out.location = v;
    }
    // Comes before the sink, which therefore never sees a held redirect.
    if (options.hold_redirects && IsRedirectStatus(status)) {
      out.redirect = true;
      return false;
    }
    // A missing callback counts as consent to go on.
    return !sink.on_response || sink.on_response(status, range);
  };
  req.on_data = [&](const char* data, std::size_t size) { return !sink.on_data || sink.on_data(data, size); };
  const HttpResponse resp = transport->Send(req);
  // Tested before any error, because the callback itself stopped this exchange.
  if (out.redirect) {
    out.result.status = seen;
    return out;
  }
  if (resp.status != 0 && resp.error_kind.empty() && resp.error.empty()) {
    out.result.status = resp.status;
    return out;
  }
  // `seen` keeps a status that arrived before the failure, and is 0 when none did.
  out.result.status = seen;
  out.result.error = resp.error_kind.empty() ? "network" : resp.error_kind;
  if (!resp.error.empty()) out.result.error += ": " + resp.error;
  return out;
}

}  // namespace UpdateInstall
