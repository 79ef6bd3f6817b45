/*
 * Pins down what RedactCompanionLogLine hides in a log line: the value after a token-like key, and
 * a long enough word that starts like a JWT. Whole lines are compared, so a change to the text
 * around the value fails too.
 */
#include "app/core/companion_redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CompanionRedaction, MasksTokenLikeValuesAndLeavesTheRest) {
  // Keys, separators and quotes stay, and a key followed only by spaces has no value to mask.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"join token=abc123&room=7", "join token=[redacted]&room=7"},
      {R"({"access_token": "s3cr3t", "id": 4})", R"({"access_token": "[redacted]", "id": 4})"},
      {"Authorization: Bearer abc.def", "Authorization: Bearer [redacted]"},
      {"t=xyz&u=1", "t=[redacted]&u=1"},
      {"?a=1&t=xyz", "?a=1&t=[redacted]"},
      {"format=mp4", "format=mp4"},  // "t=" inside a word
      {"id eyJhbGciOiJI rest", "id [redacted] rest"},
      {"xeyJhbGciOiJI", "xeyJhbGciOiJI"},  // glued to a letter
      {"eyJhbGciO", "eyJhbGciO"},          // nine characters
      {"the token", "the token"},
      {"token:  ", "token:  "},
      {"JWT='abc'", "JWT='[redacted]'"},
      {"no secrets here", "no secrets here"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RedactCompanionLogLine(in), out) << in;
}

TEST(CompanionRedaction, ABearerWordBeforeTheValueSurvives) {
  // Both words are skipped in either letter case, so the mask lands on xyz.
  EXPECT_EQ(RedactCompanionLogLine("token: Bearer bearer xyz"), "token: Bearer bearer [redacted]");
  // After four such words the search stops.
  EXPECT_EQ(RedactCompanionLogLine("token bearer bearer bearer bearer xyz"),
            "token bearer bearer bearer bearer xyz");
}

}  // namespace
