/*
 * Tests two settings that are read when a request has no value and switched when it has one: the
 * interface level and the slow decode tier. The commands reach the application only through the
 * callbacks in LevelDecodeServices, which Fake backs with plain counters and values. The tests can
 * therefore see that a read or a refusal has no side effects.
 */
#include "app/ipc/ipc_level_decode_commands.h"

#include <gtest/gtest.h>

#include <vector>

using nlohmann::json;

namespace {

// Level 1 is "complete" and 0 "essential"; tier 0 is "auto" and 1 "off". The callbacks capture
// this, so the Fake has to outlive the services it hands out.
struct Fake {
  int level = 1, tier = 0, saves = 0, answered = 0;
  std::vector<int> switched;
  LevelDecodeServices Services() {
    LevelDecodeServices s;
    s.ui_level = [this] { return level; };
    s.set_ui_level = [this](int l) {
      switched.push_back(l);
      level = l;
    };
    s.level_question_answered = [this] { ++answered; };
    s.slow_decode_tier = [this] { return tier; };
    s.set_slow_decode_tier = [this](int t) { tier = t; };
    s.save_session_config = [this] { ++saves; };
    return s;
  }
};

TEST(SetUiLevelIpc, ReadsSwitchesAndRefusesWhatIsNotALevel) {
  Fake f;
  EXPECT_EQ(SetUiLevelFromIpc(json{{"cmd", "set-ui-level"}}, f.Services()),
            (json{{"cmd", "set-ui-level"}, {"status", "ok"}, {"value", "complete"}}));
  // Asking for the level does not count as answering the level question; only an accepted switch
  // does.
  EXPECT_EQ(f.answered, 0);
  EXPECT_EQ(SetUiLevelFromIpc(json{{"value", "essential"}}, f.Services())["value"], "essential");
  EXPECT_EQ(f.switched, std::vector<int>{0});
  EXPECT_EQ(f.answered, 1);
  // An explicit null is refused, unlike a missing value, which reads the level. Names are matched
  // exactly, so "Essential" fails too.
  const std::vector<std::pair<json, std::string>> bad = {
      {"Essential", "unknown interface level \"Essential\": essential or complete"},
      {1, "unknown interface level 1: essential or complete"},
      {nullptr, "unknown interface level null: essential or complete"},
  };
  for (const auto& [value, reason] : bad) {
    EXPECT_EQ(SetUiLevelFromIpc(json{{"value", value}}, f.Services()),
              (json{{"cmd", "set-ui-level"}, {"status", "error"}, {"reason", reason}}))
        << value;
  }
  EXPECT_EQ(f.switched.size(), 1u);  // refusals change nothing
  EXPECT_EQ(f.answered, 1);
}

TEST(SlowDecodeTierIpc, LowersTheNameAndRefusesOthers) {
  Fake f;
  EXPECT_EQ(SlowDecodeTierReply(json::object(), f.Services())["value"], "auto");
  // Reading the tier saves nothing; the accepted change below writes the session settings once.
  EXPECT_EQ(f.saves, 0);
  EXPECT_EQ(SlowDecodeTierReply(json{{"value", "OFF"}}, f.Services()),
            (json{{"cmd", "set-slow-decode-tier"}, {"status", "ok"}, {"value", "off"}}));
  EXPECT_EQ(f.tier, 1);
  EXPECT_EQ(f.saves, 1);
  // A value that is not a string is reported as an empty name, while an unknown string is quoted
  // as it was typed, not in lower case.
  EXPECT_EQ(SlowDecodeTierReply(json{{"value", 0}}, f.Services())["reason"], "unknown value \"\": auto or off");
  EXPECT_EQ(SlowDecodeTierReply(json{{"value", "Fast"}}, f.Services())["reason"], "unknown value \"Fast\": auto or off");
  EXPECT_EQ(f.tier, 1);
  EXPECT_EQ(SlowDecodeTierReply(json{{"value", "auto"}}, f.Services())["value"], "auto");
}

}  // namespace
