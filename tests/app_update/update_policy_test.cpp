/*
 * Checks the rules that can switch the update check off: a JSON policy file on Linux, an
 * environment word, and the order in which the gathered facts decide. One function reads the file
 * and another judges its text, so the tests run the judge alone and then chained to the reader.
 * Unusable input, such as a missing file, broken JSON or a null word, leaves the check on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/update/update_policy.h"

using namespace UpdateCheck;

namespace {

TEST(LinuxPolicy, OnlyTheBooleanFalseTurnsTheCheckOff) {
  struct Case {
    const char* text;
    bool off;
  };
  // The value must be a JSON boolean in a top-level object: a quoted "false", a 0 and an object
  // inside an array all leave the check on.
  for (const Case& c : std::vector<Case>{{R"({"update_check": false})", true},
                                          {R"({"other": 1, "update_check": false})", true},
                                          {R"({"update_check": true})", false},
                                          {R"({"update_check": "false"})", false},
                                          {R"({"update_check": 0})", false},
                                          {R"({})", false},
                                          {R"([{"update_check": false}])", false},
                                          {"update_check=false", false},
                                          {"", false}}) {
    EXPECT_EQ(LinuxPolicySaysNoCheck(c.text), c.off) << c.text;
  }
}

TEST(LinuxPolicy, FileIsReadUpToSixtyFourKiB) {
  // The process id in the folder name keeps two test processes running at once from overwriting
  // each other's file.
  const auto dir = std::filesystem::temp_directory_path() / ("vp-policy-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "policy.json";
  {
    // The unnamed stream dies at the end of the statement, which flushes and closes the file
    // before it is read back.
    std::ofstream(path, std::ios::binary) << R"({"update_check": false})";
  }
  EXPECT_TRUE(LinuxPolicySaysNoCheck(ReadLinuxPolicyFile(path.string())));
  {
    // Cut at 65,536 bytes, the object no longer parses.
    std::ofstream(path, std::ios::binary) << R"({"update_check": false, "pad": ")" << std::string(70000, 'x')
                                          << "\"}";
  }
  EXPECT_EQ(ReadLinuxPolicyFile(path.string()).size(), 65536u);
  EXPECT_FALSE(LinuxPolicySaysNoCheck(ReadLinuxPolicyFile(path.string())));
  EXPECT_EQ(ReadLinuxPolicyFile((dir / "missing.json").string()), "");
  EXPECT_EQ(ReadLinuxPolicyFile(dir.string()), "");  // a folder where the file is expected
  std::filesystem::remove_all(dir);
}

TEST(Policy, EnvironmentWords) {
  struct Case {
    const char* value;
    bool off;
  };
  // Case and whitespace are ignored, even inside the word, so "o n" counts as on. What remains
  // must match whole: "yess" does not.
  for (const Case& c : std::vector<Case>{{"1", true}, {" Yes ", true}, {"TRUE", true}, {"o n", true},
                                          {"\ton\n", true}, {"0", false}, {"false", false}, {"", false},
                                          {"yess", false}}) {
    EXPECT_EQ(EnvSaysNoCheck(c.value), c.off) << "[" << c.value << "]";
  }
  // std::getenv returns null for a variable that is not set.
  EXPECT_FALSE(EnvSaysNoCheck(nullptr));
}

TEST(Policy, RulesInOrderAndTheirNotes) {
  struct Case {
    PolicyFacts facts;
    Policy policy;
  };
  // The third value is true while the user leaves the check on. Row four has the scripted and test
  // manifest flags set as well, yet the user's setting decides, because it is asked before them.
  const std::vector<Case> cases = {
      {{true, true, false, true, false}, Policy::OffEnv},     // environment and file both say no
      {{false, true, false, true, false}, Policy::OffSystem},
      {{true, false, false, false, false}, Policy::OffEnv},  // user off too
      {{false, false, false, true, true}, Policy::OffUser},
      {{false, false, true, true, false}, Policy::OffScripted},
      {{false, false, true, true, true}, Policy::On},  // a test manifest lifts the scripted rule
      {{false, false, true, false, false}, Policy::On},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(DecidePolicy(cases[i].facts), cases[i].policy) << i;
  EXPECT_EQ(PolicyNote(Policy::OffEnv), "Turned off on this computer by VESTREL_NO_UPDATE_CHECK=1 (your studio's IT).");
  EXPECT_EQ(PolicyNote(Policy::OffSystem),
            "Turned off on this computer by your studio's IT (/etc/vestrel-review/policy.json).");
  for (Policy p : {Policy::On, Policy::OffUser, Policy::OffScripted}) EXPECT_EQ(PolicyNote(p), "");
}

}  // namespace
