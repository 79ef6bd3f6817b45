#include "app/core/http_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct BaseCase {
  const char* text;
  bool ok;
  const char* scheme;
  const char* host;
  int32_t port;
  const char* path;
  const char* origin;
  const char* site_host;
};

TEST(HttpRecords, ParseBaseUrl) {
  const std::vector<BaseCase> cases = {
      {"https://Tracker.Example.COM/api/", true, "https", "Tracker.Example.COM", 443, "/api",
       "https://Tracker.Example.COM:443", "tracker.example.com"},
      {"HTTP://host:8080//", true, "http", "host", 8080, "", "http://host:8080", "host:8080"},
      {"http://host/a/b//", true, "http", "host", 80, "/a/b", "http://host:80", "host"},
      {"https://host?x=/y", true, "https", "host", 443, "", "https://host:443", "host"},
      {"https://host#frag/x", true, "https", "host", 443, "", "https://host:443", "host"},
      {"https://host/p?q=1#f", true, "https", "host", 443, "/p", "https://host:443", "host"},
      {"https://host/mail@x/", true, "https", "host", 443, "/mail@x", "https://host:443", "host"},
      {"http://host:80abc/", true, "http", "host", 80, "", "http://host:80", "host"},
      {"https://[::1]:9000/x", true, "https", "::1", 9000, "/x", "https://[::1]:9000", "::1:9000"},
      {"https://[fe80::1]junk", true, "https", "fe80::1", 443, "", "https://[fe80::1]:443",
       "fe80::1"},
      {"https://host:443", true, "https", "host", 443, "", "https://host:443", "host"},
      {"ftp://host/", false, "", "", 0, "", "", ""},
      {"host/path", false, "", "", 0, "", "", ""},
      {"https://:8080/", false, "", "", 0, "", "", ""},
      {"https://host:0/", false, "", "", 0, "", "", ""},
      {"https://host:65536/", false, "", "", 0, "", "", ""},
      {"https://host:/", false, "", "", 0, "", "", ""},
      {"https://user:pw@host/", false, "", "", 0, "", "", ""},
      {"https://[::1:9000/", false, "", "", 0, "", "", ""},
      {"https:///path", false, "", "", 0, "", "", ""},
  };
  for (const BaseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const HttpBaseUrl u = ParseBaseUrl(c.text);
    EXPECT_EQ(u.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(u.scheme, c.scheme);
    EXPECT_EQ(u.host, c.host);
    EXPECT_EQ(u.port, c.port);
    EXPECT_EQ(u.path, c.path);
    EXPECT_EQ(u.Origin(), c.origin);
    EXPECT_EQ(u.SiteHost(), c.site_host);
  }
}

struct ProxyCase {
  const char* text;
  bool ok;
  const char* host;
  int32_t port;
  const char* user;
  const char* password;
};

TEST(HttpRecords, ParseProxyUrl) {
  const std::vector<ProxyCase> cases = {
      {"proxy.local:3128", true, "proxy.local", 3128, "", ""},
      {"http://alice:s3cr:et@proxy:8080/ignored/path", true, "proxy", 8080, "alice", "s3cr:et"},
      {"HTTP://proxy:8080", true, "proxy", 8080, "", ""},
      {"http://bob@proxy", true, "proxy", 80, "bob", ""},
      {"http://a%40b:p%3A@proxy:1", true, "proxy", 1, "a%40b", "p%3A"},
      {"direct", true, "direct", 80, "", ""},
      {"https://proxy:443", false, "", 0, "", ""},
      {"socks5://proxy:1080", false, "", 0, "", ""},
      {"://proxy:8080", false, "", 0, "", ""},
      {"proxy:0", false, "", 0, "", ""},
      {"proxy:port", false, "", 0, "", ""},
      {":8080", false, "", 0, "", ""},
      {"", false, "", 0, "", ""},
  };
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(c.text);
    const HttpProxy p = ParseProxyUrl(c.text);
    EXPECT_EQ(p.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(p.host, c.host);
    EXPECT_EQ(p.port, c.port);
    EXPECT_EQ(p.user, c.user);
    EXPECT_EQ(p.password, c.password);
  }
}

TEST(HttpRecords, HeaderLookupAndDefaults) {
  HttpResponse r;
  r.headers = {{"Content-Type", "text/plain"}, {"X-Empty", ""}, {"content-type", "second"}};
  EXPECT_EQ(r.Header("content-type"), "text/plain");
  EXPECT_EQ(r.Header("CONTENT-TYPE"), "text/plain");
  EXPECT_EQ(r.Header("x-empty"), "");
  EXPECT_EQ(r.Header("missing"), "");
  const HttpRequest q;
  EXPECT_EQ(q.method, "GET");
  EXPECT_TRUE(q.url.empty());
  EXPECT_TRUE(q.headers.empty());
  EXPECT_TRUE(q.body.empty());
  EXPECT_EQ(q.content_type, "application/json");
  const HttpTransportConfig cfg;
  EXPECT_EQ(cfg.connect_timeout_s, 10);
  EXPECT_EQ(cfg.read_timeout_s, 60);
  EXPECT_EQ(cfg.write_timeout_s, 60);
  EXPECT_FALSE(cfg.verbatim_path);
}

}  // namespace
