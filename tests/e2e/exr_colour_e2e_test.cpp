// A half-float EXR is shown in the input space its own header gives: scene-
// linear without a colour tag (OpenImageIO reports "Linear" for any EXR) and
// with a "colorspace" of "Linear", sRGB when the header says so. The window
// is read back at the middle of the picture.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <X11/X.h>
#include <X11/keysym.h>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A dark CG grey: 15/255 when mistaken for sRGB, about 65/255 when linear.
const float kGrey = 0.053f;

fs::path Work() { return fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "exr_colour"; }

std::string Grey(const std::string& name, const std::string& tag) {
  const fs::path out = Work() / name;
  const e2e::FixtureLock lock(Work().string());
  if (fs::exists(out)) return out.string();
  fs::create_directories(Work());
  const fs::path tmp = Work() / ("tmp." + name);
  std::string cmd = "oiiotool --create 160x120 3 --fill:color=" + std::to_string(kGrey) + "," + std::to_string(kGrey) +
                    "," + std::to_string(kGrey) + " 160x120+0+0 -d half";
  if (!tag.empty()) cmd += " --attrib colorspace '" + tag + "'";
  cmd += " -o '" + tmp.string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out);
  return out.string();
}

int SrgbCode(float linear) {
  const float v = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// The middle of the picture rectangle the viewport reports.
bool Middle(e2e::Player& p, e2e::Rgb& out) {
  const json st = p.Request({{"cmd", "status"}});
  const json rect = st.is_object() && st.contains("viewport") ? st["viewport"].value("picture_rect", json()) : json();
  if (!rect.is_array() || rect.size() != 4 || rect[2].get<double>() < 20) return false;
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadWindow(w, h, rgb)) return false;
  out = p.WindowPixel(rgb, w, int(rect[0].get<double>() + rect[2].get<double>() / 2),
                      int(rect[1].get<double>() + rect[3].get<double>() / 2));
  return true;
}

// Waits until track A's grade holds `space` and the picture reads `code`.
::testing::AssertionResult Shows(e2e::Player& p, int space, int code, double seconds = 20) {
  const auto t0 = Clock::now();
  std::string seen;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    const json st = p.Request({{"cmd", "status"}});
    const json color = st.is_object() ? st.value("color", json()) : json();
    e2e::Rgb px{};
    if (color.is_object() && Middle(p, px)) {
      seen = "input_space " + color.value("input_space", json()).dump() + ", grade " +
             color.value("grade", json()).value("input_space", json()).dump() + ", screen " + e2e::Text(px);
      if (color.value("input_space", -9) == space && color["grade"].value("input_space", -9) == space &&
          e2e::Near(px, {code, code, code}, 3))
        return ::testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return ::testing::AssertionFailure() << "want input_space " << space << " and " << code << "/255; saw " << seen;
}

TEST(ExrColourE2E, InputSpaceFollowsTheFilesOwnColourFacts) {
  struct Case {
    const char* file;
    const char* tag;
    int space;  // the built-in input index
    int code;   // the grey on an sRGB display
  };
  const Case cases[] = {
      {"untagged.exr", "", 5, SrgbCode(kGrey)},
      {"linear.exr", "Linear", 5, SrgbCode(kGrey)},
      {"srgb.exr", "sRGB", 1, int(std::lround(kGrey * 255.0f))},
  };
  // The two readings must differ, or the picture proves nothing.
  ASSERT_GT(cases[0].code - cases[2].code, 30);
  std::vector<std::string> files;
  for (const Case& c : cases) {
    files.push_back(Grey(c.file, c.tag));
    ASSERT_FALSE(files.back().empty()) << "oiiotool could not write " << c.file;
  }
  e2e::Player p((Work() / "run").string(), files);
  ASSERT_TRUE(p.Connect(30)) << p.Output();

  for (int i = 2; i >= 0; --i) {
    SCOPED_TRACE(cases[i].file);
    ASSERT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", i}}).value("status", ""), "ok");
    EXPECT_TRUE(Shows(p, cases[i].space, cases[i].code));
    EXPECT_EQ(p.Request({{"cmd", "status"}})["color"].value("input_space_detected", -9), cases[i].space);
  }

  // A space the user chose holds; "Auto" gives the row back to its file,
  // read from the clip now on screen and not from the one shown before.
  ASSERT_EQ(p.Request({{"cmd", "set-colorspace"}, {"value", "sRGB"}}).value("status", ""), "ok");
  EXPECT_TRUE(Shows(p, 1, cases[2].code));
  ASSERT_EQ(p.Request({{"cmd", "set-colorspace"}, {"value", "Auto"}}).value("status", ""), "ok");
  EXPECT_TRUE(Shows(p, 5, cases[0].code));
  EXPECT_EQ(p.Request({{"cmd", "status"}})["color"].value("input_space_manual", true), false);

  // "Reset All Grading" (Shift+Home) resets the grade, not the file's space.
  ASSERT_EQ(p.Request({{"cmd", "set-exposure"}, {"value", 1}}).value("status", ""), "ok");
  EXPECT_TRUE(Shows(p, 5, SrgbCode(2 * kGrey)));
  ASSERT_TRUE(p.PressKey(XK_Home, ShiftMask));
  EXPECT_TRUE(Shows(p, 5, cases[0].code));

  // A row's chosen space comes back with the row, after a row the file's
  // own tag decided.
  ASSERT_EQ(p.Request({{"cmd", "set-colorspace"}, {"value", "sRGB"}}).value("status", ""), "ok");
  EXPECT_TRUE(Shows(p, 1, cases[2].code));
  ASSERT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", 1}}).value("status", ""), "ok");
  EXPECT_TRUE(Shows(p, 5, cases[1].code));
  ASSERT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", 0}}).value("status", ""), "ok");
  EXPECT_TRUE(Shows(p, 1, cases[2].code));
  EXPECT_EQ(p.Request({{"cmd", "status"}})["color"].value("input_space_manual", false), true);

  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(20), 0);
}

}  // namespace
