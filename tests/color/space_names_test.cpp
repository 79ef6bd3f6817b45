/*
 * Checks how color space names are validated, looked up in an OCIO config and ranked by origin,
 * and how a display, view and look are resolved against the same config. The tests share one
 * hand-made summary with deliberate gaps: an empty space name, missing twins and a display with a
 * single view. The last test also touches process-wide view state, so it puts the hook it installs
 * back to its default.
 */
#include "color/ocio_view.h"
#include "color/space_names.h"

#include <gtest/gtest.h>

namespace {

using namespace ColorSpaceNames;
using namespace OcioDisplayLogic;
using OcioConfigLogic::OcioConfigSummary;

OcioConfigSummary Summary() {
  OcioConfigSummary s;
  s.colorSpaces = {"ACES2065-1", "sRGB - Texture", "Raw", "ACEScg", "", "lin_rec709"};
  // Runs parallel to colorSpaces: "LIN_AP1" is found in entry 3 and so answers with space 3. Entry
  // 4 belongs to the empty name.
  s.aliases = {{"aces"}, {"srgb_tx"}, {"raw"}, {"ACEScg_alias", "lin_ap1"}, {"ghost"}, {}};
  s.twins = {2, 1, -1, 0, -1, 5};
  s.displays = {{"sRGB - Display", {"ACES 1.0 - SDR Video", "Raw"}, {"x", "Raw"}},
                {"P3", {"Video"}, {"y"}}};
  s.looks = {"Warm"};
  s.defaultDisplay = "sRGB - Display";
  s.defaultView = "ACES 1.0 - SDR Video";
  return s;
}

TEST(SpaceNames, ChecksLookupAndTwins) {
  EXPECT_EQ(SpaceNameProblem(""), "is empty");
  EXPECT_EQ(SpaceNameProblem(std::string(255, 'a')), "");
  EXPECT_EQ(SpaceNameProblem(std::string(256, 'a')), "is longer than 255 bytes");
  // Both problems are present, a tab and a malformed sequence; the control character is the one
  // reported.
  EXPECT_EQ(SpaceNameProblem("a\t\xC0\x80"), "has a control character");
  EXPECT_EQ(SpaceNameProblem("\xC0\x80"), "is not UTF-8");
  // In turn a surrogate (U+D800), a value past U+10FFFF, an overlong three-byte form and a lone
  // continuation byte, none of which is valid UTF-8.
  for (const char* bad : {"\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80\x80", "\x80"}) EXPECT_FALSE(IsUtf8(bad));
  EXPECT_TRUE(IsUtf8("\xF0\x9F\x98\x80"));
  OcioConfigSummary s = Summary();
  EXPECT_EQ(OcioSpaceIndex(s, "acescg"), 3);
  EXPECT_EQ(OcioSpaceIndex(s, "LIN_AP1"), 3);
  EXPECT_EQ(OcioSpaceIndex(s, "ghost"), -1);  // the empty-named space is never found
  EXPECT_EQ(OcioSpaceIndex(s, "aces"), 0);
  EXPECT_EQ(TwinAt(s, 3), 0);
  EXPECT_EQ(TwinAt(s, 4), -1);
  // An index past the end of twins answers -1, the same as an entry without a twin.
  EXPECT_EQ(TwinAt(s, 99), -1);
}

TEST(SpaceNames, EffectiveNamePrecedence) {
  OcioConfigSummary s = Summary();
  ColorSpaceNameTag tag{"srgb - texture", 1, SpaceNameFrom::File};
  SpaceNameFacts f;
  f.summary = &s;
  // f holds the addresses of s and tag, so changing tag.index below reaches the next call without
  // setting f again.
  f.tag = &tag;
  f.builtin = 1;
  SpaceNameAnswer a = EffectiveSpaceName(f);
  EXPECT_EQ(a.name, "sRGB - Texture");
  EXPECT_EQ(a.from, SpaceNameFrom::File);
  EXPECT_TRUE(a.shown);
  tag.index = 0;  // the tag was chosen for another built-in index: ignored
  a = EffectiveSpaceName(f);
  // A tag that is ignored is not reported as unknown either.
  EXPECT_EQ(a.unknown, "");
  EXPECT_EQ(a.from, SpaceNameFrom::Builtin);
  f.tag = nullptr;
  f.metadataName = "Raw";
  EXPECT_EQ(EffectiveSpaceName(f).from, SpaceNameFrom::Metadata);
  f.metadataName.clear();
  // With no tag and no metadata name left, the file rule decides, and its answer is not marked as
  // shown.
  f.fileRule = "ACEScg";
  f.fileRuleIsDefault = false;
  a = EffectiveSpaceName(f);
  EXPECT_EQ(a.name, "ACEScg");
  EXPECT_EQ(a.from, SpaceNameFrom::FileRule);
  EXPECT_FALSE(a.shown);
  // The file rule still says ACEScg, but a choice by the user outranks it, so the name comes from
  // built-in 1, whose twin is space 1.
  f.userSet = true;
  EXPECT_EQ(EffectiveSpaceName(f).name, "sRGB - Texture");
  // Its index matches built-in 1, so this tag counts; the config lacks the name, and it comes back
  // in unknown.
  ColorSpaceNameTag unknown{"Nope", 1, SpaceNameFrom::Chosen};
  f.tag = &unknown;
  EXPECT_EQ(EffectiveSpaceName(f).unknown, "Nope");
  f.summary = nullptr;
  EXPECT_EQ(EffectiveSpaceName(f).name, "");
  std::string problem;
  ColorSpaceNameTag cur{"old", 1, SpaceNameFrom::Chosen};
  // Under OtherConfig the incoming name is not looked up: the current tag stays and no problem is
  // set. SameConfig looks the name up and returns it in the config's own spelling.
  EXPECT_EQ(TagFromWire(WireNames::OtherConfig, "ACEScg", 0, &s, cur, problem).name, "old");
  EXPECT_EQ(problem, "");
  EXPECT_EQ(TagFromWire(WireNames::SameConfig, "acescg", 0, &s, cur, problem).name, "ACEScg");
  TagFromWire(WireNames::SameConfig, "Missing", 0, &s, cur, problem);
  EXPECT_EQ(problem, "the pilot's color space \"Missing\" is not in this OCIO config");
  std::string name;
  // 0 means there was nothing to read, 2 that the value was refused and problem says why.
  EXPECT_EQ(ReadSpaceName(nlohmann::json::array(), "input_space_name", name, problem), 0);
  EXPECT_EQ(ReadSpaceName({{"input_space_name", 4}}, "input_space_name", name, problem), 2);
  EXPECT_EQ(problem, "input_space_name is not a string");
}

TEST(OcioView, ResolutionAndCommand) {
  OcioConfigSummary s = Summary();
  OcioViewChoice wanted{"P3", "Video", "Cold"};
  OcioViewChoice r = ResolveOcioView(s, wanted);
  EXPECT_EQ(r.display, "P3");
  EXPECT_EQ(r.look, "");  // the config has no such look
  // Display and look fall back separately: the unknown display gives way to the default pair,
  // while "Warm" exists and stays.
  r = ResolveOcioView(s, {"Nope", "x", "Warm"});
  EXPECT_EQ(r.display, "sRGB - Display");
  EXPECT_EQ(r.look, "Warm");
  OcioConfigSummary no_default = s;
  // The default pair is checked too, so with a missing default view nothing is left to show and
  // the display comes back empty.
  no_default.defaultView = "missing";
  EXPECT_EQ(ResolveOcioView(no_default, {"Nope", "x", ""}).display, "");
  EXPECT_EQ(OcioViewLabel({"d", "v", "l"}), "d / v + l");
  OcioViewChoice out;
  OcioViewChoice cur{"sRGB - Display", "Raw", ""};
  // P3 has no "Raw" view, so the current view cannot carry over and P3's "Video" is taken. The
  // text can be compared exactly because nlohmann::json writes object keys in sorted order.
  EXPECT_EQ(SetOcioViewReply(&s, cur, {{"display", "P3"}}, out),
            R"({"cmd":"set-ocio-view","display":"P3","look":"","status":"ok","view":"Video"})");
  EXPECT_EQ(SetOcioViewReply(&s, cur, {{"display", "Gone"}}, out),
            R"({"cmd":"set-ocio-view","reason":"the OCIO config has no view \"\" of the display \"Gone\"","status":"error"})");
  EXPECT_NE(SetOcioViewReply(&s, cur, {{"look", 3}}, out).find("look is not a string"), std::string::npos);
  EXPECT_NE(SetOcioViewReply(&s, cur, {{"view", ""}}, out).find("view is empty"), std::string::npos);
  EXPECT_NE(SetOcioViewReply(nullptr, cur, {}, out).find("no OCIO config in use"), std::string::npos);
  out = {};
  // An empty look is a valid request that removes "Warm", unlike an empty view, which is refused
  // above.
  SetOcioViewReply(&s, {"sRGB - Display", "Raw", "Warm"}, {{"look", ""}}, out);
  EXPECT_EQ(out.look, "");
  EXPECT_EQ(out.view, "Raw");
  std::vector<std::string> notices;
  g_ocio_view_env.media_notice = [&](const std::string& t) { notices.push_back(t); };
  // Four calls give two notices: the repeat of "x" is dropped, the new detail "y" is told, and
  // None says nothing.
  OcioNoteOff(OcioOff::ViewBuildFailed, "x");
  OcioNoteOff(OcioOff::ViewBuildFailed, "x");
  OcioNoteOff(OcioOff::ViewBuildFailed, "y");
  OcioNoteOff(OcioOff::None, "");
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], "OCIO could not build the view for this clip: built-in colors (x)");
  // The hook captured the local notices by reference, so it must be gone before this test returns.
  g_ocio_view_env = OcioViewEnv{};
  uint64_t gen = g_ocio_view_generation;
  // Picking the view that is already wanted must not raise the generation.
  PickOcioView(g_ocio_view_wanted, true);
  EXPECT_EQ(g_ocio_view_generation, gen);
}

}  // namespace
