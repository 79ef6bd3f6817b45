// The cache inspector's fold switches in the session configuration: what
// reads, what is ignored, and that what is written reads back.
#include "app/prefs/cache_inspector_prefs.h"

#include <gtest/gtest.h>

namespace {

TEST(CacheInspectorPrefs, FoldBitsInTheSessionConfiguration) {
  using nlohmann::json;
  const struct {
    json doc;
    bool settings, details;
  } cases[] = {
      {json::object(), false, false},
      {json{{"cache_inspector", {{"folded", {"settings"}}}}}, true, false},
      {json{{"cache_inspector", {{"folded", {"details", "settings", "other", 3}}}}}, true, true},
      {json{{"cache_inspector", {{"folded", "details"}}}}, false, false},  // not a list
      {json{{"cache_inspector", 7}}, false, false},
      {json::array(), false, false},
  };
  for (const auto& c : cases) {
    const CacheInspectorPrefs p = CacheInspectorPrefsFromConfig(c.doc);
    EXPECT_EQ(p.settings_folded, c.settings) << c.doc.dump();
    EXPECT_EQ(p.details_folded, c.details) << c.doc.dump();
  }
  CacheInspectorPrefs both;
  both.settings_folded = both.details_folded = true;
  EXPECT_EQ(CacheInspectorPrefsToConfig(both), (json{{"folded", {"settings", "details"}}}));
  EXPECT_EQ(CacheInspectorPrefsToConfig({}), (json{{"folded", json::array()}}));
  // What is written reads back the same.
  const CacheInspectorPrefs back = CacheInspectorPrefsFromConfig(json{{"cache_inspector", CacheInspectorPrefsToConfig(both)}});
  EXPECT_TRUE(back.settings_folded && back.details_folded);
}

}  // namespace
