// The colour statement of exported kvfx frames, from the export's facts.
#include "color/kvfx_color_tag.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ColorSpaceNames;

// Facts for an export whose pixels went through a built-in display. Only the index is set, so the
// OCIO and scene fields keep their defaults.
KevoTagFacts Display(int index) {
  KevoTagFacts f;
  f.displayReferred = true;
  f.displayIndex = index;
  return f;
}

// Facts for an export through an OCIO display. The view and config names are fixed, which is why
// each OCIO row expects the same two strings back; an empty view_space means that the view names
// no colour space of its own.
KevoTagFacts Ocio(const std::string& display, const std::string& view_space) {
  KevoTagFacts f;
  f.displayReferred = true;
  f.ocioDisplay = true;
  f.display = display;
  f.view = "ACES 1.0 - SDR Video";
  f.viewSpace = view_space;
  f.config = "studio-config";
  return f;
}

// Facts for a scene-referred export. displayReferred is left at its default, and displayIndex 1 is
// the reason each valid scene row expects "sRGB" as its display.
KevoTagFacts Scene(int input, const std::string& name) {
  KevoTagFacts f;
  f.inputIndex = input;
  f.inputName = name;
  f.displayIndex = 1;
  return f;
}

// For an OCIO display the view's space wins, and the display's name stands in when that space is
// empty or too long, as with 256 characters. For a scene the input's name wins over its index,
// unless it holds a control character: "Log\tC" with index 6 falls back to the built-in LogC3
// name. A negative input index gives no tag, even with a usable name. The wanted fields follow the
// order valid, colorspace, display, view, config, inputSpace.
TEST(KevoColorTag, DecidedFromTheExportFacts) {
  const std::string long_name(256, 'a');
  struct Case {
    const char* what;
    KevoTagFacts facts;
    KevoColorTag want;
  } cases[] = {
      {"OCIO view space ACEScg", Ocio("sRGB - Display", "ACEScg"),
       {true, "ACEScg", "sRGB - Display", "ACES 1.0 - SDR Video", "studio-config", "Linear ACEScg"}},
      {"OCIO without a view space", Ocio("sRGB - Display", ""),
       {true, "sRGB - Display", "sRGB - Display", "ACES 1.0 - SDR Video", "studio-config", "sRGB"}},
      {"OCIO view space too long is dropped", Ocio("sRGB - Display", long_name),
       {true, "sRGB - Display", "sRGB - Display", "ACES 1.0 - SDR Video", "studio-config", "sRGB"}},
      {"built-in linear display", Display(0), {true, "ACEScg", "Linear ACEScg", "", "", "Linear ACEScg"}},
      {"built-in sRGB display", Display(1), {true, "sRGB Encoded Rec.709 (sRGB)", "sRGB", "", "", "sRGB"}},
      {"built-in Rec. 709", Display(2), {true, "Rec. 709 (Gamma 2.4)", "Rec. 709 (Gamma 2.4)", "", "", "sRGB"}},
      // The curve fits are stated as the sRGB pixels they are, never as ACES.
      {"ACES-like 1", Display(6),
       {true, "sRGB Encoded Rec.709 (sRGB)", "ACES-like SDR 1 (sRGB, approximation)", "", "", "sRGB"}},
      {"ACES-like 2", Display(7),
       {true, "sRGB Encoded Rec.709 (sRGB)", "ACES-like SDR 2 (sRGB, approximation)", "", "", "sRGB"}},
      {"display index 9", Display(9), {}},
      {"scene ProPhoto", Scene(4, ""), {true, "ProPhoto RGB", "sRGB", "", "", "ProPhoto RGB"}},
      {"scene with an OCIO name", Scene(0, "ACES - ACEScg"), {true, "ACES - ACEScg", "sRGB", "", "", "Linear ACEScg"}},
      {"scene name with a control character", Scene(6, "Log\tC"),
       {true, "ARRI LogC3 (EI800)", "sRGB", "", "", "ARRI LogC3 (EI 800)"}},
      {"scene without an input", Scene(-1, "ACEScg"), {}},
  };
  for (const Case& c : cases) {
    const KevoColorTag t = KevoColorTagFor(c.facts);
    EXPECT_EQ(t.valid, c.want.valid) << c.what;
    EXPECT_EQ(t.colorspace, c.want.colorspace) << c.what;
    EXPECT_EQ(t.display, c.want.display) << c.what;
    EXPECT_EQ(t.view, c.want.view) << c.what;
    EXPECT_EQ(t.config, c.want.config) << c.what;
    EXPECT_EQ(t.inputSpace, c.want.inputSpace) << c.what;
    // Checked on each row, because the display field may say "ACES-like" but the colorspace field
    // must not.
    EXPECT_EQ(t.colorspace.find("ACES-like"), std::string::npos) << c.what;
  }
}

}  // namespace
