/*
 * Checks how the interface scale is read from saved text, chosen on a first launch and derived
 * from what desktop tools report. The functions under test take plain values or text, so no
 * display is needed. A result of 0 from the parsers and from the GNOME check means "no usable
 * value", whereas the first launch decision ends in a real scale for every case here.
 */
#include "ui/shell/ui_scale.h"

#include <gtest/gtest.h>

namespace {

TEST(UiScale, SavedScaleFromTheConfigurationText) {
  struct Case {
    std::string text;
    float want;
  };
  // The accepted range is 0.5 to 4 with both ends included. The opening quote is part of the key,
  // which is why old_dpi_scale does not match.
  const Case cases[] = {
      {R"({"dpi_scale": 1.25})", 1.25f},
      {R"({"dpi_scale":2})", 2.0f},
      {R"({"dpi_scale": 0.5})", 0.5f},
      {R"({"dpi_scale": 4})", 4.0f},
      {R"({"dpi_scale": 4.5})", 0.0f},
      {R"({"dpi_scale": 0.4})", 0.0f},
      {R"({"dpi_scale": "big"})", 0.0f},
      {R"({"dpi_scale"})", 0.0f},
      {R"({"ui": {"dpi_scale": 1.5}, "dpi_scale": 2})", 1.5f},  // the first occurrence, wherever it is
      {R"({"old_dpi_scale": 2})", 0.0f},
      {"", 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(SavedUiScaleFromText(c.text), c.want) << c.text;
}

TEST(UiScale, FirstLaunchDecision) {
  struct Case {
    const char* what;
    FirstLaunchScaleInputs in;
    float want;
  };
  auto in = [](float e, int w, float g, float c, float t, float d) {
    FirstLaunchScaleInputs i;
    i.gdk_scale = e;
    i.monitor_w = w;
    // The height is derived as 16:9, so 3840 gives 2160.
    i.monitor_h = w * 9 / 16;
    i.gnome_scale = g;
    i.content_scale = c;
    i.text_scaling = t;
    i.xft_dpi = d;
    return i;
  };
  // The rows show the precedence: GDK_SCALE above 1 first, then GNOME's scale times the text
  // factor (2 x 1.25 = 2.5), content scale, text factor alone, and Xft.dpi over 96 (144 gives
  // 1.5). A neutral value such as 1 or 96 dpi decides nothing, so the monitor's width does: 1920
  // gives 1, 2560 gives 1.5 and 3840 gives 2.
  const Case cases[] = {
      {"GDK_SCALE wins", in(2, 1920, 1, 1, 1.5f, 192), 2.0f},
      {"GDK_SCALE 1 is ignored", in(1, 1920, 0, 1, 0, 0), 1.0f},
      {"GNOME and text factor", in(0, 3840, 2, 1, 1.25f, 0), 2.5f},
      {"text factor of 7 counts as 1", in(0, 3840, 2, 1, 7, 0), 2.0f},
      {"text factor without GNOME, content scale", in(0, 1920, 0, 1.5f, 1, 0), 1.5f},
      {"text factor alone", in(0, 1920, 0, 1, 1.25f, 0), 1.25f},
      {"GNOME alone", in(0, 1920, 0.75f, 1, 0, 0), 1.0f},
      {"Xft.dpi 144", in(0, 1920, 0, 1, 0, 144), 1.5f},
      {"Xft.dpi 96 on 2560 wide", in(0, 2560, 0, 1, 0, 96), 1.5f},
      {"Xft.dpi 96 on 1920 wide", in(0, 1920, 0, 1, 0, 96), 1.0f},
      {"4K fallback", in(0, 3840, 0, 1, 1, 0), 2.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(DecideFirstLaunchUiScale(c.in), c.want) << c.what;
}

TEST(UiScale, GnomeScaleAgainstWhatXShows) {
  linux_display::MutterPrimary m;
  m.scale = 2;
  m.width = 3840;
  m.height = 2160;
  std::string log;
  EXPECT_FLOAT_EQ(GnomeScaleFrom(m, 3840, 2160, &log), 2.0f);
  EXPECT_EQ(log, "[Display] GNOME's scale 2.000000, mode 3840x2160, X shows 3840x2160: interface scale 2.000000");
  // X shows another aspect ratio: not GNOME's scale.
  EXPECT_FLOAT_EQ(GnomeScaleFrom(m, 1920, 1200, nullptr), 0.0f);
  // A quarter turn swaps the mode.
  m.transform = 1;
  // With the turn, the 3840x2160 mode is compared as 2160x3840. A null log is accepted.
  EXPECT_FLOAT_EQ(GnomeScaleFrom(m, 2160, 3840, nullptr), 2.0f);
}

TEST(UiScale, DesktopToolOutputs) {
  EXPECT_FLOAT_EQ(XftDpiFromXrdb("Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n"), 144.0f);
  EXPECT_FLOAT_EQ(XftDpiFromXrdb("Xcursor.size:\t24\n"), 0.0f);
  EXPECT_FLOAT_EQ(LeadingNumber("1.25\n"), 1.25f);
  EXPECT_FLOAT_EQ(LeadingNumber("No such key\n"), 0.0f);
  EXPECT_EQ(UiScaleStepsText(), "100, 125, 150 or 200");
}

}  // namespace
