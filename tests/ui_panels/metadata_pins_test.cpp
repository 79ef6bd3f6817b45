/*
 * Checks the two bits of state behind the metadata panel: which sides are shown, where a user's
 * pick lasts only as long as its view, and the list of pinned keys, which has the same limits
 * whether keys are toggled or read from JSON. Each test builds its own value and changes it call
 * by call, so later expectations rest on earlier calls.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "ui/panels/metadata_pins.h"

namespace {

TEST(MetadataMode, ChoiceHoldsOnlyForTheViewItWasMadeIn) {
  // MetadataModeFor also writes to the choice: a change of view or compare off puts it back to -1,
  // so the order of these calls matters.
  MetadataModeChoice c;
  EXPECT_EQ(MetadataModeFor(c, false, 2), 0);  // compare off: always A
  EXPECT_EQ(c.choice, -1);
  EXPECT_EQ(MetadataModeFor(c, true, 2), 1);   // B view shows B
  EXPECT_EQ(MetadataModeFor(c, true, 1), 2);   // the wipe shows both
  c.choice = 0;                                // the user picks A in the wipe
  EXPECT_EQ(MetadataModeFor(c, true, 1), 0);
  EXPECT_EQ(MetadataModeFor(c, true, 1), 0);
  EXPECT_EQ(MetadataModeFor(c, true, 0), 0);   // the view changes: back to its default
  EXPECT_EQ(c.choice, -1);
  EXPECT_EQ(MetadataModeFor(c, true, 2), 1);
  c.choice = 2;
  EXPECT_EQ(MetadataModeFor(c, false, 2), 0);  // compare off forgets the pick
  EXPECT_EQ(c.choice, -1);
  EXPECT_EQ(MetadataModeFor(c, true, 2), 1);
}

TEST(MetadataPins, LimitsOnCountLengthAndRepeats) {
  MetadataPins pins;
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(ToggleMetadataPin(pins, "k" + std::to_string(i)));
  EXPECT_FALSE(ToggleMetadataPin(pins, "k64"));  // a 65th key
  EXPECT_EQ(pins.size(), 64u);
  EXPECT_TRUE(ToggleMetadataPin(pins, "k10"));   // unpinning frees a place
  EXPECT_TRUE(ToggleMetadataPin(pins, "k64"));
  EXPECT_EQ(pins.back(), "k64");

  // The length limit counts characters, not bytes: 256 bytes pass here, while 129 bytes of plain x
  // fail.
  MetadataPins p;
  std::string e128;
  for (int i = 0; i < 128; ++i) e128 += "\xC3\xA9";  // 128 characters, 256 bytes
  EXPECT_EQ(Utf8CodePoints(e128), 128);
  EXPECT_TRUE(ToggleMetadataPin(p, e128));
  EXPECT_FALSE(ToggleMetadataPin(p, std::string(129, 'x')));
  EXPECT_FALSE(ToggleMetadataPin(p, ""));
  EXPECT_TRUE(ToggleMetadataPin(p, e128));  // unpins
  EXPECT_TRUE(p.empty());
}

TEST(MetadataPins, ReadFromTheSessionConfiguration) {
  nlohmann::json many = nlohmann::json::array();
  for (int i = 0; i < 70; ++i) many.push_back("key" + std::to_string(i));
  const MetadataPins first = MetadataPinsFromJson(many);
  ASSERT_EQ(first.size(), 64u);
  EXPECT_EQ(first.front(), "key0");
  EXPECT_EQ(first.back(), "key63");
  const MetadataPins mixed =
      MetadataPinsFromJson(nlohmann::json::array({"a", 3, "", "a", std::string(129, 'x'), nullptr, "b"}));
  // Each bad entry is skipped on its own, and the second "a" is dropped rather than toggling the
  // first off.
  EXPECT_EQ(mixed, (MetadataPins{"a", "b"}));
  EXPECT_TRUE(MetadataPinsFromJson(nlohmann::json("a")).empty());
  EXPECT_TRUE(MetadataPinsFromJson(nlohmann::json()).empty());
}

}  // namespace
