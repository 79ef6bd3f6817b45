/*
 * Checks the parsing and comparing behind an update check: version numbers, loopback hosts, URLs
 * and their origins, platform keys, and SHA-256 digests. Most tests pair accepted inputs with near
 * misses that must be refused. The URL tests build on each other, since a host taken from SplitUrl
 * must also be understood by IsLoopbackHost.
 */
#include "app/core/update_check.h"

#include <gtest/gtest.h>

namespace {

using UpdateCheck::ParseVersion;
using UpdateCheck::Version;

// A version is exactly three dotted numbers, with outer whitespace ignored and leading zeros
// dropped. Nine digits in a part pass and ten are refused.
TEST(UpdateCheck, Versions) {
  struct Case {
    const char* text;
    bool ok;
    Version v;
  };
  const Case cases[] = {
      {" 1.2.3\n", true, {1, 2, 3}}, {"1.0.0630", true, {1, 0, 630}}, {"999999999.0.1", true, {999999999, 0, 1}},
      {"1.2", false, {}},            {"1.2.3.4", false, {}},          {"v1.2.3", false, {}},
      {"1..3", false, {}},           {"1.2.3-beta", false, {}},       {"1.2.1234567890", false, {}},
      {"", false, {}},               {"   ", false, {}},              {"+1.2.3", false, {}},
  };
  for (const Case& c : cases) {
    const auto v = ParseVersion(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    // Both conditions are needed: a wrongly refused text has no value to read, and a wrongly
    // accepted one has no expected version.
    if (v && c.ok) {
      EXPECT_EQ(*v, c.v) << c.text;
    }
  }
  EXPECT_EQ(*ParseVersion("1.0.0630"), *ParseVersion("1.0.630"));
  // Parts compare as numbers, so 10 beats 9 although "1.10.0" sorts before "1.9.9" as text.
  EXPECT_TRUE(UpdateCheck::IsNewer(*ParseVersion("1.10.0"), *ParseVersion("1.9.9")));
  EXPECT_FALSE(UpdateCheck::IsNewer(*ParseVersion("1.2.3"), *ParseVersion("1.2.3")));
  for (const char* ok : {"1.7", "2026.3", "0.0"}) EXPECT_TRUE(UpdateCheck::IsPublicVersion(ok)) << ok;
  // A public version has two parts; four digits pass, as in "2026.3", and five are refused on
  // either side of the point.
  for (const char* bad : {"1", "1.", ".1", "1.2.3", "12345.1", "1.23456", "a.1", ""})
    EXPECT_FALSE(UpdateCheck::IsPublicVersion(bad)) << bad;
}

// The whole name must match, so a domain that merely begins with "localhost" is refused. Addresses
// beginning with 127 count, not just 127.0.0.1.
TEST(UpdateCheck, LoopbackHosts) {
  for (const char* h : {"localhost", "LOCALHOST", "127.0.0.1", "127.5.6.7", "::1"})
    EXPECT_TRUE(UpdateCheck::IsLoopbackHost(h)) << h;
  for (const char* h : {"localhost.example.com", "0.0.0.0", "128.0.0.1", "example.com", ""})
    EXPECT_FALSE(UpdateCheck::IsLoopbackHost(h)) << h;
  EXPECT_TRUE(UpdateCheck::IsLoopbackHost(UpdateCheck::SplitUrl("http://[::1]:8080/x").base.host));
}

// The origin has a lower-case scheme, the host as written and an explicit port, 443 or 80 when the
// URL gives none. The target keeps the query, drops the fragment and gains a leading slash, so
// "?x=1" becomes "/?x=1". A refused URL leaves both empty.
TEST(UpdateCheck, SplitUrl) {
  struct Case {
    const char* url;
    bool ok;
    const char* origin;
    const char* target;
  };
  const Case cases[] = {
      {"HTTPS://Example.COM:8443/a/b?q=1#frag", true, "https://Example.COM:8443", "/a/b?q=1"},
      {"https://example.com", true, "https://example.com:443", "/"},
      {"http://example.com?x=1", true, "http://example.com:80", "/?x=1"},
      {"http://example.com#top", true, "http://example.com:80", "/"},
      {"http://[::1]:9000/p", true, "http://[::1]:9000", "/p"},
      {"ftp://example.com/x", false, "", ""},
      {"https://user@example.com/x", false, "", ""},
      {"example.com/x", false, "", ""},
  };
  for (const Case& c : cases) {
    const UpdateCheck::UrlParts p = UpdateCheck::SplitUrl(c.url);
    EXPECT_EQ(p.ok, c.ok) << c.url;
    EXPECT_EQ(p.origin, c.origin) << c.url;
    EXPECT_EQ(p.target, c.target) << c.url;
  }
  EXPECT_EQ(UpdateCheck::SplitUrl("HTTPS://Example.COM/").base.scheme, "https");
}

TEST(UpdateCheck, SameOriginAndPlatform) {
  // Host case is ignored here although SplitUrl preserves it, and a missing port equals the
  // scheme's default.
  EXPECT_TRUE(UpdateCheck::SameOrigin("https://example.com/a", "https://EXAMPLE.com:443/b"));
  EXPECT_FALSE(UpdateCheck::SameOrigin("http://example.com/a", "https://example.com/a"));
  EXPECT_FALSE(UpdateCheck::SameOrigin("https://example.com/a", "https://example.com:8443/a"));
  EXPECT_FALSE(UpdateCheck::SameOrigin("https://example.com/a", "not a url"));
  // The directory matters only on Linux and must match with its trailing slash.
  EXPECT_EQ(UpdateCheck::PlatformKey("linux", "/usr/bin/"), "linux_rpm");
  EXPECT_EQ(UpdateCheck::PlatformKey("linux", "/usr/bin"), "linux_sh");
  EXPECT_EQ(UpdateCheck::PlatformKey("linux", "/opt/vestrel/"), "linux_sh");
  EXPECT_EQ(UpdateCheck::PlatformKey("windows", "/usr/bin/"), "windows");
  EXPECT_EQ(UpdateCheck::PlatformKey("macos", ""), "macos");
}

TEST(UpdateCheck, LowerAndDigest) {
  // Only ASCII letters change; the two bytes of a UTF-8 letter pass through untouched.
  EXPECT_EQ(UpdateInstall::Lower("AbC\xC3\x89Z"), "abc\xC3\x89z");
  UpdateInstall::Sha256 empty;
  EXPECT_EQ(empty.HexDigest(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // A digest can be taken once; asking again gives an empty string.
  EXPECT_EQ(empty.HexDigest(), "");
  UpdateInstall::Sha256 abc;
  // Feeding the data in pieces must give the same digest as feeding it whole.
  abc.Update("a", 1);
  abc.Update("bc", 2);
  EXPECT_EQ(abc.HexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  abc.Update("more", 4);  // ignored once the digest was taken
  EXPECT_FALSE(abc.ok());
}

}  // namespace
