/*
 * Checks how the user's name and email are read from the configuration and how typed answers
 * update them. Both ways trim spaces and treat blank values as not given, and TakeIdentityAnswers
 * changes the identity in place and returns the JSON fields to store.
 */
#include "app/core/profile_identity.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(ProfileIdentity, ReadFromTheConfigurationCleaned) {
  struct Case {
    json config;
    std::string name, email;
  } cases[] = {
      {json::object(), "", ""},
      {json::array(), "", ""},
      {json{{"user_name", "  Ada  "}, {"user_email", "ada@example.org"}}, "Ada", "ada@example.org"},
      {json{{"user_name", "   "}}, "", ""},
      {json{{"user_name", 12}, {"user_email", nullptr}}, "", ""},
  };
  for (const Case& c : cases) {
    const ProfileIdentity id = ProfileIdentityFromConfig(c.config);
    EXPECT_EQ(id.name, c.name) << c.config.dump();
    EXPECT_EQ(id.email, c.email) << c.config.dump();
  }
}

TEST(ProfileIdentity, AnswersReplaceOnlyWhatWasGiven) {
  ProfileIdentity kept{"Kept Name", "kept@example.org"};
  // The blank name keeps the old one, yet the result lists both fields, not just the changed one.
  json m = TakeIdentityAnswers(kept, "  ", "new@example.org ");
  EXPECT_EQ(kept.name, "Kept Name");
  EXPECT_EQ(kept.email, "new@example.org");
  EXPECT_EQ(m, (json{{"user_name", "Kept Name"}, {"user_email", "new@example.org"}}));

  ProfileIdentity none;
  m = TakeIdentityAnswers(none, "", "");
  EXPECT_TRUE(m.empty()) << "an empty field is not written";

  // Bytes that are not UTF-8 are repaired before they are kept.
  ProfileIdentity bad;
  // The literal is split because the hex escape would otherwise take the following a as another
  // digit.
  TakeIdentityAnswers(bad, std::string("Ad\xFF" "a"), "");
  EXPECT_EQ(bad.name, "Ad\xEF\xBF\xBD" "a");
  // dump() throws on invalid UTF-8, so reaching a result proves the repair.
  EXPECT_FALSE(json(bad.name).dump().empty());
}

}  // namespace
