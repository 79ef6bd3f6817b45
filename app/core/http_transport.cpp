/*
 * Sends HTTP requests to one site through a cpp-httplib client and sorts its failures into a few
 * kinds. MakeHttpTransport parses the site URL, picks a proxy from the setting or the environment,
 * drops it for hosts on the no-proxy list, and configures the client before the transport takes it
 * over. Send then holds one mutex for the whole exchange, so requests on a transport run one after
 * another. When an https request through a proxy fails in an ambiguous way, Send asks the proxy
 * for the tunnel again before it settles on the kind.
 */
#include "app/core/http_transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "app/core/text.h"

namespace http_transport_detail {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An IPv4 address fills the first four bytes in network order; an IPv6 address fills all sixteen.
struct Address {
  int family = 0;  // AF_INET or AF_INET6; 0 when not an address
  unsigned char bytes[16] = {};
};

Address ParseAddress(std::string text) {
  Address a;
  // "[::1]" and "::1" parse alike. A host name such as "localhost" keeps family 0, which is how
  // callers tell names from addresses.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  if (::inet_pton(AF_INET, text.c_str(), a.bytes) == 1) {
    a.family = AF_INET;
  } else if (::inet_pton(AF_INET6, text.c_str(), a.bytes) == 1) {
    a.family = AF_INET6;
  }
  return a;
}

// The prefix must not exceed the family's width, 32 or 128 bits, or the loop would run past the
// address; the caller checks this. A prefix of 0 compares nothing and matches every host of the
// same family.
bool PrefixMatches(const Address& net, const Address& host, int prefix) {
  if (net.family != host.family) return false;
  int bits = prefix;
  for (int i = 0; bits > 0; ++i, bits -= 8) {
    // For a prefix of 20 the first two bytes are compared whole, and the third with (0xFF << 4) &
    // 0xFF = 0xF0, so only its upper four bits count.
    const unsigned mask = bits >= 8 ? 0xFFu : (0xFFu << (8 - bits)) & 0xFFu;
    if ((net.bytes[i] & mask) != (host.bytes[i] & mask)) return false;
  }
  return true;
}

bool WholeNumber(const std::string& s, int max, int& out) {
  // Three digits are enough for 128 and rule out overflow. On failure `out` keeps its old value.
  if (s.empty() || s.size() > 3) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  out = v;
  return true;
}

std::string LibText(LibFailure f) {
  switch (f) {
    case LibFailure::Connection: return "Could not establish connection";
    case LibFailure::BindIPAddress: return "Failed to bind IP address";
    case LibFailure::Read: return "Failed to read connection";
    case LibFailure::Write: return "Failed to write connection";
    case LibFailure::ExceedRedirectCount: return "Maximum redirect count exceeded";
    case LibFailure::Canceled: return "Connection handling canceled";
    case LibFailure::SSLConnection: return "SSL connection failed";
    case LibFailure::SSLLoadingCerts: return "SSL certificate loading failed";
    case LibFailure::SSLServerVerification: return "SSL server verification failed";
    case LibFailure::UnsupportedMultipartBoundaryChars:
      return "Unsupported HTTP multipart boundary characters";
    case LibFailure::Compression: return "Compression failed";
    case LibFailure::ConnectionTimeout: return "Connection timed out";
    // Leaves the switch for the shared text below, which also serves a value outside the enum.
    case LibFailure::Unknown: break;
  }
  return "Unknown";
}

}  // namespace

std::string ChooseProxyText(const std::string& setting, const std::string& scheme) {
  // An empty result means no proxy. "direct" therefore wins over the environment, and any other
  // non-empty setting hides it too.
  if (setting == "direct") return {};
  if (!setting.empty()) return setting;
  const char* lower = scheme == "https" ? "https_proxy" : "http_proxy";
  const char* upper = scheme == "https" ? "HTTPS_PROXY" : "HTTP_PROXY";
  // The site's scheme, not the proxy's, selects the variable. An empty lower-case variable counts
  // as unset, so the upper-case one is then read.
  const std::string v = Env(lower);
  return v.empty() ? Env(upper) : v;
}

