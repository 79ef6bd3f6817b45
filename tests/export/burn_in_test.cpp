/*
 * Checks how burn-in templates turn into text, how slot names map to indices and how a spec is
 * written to and read from JSON. Facts() supplies one fixed set of values; a test that needs
 * others changes its own copy, so no state passes between tests. Tables feed their rows through
 * one EXPECT that prints the row's input, so a failing row is named and the later rows still run.
 */
#include "export/burn_in.h"

#include <gtest/gtest.h>

namespace {

// The three frame numbers differ (1042, 41 and 86), so a token that reads the wrong field shows
// up. The range counts both ends: 1100 - 1001 + 1 = 100, the duration.
BurnInInfo Facts() {
  BurnInInfo f;
  f.clip = "sh010_comp";
  f.version = "v012";
  f.frame = 1042;
  f.source_frame = 41;
  f.file_number = 86;
  f.fps = 24.0;
  f.width = 1920;
  f.height = 1080;
  f.status = "Approved";
  f.notes = "tighten the edge";
  f.date = "2026-12-19";
  f.time = "19:30";
  f.user = "ana";
  f.input_space = "ACEScg";
  f.display_space = "sRGB";
  f.layer = "Beauty";
  f.range_in = 1001;
  f.range_out = 1100;
  f.duration = 100;
  f.path = "/shots/sh010.mov";
  f.codec = "prores_hq";
  return f;
}

TEST(BurnInTokens, EveryTokenExpands) {
  const BurnInInfo f = Facts();
  // The timecode comes from frame, not source_frame: 1042 at 24 fps is 43 * 24 = 1032 plus 10
  // frames, hence 00:00:43:10.
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"{clip}", "sh010_comp"},
      {"{version}", "v012"},
      {"{frame}", "1042"},
      {"{source_frame}", "41"},
      {"{file_number}", "86"},
      {"{timecode}", "00:00:43:10"},
      {"{tc}", "00:00:43:10"},
      {"{fps}", "24"},
      {"{resolution}", "1920x1080"},
      {"{width}", "1920"},
      {"{height}", "1080"},
      {"{status}", "Approved"},
      {"{notes}", "tighten the edge"},
      {"{date}", "2026-12-19"},
      {"{time}", "19:30"},
      {"{user}", "ana"},
      {"{input_space}", "ACEScg"},
      {"{display_space}", "sRGB"},
      {"{layer}", "Beauty"},
      {"{range}", "1001-1100"},
      {"{duration}", "100"},
      {"{path}", "/shots/sh010.mov"},
      {"{codec}", "prores_hq"},
      // Case does not matter; the name is not trimmed.
      {"{Clip}/{CLIP}", "sh010_comp/sh010_comp"},
      {"{ clip}", "{ clip}"},
      // Unknown names, lone braces and a brace inside braces stay as written.
      {"{clipname}", "{clipname}"},
      {"{Recipient} {}", "{Recipient} {}"},
      {"a } b", "a } b"},
      {"x {clip", "x {clip"},
      {"{cl{ip}", "{cl{ip}"},
      {"{clip} {frame", "sh010_comp {frame"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandBurnInTokens(c.text, f), c.want) << c.text;
}

TEST(BurnInTokens, SpaceRuleAndNumberForms) {
  BurnInInfo f = Facts();
  f.status.clear();
  f.version.clear();
  // An empty value leaves the spaces around it behind. A run of three shrinks to two and spaces at
  // the end go, so the dash closes the text.
  EXPECT_EQ(ExpandBurnInTokens("{clip}   -   {status}", f), "sh010_comp  -");
  EXPECT_EQ(ExpandBurnInTokens("{clip}  {version}", f), "sh010_comp");
  EXPECT_EQ(ExpandBurnInTokens("   {status}    ", f), "");
  EXPECT_EQ(ExpandBurnInTokens("a\t\t\tb", f), "a\t\t\tb");  // tabs are text

  const struct {
    double fps;
    const char* want;
  } rates[] = {{30.0, "30"}, {23.976, "23.976"}, {59.94, "59.94"}, {25.5, "25.5"}, {0.0, "0"}};
  for (const auto& r : rates) {
    f.fps = r.fps;
    EXPECT_EQ(ExpandBurnInTokens("{fps}", f), r.want) << r.fps;
  }
  // Drop-frame counts 30 labels a second but skips 00 and 01 at the start of a minute, except
  // every tenth, so frame 1800 reads ;02. Without it, 1800 / 30 is exactly 60 seconds.
  f.frame = 1800;
  f.fps = 29.97;
  f.drop_frame = true;
  EXPECT_EQ(ExpandBurnInTokens("{timecode}", f), "00:01:00;02");
  f.drop_frame = false;
  EXPECT_EQ(ExpandBurnInTokens("{tc}", f), "00:01:00:00");
}

