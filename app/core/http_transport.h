// The player's one HTTP client: a transport bound to one site, made from an
// HttpTransportConfig. Send never throws for network failures: it answers
// with status 0 and an error kind ("network", "timeout", "tls", "proxy").
// The transport writes no log line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/http_records.h"

class ITransport {
 public:
  virtual ~ITransport() = default;
  // Blocks until the answer is complete or the request failed; any thread.
  virtual HttpResponse Send(const HttpRequest& request) = 0;
};

// Null on a refused site URL or proxy URL, with the reason in `error`.
std::unique_ptr<ITransport> MakeHttpTransport(const HttpTransportConfig& config,
                                              std::string* error = nullptr);

// The variable's value, empty when unset.
std::string Env(const std::string& name);

namespace TlsCaBundle {
// Bundle files tried when the TLS library's compiled-in places do not exist.
const std::vector<std::string>& KnownBundleFiles();
}  // namespace TlsCaBundle

namespace http_transport_detail {

// The proxy text for a site, from the setting or the environment; empty: none.
std::string ChooseProxyText(const std::string& setting, const std::string& scheme);

// The no-proxy list of the environment ("no_proxy" wins when not empty),
// split at commas and white space.
std::vector<std::string> NoProxyList();
std::vector<std::string> SplitNoProxy(const std::string& text);

// Whether a no-proxy list exempts this host: "*" exempts all; a name exempts
// itself and its subdomains (case and surrounding dots ignored); an IPv4 or
// IPv6 address with an optional prefix length exempts its range. Entries with
// a port, a name with "/", or a bad prefix are ignored. Names never match
// addresses and addresses never match names.
bool NoProxyExempts(const std::vector<std::string>& entries, const std::string& host);

// What the library reported about a request that got no answer.
enum class LibFailure : int {
  Unknown = 0,
  Connection,
  BindIPAddress,
  Read,
  Write,
  ExceedRedirectCount,
  Canceled,
  SSLConnection,
  SSLLoadingCerts,
  SSLServerVerification,
  UnsupportedMultipartBoundaryChars,
  Compression,
  ConnectionTimeout,
};

struct FailureFacts {
  LibFailure failure = LibFailure::Unknown;
  bool via_proxy = false;        // the client talks to a proxy for this site
  bool tunnel_refused = false;   // the proxy's CONNECT step did not open a tunnel
  bool chain_verified = false;   // the certificate chain was trusted (host name then failed)
  int64_t elapsed_ns = 0;        // from the start of Send
  int32_t read_timeout_s = 0;
};

struct ClassifiedFailure {
  std::string kind;
  std::string text;
};

// Sorts a failure into its kind and words.
ClassifiedFailure ClassifyFailure(const FailureFacts& facts);

// A multipart/form-data body (RFC 7578) for these parts with this boundary.
std::string MultipartBody(const std::vector<HttpFormPart>& parts, const std::string& boundary);

}  // namespace http_transport_detail