std::vector<std::string> SplitNoProxy(const std::string& text) {
  std::vector<std::string> out;
  std::string piece;
  for (char c : text) {
    if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
      // Runs of separators add no empty entries: "a.com, b.com" gives exactly two.
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) out.push_back(piece);
  return out;
}

std::vector<std::string> NoProxyList() {
  const std::string lower = Env("no_proxy");
  // The two variables are not merged: a non-empty lower-case list replaces the upper-case one.
  return SplitNoProxy(lower.empty() ? Env("NO_PROXY") : lower);
}

bool NoProxyExempts(const std::vector<std::string>& entries, const std::string& host_in) {
  const Address host_addr = ParseAddress(host_in);
  // Lower case and the removal of trailing dots make "Example.com." compare equal to
  // "example.com".
  std::string host_name = Lower(host_in);
  while (!host_name.empty() && host_name.back() == '.') host_name.pop_back();
  for (const std::string& raw : entries) {
    if (raw == "*") return true;
    // An address, bracketed or not, with an optional prefix length.
    std::string addr_part = raw;
    std::string prefix_part;
    bool has_prefix = false;
    const size_t slash = raw.find('/');
    if (slash != std::string::npos) {
      addr_part = raw.substr(0, slash);
      prefix_part = raw.substr(slash + 1);
      has_prefix = true;
    }
    const Address net = ParseAddress(addr_part);
    if (net.family != 0) {
      const int max = net.family == AF_INET ? 32 : 128;
      int prefix = max;
      if (has_prefix && !WholeNumber(prefix_part, max, prefix)) continue;
      if (host_addr.family != 0 && PrefixMatches(net, host_addr, prefix)) return true;
      continue;
    }
    // A name: never with a "/" or a port, never matching an address.
    if (has_prefix || raw.find(':') != std::string::npos || raw.find('[') != std::string::npos) {
      continue;
    }
    // Dots at both ends are dropped, so ".example.com" and "example.com" mean the same: the domain
    // itself and its subdomains.
    size_t b = 0, e = raw.size();
    while (b < e && raw[b] == '.') ++b;
    while (e > b && raw[e - 1] == '.') --e;
    // An entry made of dots alone would leave an empty name, so it is skipped.
    if (b == e || host_addr.family != 0) continue;
    const std::string name = Lower(raw.substr(b, e - b));
    if (host_name == name) return true;
    // With the entry "example.com", "a.example.com" has 13 characters against 11 + 1, the same
    // ending and a dot before it, so it matches. "badexample.com" has "d" in that place and does
    // not.
    if (host_name.size() > name.size() + 1 &&
        host_name.compare(host_name.size() - name.size(), name.size(), name) == 0 &&
        host_name[host_name.size() - name.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

// Works from the given facts alone, so Send can call it once before and once after the tunnel
// check. The order of the tests matters: a refused tunnel must be caught before the TLS cases, or
// it would be reported as the site's fault.
ClassifiedFailure ClassifyFailure(const FailureFacts& f) {
  const std::string lib = LibText(f.failure);
  // A tunnel the proxy did not open fails the TLS start behind it: the proxy's fault.
  if (f.via_proxy && f.tunnel_refused) return {"proxy", "Proxy connection failed"};
  switch (f.failure) {
    case LibFailure::SSLConnection:
    case LibFailure::SSLLoadingCerts:
      return {"tls", lib};
    case LibFailure::SSLServerVerification:
      // When the certificate chain itself verified, the host name is what remains to have failed.
      return {"tls", f.chain_verified ? "SSL server hostname verification failed" : lib};
    case LibFailure::ConnectionTimeout:
      return {"timeout", lib};
    default:
      break;
  }
  // A read failure does not say whether time ran out, so the elapsed time decides, with 50 ms of
  // tolerance: a limit of 60 s counts as reached from 59.95 s. A limit of 0 turns this test off.
  if (f.failure == LibFailure::Read && f.read_timeout_s > 0 &&
      f.elapsed_ns >= static_cast<int64_t>(f.read_timeout_s) * 1000000000LL - 50000000LL) {
    return {"timeout", "no answer within " + std::to_string(f.read_timeout_s) + " s"};
  }
  // Through a proxy the only connection the client opens is to the proxy.
  if (f.via_proxy && f.failure == LibFailure::Connection) {
    return {"proxy", "Proxy connection failed"};
  }
  return {"network", lib};
}

// The boundary must not occur in any part's data, since nothing here checks for it. One part named
// a with data 1 and boundary B gives the line --B, the Content-Disposition line, an empty line, 1,
// and the closing line --B--.
std::string MultipartBody(const std::vector<HttpFormPart>& parts, const std::string& boundary) {
  // Quotes and line breaks in names are percent-encoded (RFC 7578 section 4.2).
  auto quoted = [](const std::string& s) {
    std::string out;
    // A raw quote would end the quoted name early, and a raw line break would start a new header
    // line within the part.
    for (char c : s) {
      if (c == '"') out += "%22";
      else if (c == '\r') out += "%0D";
      else if (c == '\n') out += "%0A";
      else out += c;
    }
    return out;
  };
  std::string body;
  for (const HttpFormPart& p : parts) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + quoted(p.name) + "\"";
    if (!p.file_name.empty()) body += "; filename=\"" + quoted(p.file_name) + "\"";
    body += "\r\n";
    if (!p.content_type.empty()) body += "Content-Type: " + p.content_type + "\r\n";
    // The empty line ends the part's headers; without it the data would be read as more headers.
    body += "\r\n";
    // Copied by length, so binary data with zero bytes stays whole.
    body += p.data;
    body += "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return body;
}

}  // namespace http_transport_detail

std::string Env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  // getenv gives null for an unset variable, which must not reach std::string. Unset and empty
  // become the same for callers.
  return v ? v : "";
}

namespace TlsCaBundle {
const std::vector<std::string>& KnownBundleFiles() {
  // The order is a preference: ChooseCaFile takes the first file that exists. The list is built
  // once and lives until exit, so the returned reference stays valid.
  static const std::vector<std::string> files = {
      "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/certs/ca-certificates.crt",
      "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", "/etc/ssl/ca-bundle.pem",
      "/etc/ssl/cert.pem"};
  return files;
}
}  // namespace TlsCaBundle

namespace {

using namespace http_transport_detail;

bool PathExists(const std::string& p) {
  struct stat st {};
  // stat follows links and accepts folders as well as files; the default certificate folder is
  // tested through here.
  return !p.empty() && ::stat(p.c_str(), &st) == 0;
}

// The CA file to name explicitly, or empty for the TLS library's defaults.
std::string ChooseCaFile(const std::string& configured) {
  // A configured file is returned without a look at the disk, so a wrong path is not replaced by a
  // system bundle.
  if (!configured.empty()) return configured;
  // OpenSSL reads these variables itself when it loads its defaults, so naming a file here would
  // override the user's choice.
  if (!Env("SSL_CERT_FILE").empty() || !Env("SSL_CERT_DIR").empty()) return {};
  // The known bundles are tried only when neither of the library's built-in locations exists.
  if (PathExists(X509_get_default_cert_file()) || PathExists(X509_get_default_cert_dir())) return {};
  for (const std::string& f : TlsCaBundle::KnownBundleFiles()) {
    if (PathExists(f)) return f;
  }
  return {};
}

LibFailure ToLibFailure(httplib::Error e) {
  switch (e) {
    case httplib::Error::Connection: return LibFailure::Connection;
    case httplib::Error::BindIPAddress: return LibFailure::BindIPAddress;
    case httplib::Error::Read: return LibFailure::Read;
    case httplib::Error::Write: return LibFailure::Write;
    case httplib::Error::ExceedRedirectCount: return LibFailure::ExceedRedirectCount;
    case httplib::Error::Canceled: return LibFailure::Canceled;
    case httplib::Error::SSLConnection: return LibFailure::SSLConnection;
    case httplib::Error::SSLLoadingCerts: return LibFailure::SSLLoadingCerts;
    case httplib::Error::SSLServerVerification: return LibFailure::SSLServerVerification;
    case httplib::Error::UnsupportedMultipartBoundaryChars:
      return LibFailure::UnsupportedMultipartBoundaryChars;
    case httplib::Error::Compression: return LibFailure::Compression;
    case httplib::Error::ConnectionTimeout: return LibFailure::ConnectionTimeout;
    // Codes without a counterpart land here, so a new library error still classifies as "network".
    default: return LibFailure::Unknown;
  }
}

HttpHeaders ToHeaders(const httplib::Headers& h) {
  HttpHeaders out;
  out.reserve(h.size());
  // The library's map allows repeated names, and each stays an entry of its own, as several
  // Set-Cookie headers need.
  for (const auto& [k, v] : h) out.emplace_back(k, v);
  return out;
}

std::string RandomBoundary() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char raw[24];
  if (RAND_bytes(raw, sizeof(raw)) != 1) {
    for (unsigned char& b : raw) b = static_cast<unsigned char>(std::rand());
  }
  std::string b = "--VestrelFormBoundary";
  // The "- 1" leaves out the string's closing zero, so the index stays within the 62 letters and
  // digits. The result has 21 + 24 = 45 characters, below the 70 that MIME allows for a boundary.
  for (unsigned char c : raw) b += kAlphabet[c % (sizeof(kAlphabet) - 1)];
  return b;
}

// A copy of the proxy settings for TunnelOpens, which opens a socket of its own outside the
// client.
struct ProxyRoute {
  std::string host;
  int32_t port = 0;
  std::string user;
  std::string password;
};

// The library sends its CONNECT and starts TLS whatever the proxy answered,
// so a refused or dropped tunnel shows up as a TLS or read failure. On that
// failure path alone the tunnel is asked for once more, here, to tell the
// proxy's refusal from a failure of the site behind it.
bool TunnelOpens(const ProxyRoute& proxy, const std::string& host_port, int timeout_s) {
  addrinfo hints {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // A proxy name that does not resolve counts as a tunnel that did not open.
  if (::getaddrinfo(proxy.host.c_str(), std::to_string(proxy.port).c_str(), &hints, &found) != 0) {
    return false;
  }
  int fd = -1;
  // Tries each address in turn until one connects. A failed socket is closed and fd goes back to
  // -1, which is what keeps the loop going.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    // SOCK_CLOEXEC keeps the socket out of programs the process starts meanwhile.
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) return false;
  std::string req = "CONNECT " + host_port + " HTTP/1.1\r\nHost: " + host_port + "\r\n";
  if (!proxy.user.empty()) {
    req += "Proxy-Authorization: Basic " + Base64Encode(proxy.user + ":" + proxy.password) + "\r\n";
  }
  req += "\r\n";
  bool sent = true;
  for (size_t off = 0; off < req.size() && sent;) {
    // send may take only part of the request, so the offset moves by what was accepted.
    // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that could end the
    // process.
    const ssize_t n = ::send(fd, req.data() + off, req.size() - off, MSG_NOSIGNAL);
    sent = n > 0;
    if (sent) off += static_cast<size_t>(n);
  }
  std::string line;
  // One deadline covers the whole reply, so a proxy that sends single bytes cannot stretch the
  // wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  // Only the status line matters; reading stops once a line end has arrived or 1024 bytes are
  // held.
  while (sent && line.find("\r\n") == std::string::npos && line.size() < 1024) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[512];
    const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // "HTTP/1.x 200 ..."
  const size_t sp = line.find(' ');
  // In "HTTP/1.1 200 OK" the space is at 8, so the three characters from 9 are compared. A 407, an
  // empty reply or one cut off before the code gives false.
  return sp != std::string::npos && line.compare(sp + 1, 3, "200") == 0;
}

class HttplibTransport final : public ITransport {
 public:
  HttplibTransport(std::string base_path, int32_t read_timeout_s, int32_t connect_timeout_s,
                   bool via_proxy, ProxyRoute proxy, std::string host_port, bool tls,
                   std::unique_ptr<httplib::Client> client)
      : base_path_(std::move(base_path)),
        read_timeout_s_(read_timeout_s),
        connect_timeout_s_(connect_timeout_s),
        via_proxy_(via_proxy),
        proxy_(std::move(proxy)),
        host_port_(std::move(host_port)),
        tls_(tls),
        client_(std::move(client)) {}

  HttpResponse Send(const HttpRequest& request) override;

 private:
  // Held by Send from start to finish, callbacks included. It is not recursive, so a callback must
  // not call Send on the same transport.
  std::mutex mutex_;
  // Empty or without a trailing "/", as ParseBaseUrl leaves it, so a request's url has to bring
  // its own leading "/".
  std::string base_path_;
  int32_t read_timeout_s_;
  int32_t connect_timeout_s_;
  bool via_proxy_;
  ProxyRoute proxy_;
  // The CONNECT target for the tunnel check, with IPv6 hosts in brackets and the port always
  // written.
  std::string host_port_;
  bool tls_;
  std::unique_ptr<httplib::Client> client_;
};

HttpResponse HttplibTransport::Send(const HttpRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string target = base_path_ + request.url;
  httplib::Headers headers;
  for (const auto& [k, v] : request.headers) headers.emplace(k, v);
  // Taken after the lock, so time spent waiting for another request does not count towards a read
  // timeout.
  const auto start = std::chrono::steady_clock::now();

  HttpResponse out;
  const std::string& m = request.method;
  httplib::Result result{nullptr, httplib::Error::Unknown};
  bool streamed = false;
  // Streaming depends on on_data; a GET with only on_response set takes the plain branch and that
  // callback is not called.
  if (m == "GET" && request.on_data) {
    streamed = true;
    // A false from either callback makes the library cancel the request, which then comes back as
    // a failure of kind "network" with status 0.
    result = client_->Get(
        target, headers,
        [&request](const httplib::Response& r) {
          return !request.on_response || request.on_response(r.status, ToHeaders(r.headers));
        },
        [&request](const char* data, size_t size) { return request.on_data(data, size); });
  } else if (m == "GET") {
    result = client_->Get(target, headers);
  } else if (m == "POST" || m == "PUT" || m == "PATCH") {
    std::string body = request.body;
    std::string content_type = request.content_type;
    // Form parts take precedence: when there are any, the request's own body and content type are
    // ignored.
    if (!request.form_parts.empty()) {
      const std::string boundary = RandomBoundary();
      body = MultipartBody(request.form_parts, boundary);
      content_type = "multipart/form-data; boundary=" + boundary;
    }
    // cpp-httplib 0.11 always writes the header: an empty type goes out as "text/plain".
    if (m == "POST") result = client_->Post(target, headers, body, content_type.c_str());
    else if (m == "PUT") result = client_->Put(target, headers, body, content_type.c_str());
    else result = client_->Patch(target, headers, body, content_type.c_str());
  } else if (m == "DELETE") {
    result = client_->Delete(target, headers);
  } else {
    // Nothing has been sent at this point. Method names are compared exactly, so "get" ends here
    // as well.
    out.error_kind = "network";
    out.error = "unsupported method " + m;
    return out;
  }

  // True whenever a response arrived, whatever its status: a 404 or 500 is returned with an empty
  // error_kind, and the caller must look at the status.
  if (result) {
    out.status = result->status;
    out.headers = ToHeaders(result->headers);
    // A streamed body has already gone to on_data piece by piece.
    if (!streamed) out.body = std::move(result->body);
    return out;
  }
  FailureFacts facts;
  facts.failure = ToLibFailure(result.error());
  facts.via_proxy = via_proxy_;
  facts.read_timeout_s = read_timeout_s_;
  facts.elapsed_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
  if (tls_ && facts.failure == LibFailure::SSLServerVerification) {
    // Tells a bad certificate chain from a host name mismatch, which the library reports under the
    // same error.
    facts.chain_verified = client_->get_openssl_verify_result() == X509_V_OK;
  }
  // The forms a refused tunnel can take. A Connection failure is left out because the proxy itself
  // was not reached, and a failed verification because a certificate can only arrive through an
  // open tunnel.
  const bool maybe_tunnel = facts.failure == LibFailure::SSLConnection ||
                            facts.failure == LibFailure::Read ||
                            facts.failure == LibFailure::Write ||
                            facts.failure == LibFailure::Unknown;
  // This first classification runs before the tunnel is checked. A request that already used up
  // its read timeout is not followed by a second connection.
  if (tls_ && via_proxy_ && maybe_tunnel && ClassifyFailure(facts).kind != "timeout") {
    // The wait for the proxy's reply is held between 1 and 10 seconds: a connect timeout of 60
    // gives 10, and 0 gives 1.
    facts.tunnel_refused =
        !TunnelOpens(proxy_, host_port_, std::max(1, std::min(connect_timeout_s_, 10)));
  }
  const ClassifiedFailure c = ClassifyFailure(facts);
  out.error_kind = c.kind;
  out.error = c.text;
  return out;
}

}  // namespace

// Returns null for an unusable site or proxy URL, with the reason in `error` when one is given; on
// success `error` is left untouched. No connection is opened here.
std::unique_ptr<ITransport> MakeHttpTransport(const HttpTransportConfig& config, std::string* error) {
  const HttpBaseUrl site = ParseBaseUrl(config.site_url);
  if (!site.ok) {
    if (error) *error = "the site URL is not an http:// or https:// URL";
    return nullptr;
  }
  const std::string proxy_text = ChooseProxyText(config.proxy, site.scheme);
  HttpProxy proxy;
  if (!proxy_text.empty()) {
    proxy = ParseProxyUrl(proxy_text);
    // Checked before the no-proxy list, so a malformed proxy text fails even for a host that would
    // be exempt, and also when it came from the environment.
    if (!proxy.ok) {
      if (error) *error = "the proxy is not an http://host:port URL";
      return nullptr;
    }
  }
  // Without a proxy text the record keeps its default ok of false, so the list is not consulted.
  const bool use_proxy = proxy.ok && !NoProxyExempts(NoProxyList(), site.host);

  // ParseBaseUrl strips the brackets of an IPv6 host; they go back on here, or the address would
  // run into the port.
  const std::string host = site.host.find(':') != std::string::npos ? "[" + site.host + "]" : site.host;
  auto client = std::make_unique<httplib::Client>(site.scheme + "://" + host + ":" +
                                                  std::to_string(site.port));
  client->set_connection_timeout(config.connect_timeout_s, 0);
  client->set_read_timeout(config.read_timeout_s, 0);
  client->set_write_timeout(config.write_timeout_s, 0);
  client->set_keep_alive(true);
  // Redirects are not followed, so a 3xx answer reaches the caller with its Location header.
  client->set_follow_location(false);
  // With verbatim_path the target goes out as written, so the caller must have encoded it already.
  client->set_url_encode(!config.verbatim_path);
  const bool tls = site.scheme == "https";
  if (tls) {
    client->enable_server_certificate_verification(true);
    const std::string ca = ChooseCaFile(config.ca_cert_file);
    // With no file named, the client is left to load the TLS library's default certificates.
    if (!ca.empty()) client->set_ca_cert_path(ca);
  }
  if (use_proxy) {
    client->set_proxy(proxy.host, proxy.port);
    if (!proxy.user.empty()) client->set_proxy_basic_auth(proxy.user, proxy.password);
  }
  // Filled even when the proxy is bypassed; Send uses it only when via_proxy_ is set.
  ProxyRoute route{proxy.host, proxy.port, proxy.user, proxy.password};
  return std::make_unique<HttplibTransport>(site.path, config.read_timeout_s,
                                            config.connect_timeout_s, use_proxy, std::move(route),
                                            host + ":" + std::to_string(site.port), tls,
                                            std::move(client));
}