TEST(BurnInSpec, DefaultLayoutExpandsToSixTexts) {
  BurnInInfo f = Facts();
  f.display_space.clear();
  const std::vector<std::string> t = ExpandBurnInSpec(DefaultBurnInSpec(), f);
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0], "sh010_comp  v012");
  EXPECT_EQ(t[1], "");
  EXPECT_EQ(t[2], "ana  2026-12-19");
  EXPECT_EQ(t[3], "1042  00:00:43:10");
  EXPECT_EQ(t[4], "Approved");
  EXPECT_EQ(t[5], "1920x1080  24 fps");
  // Empty slots stay empty whatever the facts.
  EXPECT_EQ(ExpandBurnInSpec(BurnInSpec{}, f), std::vector<std::string>(6));
}

TEST(BurnInSpec, SlotKeys) {
  const struct {
    const char* key;
    int slot;
  } cases[] = {{"top_left", 0}, {"TL", 0},         {"TopLeft", 0},       {"tc", 1},   {"top_right", 2},
               {"bl", 3},       {"BottomCenter", 4}, {"bottom_right", 5}, {" tl", -1}, {"middle", -1},
               {"", -1}};
  // As a slot key tc is the top centre, while {tc} in a template is the timecode. Case is ignored,
  // spaces are not, and -1 means no such slot.
  for (const auto& c : cases) EXPECT_EQ(BurnInSlotFromKey(c.key), c.slot) << c.key;
}

TEST(BurnInSpec, JsonRoundTripAndLenientReading) {
  BurnInSpec spec = DefaultBurnInSpec();
  nlohmann::json j = BurnInSpecToJson(spec);
  // Counted before the lookups, because operator[] on a non-const json object adds a missing key
  // and would raise the size.
  EXPECT_EQ(j.size(), 8u);
  EXPECT_EQ(j["top_center"], "");
  EXPECT_EQ(j["scale"], 1.0);
  BurnInSpec back;
  EXPECT_TRUE(BurnInSpecFromJson(j, back).empty());
  EXPECT_EQ(back.slots, spec.slots);

  BurnInSpec s;
  s.background = true;
  // One bad entry does not stop the others: scale 9 is cut to 4, the number 0 is no bool and
  // leaves background true, and font alone is reported, while enabled passes silently.
  const std::vector<std::string> unknown =
      BurnInSpecFromJson({{"TL", "{clip}"}, {"scale", 9}, {"background", 0}, {"font", "x"}, {"enabled", true}}, s);
  EXPECT_EQ(s.slots[0], "{clip}");
  EXPECT_EQ(s.scale, 4.0f);
  EXPECT_TRUE(s.background);
  EXPECT_EQ(unknown, std::vector<std::string>{"font"});
  // "top_left" sorts after "tl" and wins.
  BurnInSpecFromJson({{"tl", "short"}, {"top_left", "long"}, {"scale", 0.1}, {"br", 5}}, s);
  EXPECT_EQ(s.slots[0], "long");
  EXPECT_EQ(s.scale, 0.25f);
  // The number 5 is not a string, so br leaves its slot as it was.
  EXPECT_EQ(s.slots[5], "");

  const BurnInSpec before = s;
  EXPECT_EQ(BurnInSpecFromJson(nlohmann::json::array({1}), s), std::vector<std::string>{"(not an object)"});
  EXPECT_EQ(s.slots, before.slots);
}

}  // namespace
