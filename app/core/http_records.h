// The plain records that cross the HTTP transport's boundary, and the two
// small URL parsers it is built on (site URL, proxy URL).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpFormPart {
  std::string name;
  std::string file_name;
  std::string content_type;
  std::string data;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // target relative to the site: path, optionally "?" and a query
  HttpHeaders headers;
  std::string body;
  std::string content_type = "application/json";
  std::vector<HttpFormPart> form_parts;
  // Streamed GET only: the status and headers first (false aborts), then the
  // body piece by piece (false aborts).
  std::function<bool(int32_t status, const HttpHeaders& headers)> on_response;
  std::function<bool(const char* data, size_t size)> on_data;
};

struct HttpResponse {
  int32_t status = 0;  // 0: no answer arrived
  HttpHeaders headers;
  std::string body;
  std::string error_kind;  // "", "network", "timeout", "tls" or "proxy"
  std::string error;

  // The first header of that name, compared without regard to ASCII case.
  std::string Header(const std::string& name) const;
};

struct HttpTransportConfig {
  std::string site_url;
  std::string proxy;  // empty: from the environment; "direct": none; else a proxy URL
  std::string ca_cert_file;
  int32_t connect_timeout_s = 10;
  int32_t read_timeout_s = 60;
  int32_t write_timeout_s = 60;
  bool verbatim_path = false;
};

struct HttpBaseUrl {
  bool ok = false;
  std::string scheme;  // "http" or "https"
  std::string host;    // as written; IPv6 without brackets
  int32_t port = 0;
  std::string path;  // empty, or "/..." never ending in "/"

  // scheme://host:port, the port always written, IPv6 hosts in brackets.
  std::string Origin() const;
  // Lower-case host, ":port" unless it is the scheme's default.
  std::string SiteHost() const;
};

struct HttpProxy {
  bool ok = false;
  std::string host;
  int32_t port = 0;
  std::string user;
  std::string password;
};

HttpBaseUrl ParseBaseUrl(const std::string& text);
HttpProxy ParseProxyUrl(const std::string& text);
