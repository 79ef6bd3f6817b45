// The naming rule file, the step vocabulary and the version-token readers,
// over many real-world file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "compare/naming_rules.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Each test gets its own empty folder. The process id in the name keeps two runs at the same time
// apart, and the removal clears what an earlier run with the same id may have left. The caller
// deletes the folder at its end.
std::string Folder(const std::string& name) {
  const fs::path p = fs::temp_directory_path() / ("vp_naming_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

// Collect is handed over as a plain function address, so it can't capture a log of its own and
// appends to this one. It has to be cleared before a load, or front() would return a line from an
// earlier case.
std::vector<std::string> g_log;
void Collect(const std::string& line) { g_log.push_back(line); }

// Two readers with different rules run over the same names. ExtractVersion returns the text of the
// last token, one that stands at the start or after a separator such as "_", "-" or ".".
// VersionNumberOf prefers digits behind a "v" to earlier plain digits, so
// "SHOT_010_comp_v12.1001.exr" gives 12 and not 10, while "0042", without a "v", still gives 42.
TEST(VersionTokens, ReadersOverRealNames) {
  const struct {
    const char* name;
    const char* extract;  // ExtractVersion
    int32_t number;       // VersionNumberOf
  } cases[] = {
      {"shot_v001.mov", "v001", 1},
      {"shot_v002.mov", "v002", 2},
      {"SHOT_010_comp_v12.1001.exr", "v12", 12},
      {"SH010_V003.mov", "v003", 3},
      {"sq010_sh0040_comp_v003.exr", "v003", 3},
      {"shot_v002_v010.exr", "v010", 2},  // the last token, the first number
      {"plate-v7.dpx", "v7", 7},
      {"plate.v7.dpx", "v7", 7},
      {"v1", "v1", 1},
      {"av1", "", 1},          // a letter inside a word starts no token, but a number
      {"rev12.mov", "", 12},   // rev12 carries a number, not a token
      {"final v3.mov", "", 3},  // after a space: no token
      {"0042", "", 42},
      {"plate.mov", "", -1},
      {"version", "", -1},
      {"", "", -1},
      {"v1234567890", "v1234567890", 123456789},  // nine digits read
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractVersion(c.name), c.extract) << c.name;
    EXPECT_EQ(VersionNumberOf(c.name), c.number) << c.name;
  }
  // 99 matches no expected result, so the checks below pass only if the call wrote both values. In
  // "shot_v002_v010.exr" the last token "v010" starts at index 10 and is 4 long.
  size_t pos = 99, len = 99;
  ASSERT_TRUE(FindVersionToken("shot_v002_v010.exr", pos, len));
  EXPECT_EQ(pos, 10u);
  EXPECT_EQ(len, 4u);
  ASSERT_TRUE(FindVersionToken("v1", pos, len));
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(len, 2u);
  EXPECT_FALSE(FindVersionToken("av1", pos, len));
  // A "v" without digits is no token.
  EXPECT_FALSE(FindVersionToken("v", pos, len));
}

TEST(VersionTokens, StrictNumbersOrderAndLabels) {
  // Here the whole string has to be a number with at most one "v" or "V" before it, so "v3b" and
  // "vv3" give -1. The largest accepted value is 1000000000; one more gives -1.
  const struct {
    const char* name;
    int32_t number;
  } strict[] = {{"v001", 1},  {"V002", 2},          {"2", 2},   {"v", -1},  {"", -1},
                {"v3b", -1}, {"v 3", -1},          {"1000000000", 1000000000},
                {"v1000000001", -1}, {"vv3", -1}};
  for (const auto& c : strict) EXPECT_EQ(ShotSteps::VersionNumber(c.name), c.number) << c.name;

  // The result holds indices into the input, sorted by number. "v1" at 2 comes before "V1" at 3
  // because equal numbers keep their input order, then "v2" at 0; "notes" has no number and is
  // dropped.
  EXPECT_EQ(VersionStepOrder({"v2", "notes", "v1", "V1"}), (std::vector<int32_t>{2, 3, 0}));
  // The numbers are compared, not the text: as text "v010" would come first, as numbers 9 is
  // before both tens.
  EXPECT_EQ(VersionStepOrder({"v10", "v9", "v010"}), (std::vector<int32_t>{1, 0, 2}));
  EXPECT_TRUE(VersionStepOrder({"final", ""}).empty());

  EXPECT_EQ(VersionMenuLabel("v003", true, false), "v003");
  EXPECT_EQ(VersionMenuLabel("v003", false, false), "v003 (not here)");
  EXPECT_EQ(VersionMenuLabel("v003", false, true), "v003 (downloading)");
  // Downloading wins over being present, so the flag alone decides this label.
  EXPECT_EQ(VersionMenuLabel("v003", true, true), "v003 (downloading)");
}

TEST(StepVocabulary, FoldCanonicalAndSynonymFiles) {
  EXPECT_EQ(ShotSteps::Fold("  CoMp\t"), "comp");
  EXPECT_EQ(ShotSteps::Fold(" \t "), "");
  const auto syn = ShotSteps::DefaultSynonyms();
  // The lookup folds the name first, then answers with the step's own spelling, whether the name
  // was an alias or the step itself.
  EXPECT_EQ(ShotSteps::CanonicalName("CMP", syn), "Comp");
  EXPECT_EQ(ShotSteps::CanonicalName(" Paint ", syn), "Paint");
  EXPECT_EQ(ShotSteps::CanonicalName("storyboard", syn), "Animatic");

  // An alias may not name another step, even one known only from the defaults: "fx" under "Paint"
  // collides with "FX". Repeating a step's own name as its alias, "comp" under "Comp", is
  // accepted.
  const struct {
    const char* doc;
    bool ok;
    const char* error;
  } cases[] = {
      {R"([1])", false, "naming rules are not an object"},
      {R"({"step_order": "Comp"})", false, "step_order is not an array"},
      {R"({"step_order": ["Comp", ""]})", false,
       "step_order holds a name that is not a string of 1 to 64 characters"},
      {R"({"step_synonyms": []})", false, "step_synonyms is not an object"},
      {R"({"step_synonyms": {"Paint": ["fx"]}})", false,
       "step_synonyms \"Paint\": alias \"fx\" already names step \"FX\""},
      {R"({"step_synonyms": {"Paint": "fx"}})", false,
       "step_synonyms \"Paint\" is not a name with an array of up to 16 aliases"},
      {R"({"step_synonyms": {"Paint": [3]}})", false,
       "step_synonyms \"Paint\" holds an alias that is not a string of 1 to 64 characters"},
      {R"({"step_synonyms": {"Comp": ["comp"]}})", true, ""},
      {R"({"step_order": ["Layout", "Comp"]})", true, ""},
  };
  for (const auto& c : cases) {
    ShotSteps::Params p;
    // This marker shows whether a rejected document had already overwritten part of the
    // parameters.
    p.step_order = {"kept"};
    std::string error;
    EXPECT_EQ(ShotSteps::ReadStepConfig(json::parse(c.doc), p, error), c.ok) << c.doc;
    EXPECT_EQ(error, c.error) << c.doc;
    if (!c.ok) {
      EXPECT_EQ(p.step_order, std::vector<std::string>{"kept"}) << "a failed load changes nothing";
    }
  }
  // 33 names are one more than the limit of 32.
  json order = json::array();
  for (int i = 0; i < 33; ++i) order.push_back("s" + std::to_string(i));
  ShotSteps::Params p;
  std::string error;
  EXPECT_FALSE(ShotSteps::ReadStepConfig(json{{"step_order", order}}, p, error));
  EXPECT_EQ(error, "step_order has more than 32 names");

  // A Comp group whose only alias is "final" replaces the default one.
  ASSERT_TRUE(ShotSteps::ReadStepConfig(json::parse(R"({"step_synonyms": {"Comp": ["final"]}})"), p, error));
  EXPECT_EQ(ShotSteps::CanonicalName("final", p.synonyms), "Comp");
  // The new group replaces the aliases of the default one instead of adding to them, so "cmp" no
  // longer leads to "Comp" and comes back as it was given.
  EXPECT_EQ(ShotSteps::CanonicalName("cmp", p.synonyms), "cmp");
  // Comp then comp: the second replaces the first, shown as written.
  ASSERT_TRUE(
      ShotSteps::ReadStepConfig(json::parse(R"({"step_synonyms": {"Comp": ["a"], "comp": ["b"]}})"), p, error));
  // Group names are compared folded, so both keys mean one step. The JSON library hands out object
  // keys in sorted order, with upper case first, which makes "comp" the later one.
  EXPECT_EQ(ShotSteps::CanonicalName("b", p.synonyms), "comp");
  EXPECT_EQ(ShotSteps::CanonicalName("a", p.synonyms), "a");
}

TEST(NamingRulesFile, WrittenWhenMissingAndReadBack) {
  const std::string dir = Folder("file");
  NamingRules rules;
  ShotSteps::Params params;
  std::atomic<uint64_t> gen{0};
  g_log.clear();
  LoadNamingRulesFrom(dir, rules, params, gen, &Collect);
  std::ifstream in(dir + "/naming_rules.json");
  std::stringstream text;
  text << in.rdbuf();
  // The comparison is exact to the byte: keys in alphabetical order, an indent of four spaces and
  // no newline at the end.
  EXPECT_EQ(text.str(),
            "{\n    \"groups\": {\n        \"department\": 3,\n        \"sequence\": 1,\n        \"shot\": 2,\n"
            "        \"version\": 4\n    },\n    \"regex\": \"^([A-Za-z0-9]+)_([A-Za-z0-9]+)_([A-Za-z]+)_v([0-9]+)\"\n}");
  EXPECT_EQ(gen.load(), 0u) << "writing the default file is not a load";

  // A rejected document leaves the defaults and the generation as they were. The last case shows
  // that the steps are read apart from the pattern: the bad step_order is logged, yet regex "a" is
  // taken and the generation rises by 1. A true counts as the group number 1.
  const struct {
    const char* content;
    const char* regex;
    int32_t shot;
    uint64_t generation_step;
    const char* log;
  } cases[] = {
      {R"({"groups": {"shot": 5, "version": 2.9}})", "^([A-Za-z0-9]+)_([A-Za-z0-9]+)_([A-Za-z]+)_v([0-9]+)", 5, 1, ""},
      {R"j({"regex": "(x)_(y)", "groups": {"shot": true}})j", "(x)_(y)", 1, 1, ""},
      {R"({"regex": 7})", "^([A-Za-z0-9]+)_([A-Za-z0-9]+)_([A-Za-z]+)_v([0-9]+)", 2, 0, ""},
      {R"(not json)", "^([A-Za-z0-9]+)_([A-Za-z0-9]+)_([A-Za-z]+)_v([0-9]+)", 2, 0, ""},
      {R"({"regex": "a", "step_order": 3})", "a", 2, 1, "[Playlist] naming_rules.json: step_order is not an array"},
  };
  for (const auto& c : cases) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the load below reads it.
    std::ofstream(dir + "/naming_rules.json") << c.content;
    NamingRules r;
    ShotSteps::Params sp;
    std::atomic<uint64_t> g{0};
    g_log.clear();
    LoadNamingRulesFrom(dir, r, sp, g, &Collect);
    EXPECT_EQ(r.regex, c.regex) << c.content;
    EXPECT_EQ(r.shot, c.shot) << c.content;
    EXPECT_EQ(g.load(), c.generation_step) << c.content;
    EXPECT_EQ(g_log.empty() ? std::string() : g_log.front(), c.log) << c.content;
  }
  fs::remove_all(dir);
}

// The cache is keyed on the pattern text and remembers failures too, so a bad pattern that is
// asked for repeatedly costs one compile. The counter includes failed attempts: one for
// "(unclosed" and one for "a+" make 2.
TEST(NamingRulesFile, CompiledPatternIsCachedPerChange) {
  ShotSteps::CompiledRegex re;
  EXPECT_EQ(re.Get("(unclosed"), nullptr);
  EXPECT_FALSE(re.error.empty());
  EXPECT_EQ(re.Get("(unclosed"), nullptr);
  EXPECT_EQ(re.compiles, 1u) << "a bad pattern compiles once per change";
  EXPECT_NE(re.Get("a+"), nullptr);
  EXPECT_NE(re.Get("a+"), nullptr);
  EXPECT_EQ(re.compiles, 2u);
  // A good compile has to clear the message that the bad pattern left.
  EXPECT_TRUE(re.error.empty());
}

}  // namespace
