/*
 * Checks how names, typed loosely or taken from a configuration, are turned into built-in space
 * indices, and that the label arrays match the name lists. Input and display names are looked up
 * in separate lists, so rec709 is 2 as a display but -1 as an input.
 */
#include "color/builtin_spaces.h"

#include <gtest/gtest.h>

namespace {

TEST(BuiltinSpaces, IndexFromNameTables) {
  struct Case {
    const char* name;
    bool display;
    // -1 stands for no match. Case and punctuation are ignored in names, a bare number counts as
    // an index only from 0 to 7, and a signed or oversized one is refused.
    int want;
  } cases[] = {
      {"sRGB", false, 1},    {"srgb", false, 1},       {"s-R-G-B", false, 1},  {"ACEScg", false, 0},
      {"linear", false, 0},  {"lin", false, 0},        {"ap0", false, 2},      {"Rec. 709 (Gamma 2.4)", false, -1},
      {"rec709", false, -1}, {"", false, -1},          {"(-.-)", false, -1},   {"7", false, 7},
      {"8", false, -1},      {"-1", false, -1},        {" -1 ", false, -1},    {"+2", false, -1},
      {"#3", false, 3},      {"ARRI LogC3 (EI 800)", false, 6}, {"99999999999999", false, -1},
      {"rec709", true, 2},   {"BT.709", true, 2},      {"Rec. 709 (Gamma 2.4)", true, 2},
      {"aces1", true, 6},    {"aces2sdr", true, 7},    {"Adobe RGB", true, -1}, {"linear", true, 0},
      // The curve-fit displays under their shown names and their former ones.
      {"ACES-like SDR 1 (sRGB, approximation)", true, 6}, {"ACES-like SDR 2 (sRGB, approximation)", true, 7},
      {"ACES 1.0 SDR (sRGB)", true, 6},                   {"ACES 2.0 SDR (sRGB)", true, 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColorSpaceIndexFromName(c.name, c.display ? DisplaySpaceNames() : InputSpaceNames()), c.want)
        << c.name << (c.display ? " (display)" : " (input)");
}

TEST(BuiltinSpaces, OcioNamesTwinsAndLabels) {
  using namespace ColorSpaceNames;
  EXPECT_EQ(BuiltinOcioName(0), "ACEScg");
  EXPECT_EQ(BuiltinOcioName(4), "ProPhoto RGB");
  EXPECT_EQ(BuiltinOcioName(7), "ARRI LogC4");
  EXPECT_EQ(BuiltinOcioName(-1), "");
  EXPECT_EQ(BuiltinOcioName(8), "");
  EXPECT_EQ(BuiltinTwinOf("ACEScg", {}), 0);
  EXPECT_EQ(BuiltinTwinOf("ProPhoto RGB", {}), -1);
  // The trailing space defeats the match on the name itself; the next line succeeds only through
  // the alias lin_ap1.
  EXPECT_EQ(BuiltinTwinOf("acescg ", {}), -1);
  EXPECT_EQ(BuiltinTwinOf("acescg ", {"nothing", "lin_ap1"}), 0);
  EXPECT_EQ(BuiltinTwinOf("Utility - sRGB - Texture", {}), 1);
  // Never shown as the ACES output transforms they only approximate.
  for (const std::string& n : DisplaySpaceNames()) EXPECT_EQ(n.rfind("ACES ", 0), std::string::npos) << n;
  ASSERT_EQ(InputSpaceLabels().size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    // Labels are C strings, so their characters are compared, not their pointers.
    EXPECT_STREQ(InputSpaceLabels()[i], InputSpaceNames()[i].c_str());
    EXPECT_STREQ(DisplaySpaceLabels()[i], DisplaySpaceNames()[i].c_str());
  }
}

}  // namespace
