#include "app/core/log_masking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LogMasking, LinesWithSecrets) {
  struct Case {
    const char* in;
    const char* out;
  };
  const std::vector<Case> cases = {
      {"[Tracker] GET /api/x Authorization: Bearer eyJhbGciOi.abc.def",
       "[Tracker] GET /api/x Authorization: Bearer ***"},
      {"proxy-authorization: Basic YWxpY2U6cHc=\r\nHost: x",
       "proxy-authorization: Basic ***\r\nHost: x"},
      {"Cookie: session=abc; other=1", "Cookie: ***"},
      {"X-Api-Key: k123", "X-Api-Key: ***"},
      {"[Net] proxy http://alice:s3cret@proxy.local:3128 in use",
       "[Net] proxy http://alice:***@proxy.local:3128 in use"},
      {"http://bob@proxy:8080/", "http://bob@proxy:8080/"},
      {"https://host/a/b@c", "https://host/a/b@c"},
      {R"({"login":"ann","password":"hunter2","token": "t\"x"})",
       R"({"login":"ann","password":"***","token": "***"})"},
      {"GET /dl?file=a.mov&token=abc123&x=1", "GET /dl?file=a.mov&token=***&x=1"},
      {"grant_type=refresh_token&refresh_token=r0&client_secret=s1",
       "grant_type=refresh_token&refresh_token=***&client_secret=***"},
      {"monkeypassword=1 tokens=2", "monkeypassword=1 tokens=2"},
      {"Authorization:x (no space, not a header line)", "Authorization:x (no space, not a header line)"},
      {"nothing secret here: a=b", "nothing secret here: a=b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskSecretsForLog(c.in), c.out) << c.in;
  }
}

TEST(LogMasking, HeaderValuesAndUrls) {
  EXPECT_EQ(MaskHeaderValueForLog("Authorization", "Bearer abc"), "Bearer ***");
  EXPECT_EQ(MaskHeaderValueForLog("AUTHORIZATION", "abc"), "***");
  EXPECT_EQ(MaskHeaderValueForLog("Set-Cookie", "id=1; HttpOnly"), "***");
  EXPECT_EQ(MaskHeaderValueForLog("Content-Type", "text/plain"), "text/plain");
  EXPECT_EQ(MaskHeaderValueForLog("Authorization", ""), "");
  EXPECT_EQ(MaskUrlCredentials("http://u:p@h:1/x?y"), "http://u:***@h:1/x?y");
  EXPECT_EQ(MaskUrlCredentials("u:p@h:1"), "u:***@h:1");  // a proxy written without a scheme
  EXPECT_EQ(MaskUrlCredentials("proxy:3128"), "proxy:3128");
  EXPECT_EQ(MaskUrlCredentials("bob@proxy:3128"), "bob@proxy:3128");
  EXPECT_EQ(MaskUrlCredentials("see http://a:b@h and https://c:d@i/"),
            "see http://a:***@h and https://c:***@i/");
}

}  // namespace
