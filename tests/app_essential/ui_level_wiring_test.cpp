/*
 * Feeds DecideUiLevelAtStart a table of file states and texts. The question depends on the file's
 * absence alone, while level 0 needs a JSON object whose ui_level is exactly the string essential;
 * wrong case, a number or an array gives level 1.
 */
#include "app/essential/ui_level_wiring.h"

#include <gtest/gtest.h>

namespace {

TEST(UiLevelStart, OnlyAMissingFileAsksAndOnlyEssentialIsEssential) {
  struct Case {
    bool existed;
    const char* text;
    int level;
    bool ask;
  } cases[] = {
      {false, "", 1, true},
      {true, "", 1, false},  // unreadable or empty: kept choice unknown, not a first start
      {true, "not json", 1, false},
      {true, "{\"ui_level\": \"essential\"}", 0, false},
      {true, "{\"ui_level\": \"Essential\"}", 1, false},
      {true, "{\"ui_level\": 0}", 1, false},
      {true, "{\"ui_level\": \"complete\"}", 1, false},
      {true, "[\"essential\"]", 1, false},
  };
  for (const Case& c : cases) {
    const UiLevelStart s = DecideUiLevelAtStart(c.existed, c.text);
    EXPECT_EQ(s.level, c.level) << c.text;
    EXPECT_EQ(s.ask_question, c.ask) << c.text;
  }
}

}  // namespace
