// Onion skin settings, their "onion_skin" JSON and the ghost list.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "review/onion_skin.h"

using nlohmann::json;

namespace {

struct G {
  int offset;
  float opacity;
  bool before;
};

// The size check stops this helper before an index could run past the shorter list. It does not
// stop the calling test, which goes on to its next case.
void ExpectGhosts(const std::vector<OnionGhost>& got, const std::vector<G>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].offset, want[i].offset) << what << " #" << i;
    EXPECT_NEAR(got[i].opacity, want[i].opacity, 1e-6f) << what << " #" << i;
    EXPECT_EQ(got[i].isBefore, want[i].before) << what << " #" << i;
  }
}

}  // namespace

TEST(OnionGhosts, OrderAndFadeForEachSetting) {
  const struct Case {
    const char* what;
    OnionSkinSettings s;
    std::vector<G> want;
  } cases[] = {
      {"3 before, 1 after", {3, 1, 0.6f, true}, {{-3, 0.2f, true}, {-2, 0.4f, true}, {-1, 0.6f, true}, {1, 0.6f, false}}},
      {"only after", {0, 2, 1.0f, true}, {{2, 0.5f, false}, {1, 1.0f, false}}},
      {"only before", {2, 0, 0.8f, true}, {{-2, 0.4f, true}, {-1, 0.8f, true}}},
      {"2 before, 3 after",
       {2, 3, 0.6f, false},
       {{3, 0.2f, false}, {-2, 0.3f, true}, {2, 0.4f, false}, {-1, 0.6f, true}, {1, 0.6f, false}}},
      {"none", {0, 0, 0.5f, true}, {}},
      {"both negative", {-3, -1, 0.5f, true}, {}},
      {"negative after, before kept", {1, -4, 0.5f, true}, {{-1, 0.5f, true}}},
      {"opacity 0 still lists", {1, 1, 0.0f, true}, {{-1, 0.0f, true}, {1, 0.0f, false}}},
      {"negative opacity", {1, 0, -2.0f, true}, {{-1, 0.0f, true}}},
      {"opacity 3 caps at 1", {0, 1, 3.0f, true}, {{1, 1.0f, false}}},
      {"NaN opacity", {0, 1, std::numeric_limits<float>::quiet_NaN(), true}, {{1, 0.0f, false}}},
  };
  for (const Case& c : cases) ExpectGhosts(OnionGhosts(c.s), c.want, c.what);

  // Fifteen before reaches out to -10 only, the farthest at a tenth.
  const std::vector<OnionGhost> far = OnionGhosts({15, 0, 1.0f, true});
  // The count is held to 10 before the fade is worked out, so -10 gets 1/10. Fading over 15 would
  // give it 6/15 = 0.4.
  ASSERT_EQ(far.size(), 10u);
  EXPECT_EQ(far.front().offset, -10);
  EXPECT_NEAR(far.front().opacity, 0.1f, 1e-6f);
  EXPECT_EQ(far.back().offset, -1);
  EXPECT_NEAR(far.back().opacity, 1.0f, 1e-6f);
}

TEST(OnionSkinJson, ReadsEachMemberLeniently) {
  const struct Case {
    const char* what;
    json in;
    int before, after;
    float opacity;
    bool tint;
  } cases[] = {
      {"fractions cut, counts held", {{"before", 12.9}, {"after", -4}}, 10, 0, 0.5f, true},
      {"all given", {{"before", 3}, {"after", 7}, {"opacity", 0.25}, {"tint", false}}, 3, 7, 0.25f, false},
      {"fraction cut toward zero", {{"before", 2.99}, {"after", -0.7}}, 2, 0, 0.5f, true},
      {"negative opacity", {{"opacity", -0.2}}, 2, 2, 0.0f, true},
      {"zero opacity", {{"opacity", 0}}, 2, 2, 0.0f, true},
      {"opacity above 1", {{"opacity", 4}}, 2, 2, 1.0f, true},
      {"wrong types keep defaults", {{"before", "3"}, {"after", true}, {"opacity", "half"}, {"tint", 0}}, 2, 2, 0.5f,
       true},
      {"huge counts", {{"before", 1e300}, {"after", -1e300}}, 10, 0, 0.5f, true},
      {"empty object", json::object(), 2, 2, 0.5f, true},
      {"a string", "before", 2, 2, 0.5f, true},
      {"an array", json::array({1, 2, 0.3, false}), 2, 2, 0.5f, true},
      {"null", json(), 2, 2, 0.5f, true},
  };
  for (const Case& c : cases) {
    const OnionSkinSettings s = OnionSkinFromJson(c.in);
    EXPECT_EQ(s.before, c.before) << c.what;
    EXPECT_EQ(s.after, c.after) << c.what;
    EXPECT_FLOAT_EQ(s.opacity, c.opacity) << c.what;
    EXPECT_EQ(s.tint, c.tint) << c.what;
  }
}

TEST(OnionSkinJson, WritesAllFourAndReadsBackTheSame) {
  // Every value differs from its default, so a member lost on the way would come back changed.
  const OnionSkinSettings s{0, 10, 0.3f, false};
  const json j = OnionSkinToJson(s);
  // Must hold before the lookups below: operator[] on a const json is undefined for a missing key.
  ASSERT_EQ(j.size(), 4u);
  EXPECT_TRUE(j["before"].is_number_integer());
  EXPECT_TRUE(j["after"].is_number_integer());
  EXPECT_TRUE(j["opacity"].is_number_float());
  // The float widened, not rounded to a decimal.
  EXPECT_EQ(j["opacity"].get<double>(), static_cast<double>(0.3f));
  EXPECT_EQ(j["tint"], false);
  // Goes through text as a file would. The printed double reads back exactly and narrows to the
  // same float, which is why opacity is compared with plain equality.
  const OnionSkinSettings back = OnionSkinFromJson(json::parse(j.dump()));
  EXPECT_EQ(back.before, s.before);
  EXPECT_EQ(back.after, s.after);
  EXPECT_EQ(back.opacity, s.opacity);
  EXPECT_EQ(back.tint, s.tint);

  const json defaults = OnionSkinToJson(OnionSkinSettings{});
  EXPECT_EQ(defaults, json::parse(R"({"before":2,"after":2,"opacity":0.5,"tint":true})"));
}
