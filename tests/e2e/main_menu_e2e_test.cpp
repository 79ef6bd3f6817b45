// The main menu bar in the real player, with a stand-in `zenity` on PATH:
// File > "Open File or Sequence..." clicked with the pointer runs the helper
// with its arguments, and the clip it answers is loaded and shown; a helper
// that stops with an error is explained in the "File dialog" popup; and the
// Window menu switches the interface level. Color > "Load .cube LUT..." asks
// the helper for a view LUT and the picture changes; a LUT with a value that
// is not a number is refused with a notice; Color > Scopes opens the scopes;
// Help > "About..." opens the About popup.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "menu_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-menus" / leaf).string();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const auto Centre = &e2e::RectCentre;

using e2e::ClickMenuItem;
using e2e::FakeZenity;

TEST(MainMenuE2E, FileOpenRunsTheHelperAndLoadsItsAnswer) {
  const std::string root = Root("file-open");
  const std::string bin = root + "-bin";
  fs::remove_all(bin);
  FakeZenity(bin);
  const std::string clip = e2e::FrameCodedClip("menu_open_336x240.mp4", 336, 240, "24", 24);
  std::ofstream(bin + "/answer.txt") << clip << "\n";

  e2e::Player p(root, root, {"PATH=" + bin + ":/usr/bin:/bin"}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["main_menu"].value("drawn", false); }, 20);
  ASSERT_TRUE(s["main_menu"].value("drawn", false)) << s.dump();
  EXPECT_EQ(s["native_dialog"].value("helper", ""), "zenity");
  EXPECT_TRUE(s["playlist"].empty()) << s["playlist"].dump();

  ASSERT_TRUE(ClickMenuItem(p, "File", "Open File or Sequence..."));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["native_dialog"].value("ended", 0) == 1 && st["playlist"].is_array() && st["playlist"].size() == 1 &&
           st["playback"].value("currentPlaylistIdx", -1) == 0;
  }, 30);
  ASSERT_EQ(s["native_dialog"].value("ended", 0), 1) << s["native_dialog"].dump() << p.Log();
  ASSERT_EQ(s["playlist"].size(), 1u) << s["playlist"].dump();
  EXPECT_EQ(s["playlist"][0].value("path", ""), clip);
  EXPECT_EQ(s["native_dialog"].value("title", ""), "Open File or Sequence");
  EXPECT_FALSE(s["native_dialog"].value("open", true));

  const std::string args = ReadAll(bin + "/args.txt");
  EXPECT_NE(args.find("--file-selection\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--title=Open File or Sequence\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--multiple\n"), std::string::npos) << args;

  // The picture of the answered clip reaches the screen: one of its 24
  // coded frames (it may already be playing).
  int frame = -1;
  const auto t0 = std::chrono::steady_clock::now();
  while (frame < 0 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(30)) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    const json st = p.Request({{"cmd", "status"}});
    const json pic = st["viewport"]["picture_rect"];
    if (!pic.is_array() || pic.size() != 4) continue;
    const int mid = int(pic[1].get<double>() + pic[3].get<double>() / 2);  // x, y, width, height
    if (p.ReadWindow(w, h, rgb)) frame = e2e::FrameCodeOnRow(rgb, w, h, mid);
  }
  EXPECT_GE(frame, 0) << "the clip's picture did not show";
  EXPECT_LT(frame, 24);

  // The top bar names the clip on screen; its Sessions menu shows the
  // no-session, signed-out state with its entries disabled.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["top_bar"].value("shown", false); }, 10);
  ASSERT_TRUE(s["top_bar"].value("shown", false)) << s["top_bar"].dump();
  EXPECT_EQ(s["top_bar"].value("place", ""), "Local Player > menu_open_336x240.mp4");
  {
    const auto [bx, by] = Centre(s["top_bar"]["sessions_button"]);
    ASSERT_TRUE(p.ClickWindow(bx, by, 1));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["top_bar"].value("menu_open", false); }, 10);
    ASSERT_TRUE(s["top_bar"].value("menu_open", false)) << s["top_bar"].dump();
    std::vector<std::string> labels;
    for (const json& e : s["top_bar"]["entries"]) {
      labels.push_back(e.value("label", ""));
      EXPECT_FALSE(e.value("enabled", true)) << e.dump();
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"[+] Create New Session...", "[\xE2\x86\x92] Join Session...",
                                                "Stream to Remote Guests", "[*] Sign in via SSO..."}));
    // A click beside the menu closes it.
    const json bar = s["top_bar"]["rect"];
    ASSERT_TRUE(p.ClickWindow(int(bar[0].get<double>()) + 4, int(bar[1].get<double>()) + 4, 1));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return !st["top_bar"].value("menu_open", true); }, 10);
    EXPECT_FALSE(s["top_bar"].value("menu_open", true));
  }

  // A helper that stops with an error: nothing is added, the popup says why.
  std::ofstream(bin + "/fail.txt") << "1";
  ASSERT_TRUE(ClickMenuItem(p, "File", "Open Folder..."));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["native_dialog"].value("ended", 0) == 2 && !st["native_dialog"].value("problem", "").empty();
  }, 30);
  EXPECT_NE(s["native_dialog"].value("problem", "").find("\"Open Folder\" could not open"), std::string::npos)
      << s["native_dialog"].dump();
  EXPECT_NE(s["native_dialog"].value("problem", "").find("(code 5)"), std::string::npos) << s["native_dialog"].dump();
  EXPECT_EQ(s["playlist"].size(), 1u);
  EXPECT_NE(ReadAll(bin + "/args.txt").find("--directory\n"), std::string::npos);

  // Window > Essential switches the interface level.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["native_dialog"]["problem_ok"].is_array(); }, 10);
  ASSERT_TRUE(s["native_dialog"]["problem_ok"].is_array()) << s["native_dialog"].dump();
  const auto [okx, oky] = Centre(s["native_dialog"]["problem_ok"]);
  ASSERT_TRUE(p.ClickWindow(okx, oky, 1));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["native_dialog"].value("problem", "x").empty();
  }, 10);
  ASSERT_TRUE(s["native_dialog"].value("problem", "x").empty()) << s["native_dialog"].dump();
  // Window > Review Session closes the top bar.
  ASSERT_TRUE(ClickMenuItem(p, "Window", "Review Session"));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return !st["top_bar"].value("shown", true); }, 10);
  EXPECT_FALSE(s["top_bar"].value("shown", true));
  ASSERT_TRUE(ClickMenuItem(p, "Window", "Essential"));
  EXPECT_TRUE(p.RequestUntil({{"cmd", "status"}}, [&p](const json&) {
    return p.Log().find("[UI] interface level: essential") != std::string::npos;
  }, 10).is_object());
  EXPECT_NE(p.Log().find("[UI] interface level: essential"), std::string::npos) << p.Log();
}

// The pixel at the centre of the picture rectangle (x, y, width, height).
bool PictureCentre(e2e::Player& p, e2e::Rgb& out) {
  const json st = p.Request({{"cmd", "status"}});
  const json pic = st["viewport"]["picture_rect"];
  if (!pic.is_array() || pic.size() != 4 || pic[2].get<double>() <= 0) return false;
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadWindow(w, h, rgb)) return false;
  out = p.WindowPixel(rgb, w, int(pic[0].get<double>() + pic[2].get<double>() / 2),
                      int(pic[1].get<double>() + pic[3].get<double>() / 2));
  return true;
}

// Waits (bounded) until the picture's centre is near `want`; the last colour read lands in `seen`.
bool WaitForCentre(e2e::Player& p, const e2e::Rgb& want, e2e::Rgb& seen) {
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20))
    if (PictureCentre(p, seen) && e2e::Near(seen, want, 6)) return true;
  return false;
}

void WriteCube(const std::string& path, const std::string& value) {
  std::ofstream out(path);
  out << "LUT_3D_SIZE 2\n";
  for (int i = 0; i < 8; ++i) out << (i == 5 ? value : "0 0.8 0") << "\n";
}

TEST(MainMenuE2E, ColorMenuLoadsAViewLutAndHelpOpensAbout) {
  const std::string root = Root("color-lut");
  const std::string bin = root + "-bin";
  fs::remove_all(bin);
  FakeZenity(bin);
  fs::create_directories(root + "-media");
  const std::string still = root + "-media/grey.png";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x606060:s=320x240 -frames:v 1 '" + still +
                         "'").c_str()),
            0);
  // Every input lands on one green: the picture shows the LUT was applied.
  const std::string good = root + "-media/all_green.cube";
  WriteCube(good, "0 0.8 0");
  const std::string bad = root + "-media/not_a_number.cube";
  WriteCube(bad, "0 nan 0");

  e2e::Player p(root, root, {"PATH=" + bin + ":/usr/bin:/bin"}, {still}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  e2e::Rgb seen;
  ASSERT_TRUE(WaitForCentre(p, e2e::Rgb{0x60, 0x60, 0x60}, seen)) << e2e::Text(seen);

  std::ofstream(bin + "/answer.txt") << good << "\n";
  ASSERT_TRUE(ClickMenuItem(p, "Color", "Load .cube LUT..."));
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["native_dialog"].value("ended", 0) == 1;
  }, 30);
  ASSERT_EQ(s["native_dialog"].value("ended", 0), 1) << s["native_dialog"].dump();
  EXPECT_EQ(s["native_dialog"].value("title", ""), "Load LUT");
  // The LUT comes last, after the display space: its 0.8 is the code 204.
  const e2e::Rgb green{0, 204, 0};
  EXPECT_TRUE(WaitForCentre(p, green, seen)) << e2e::Text(seen) << p.Log();

  // The menu's switch turns the LUT off and the grey comes back.
  ASSERT_TRUE(ClickMenuItem(p, "Color", "Display Transform (View LUT)"));
  EXPECT_TRUE(WaitForCentre(p, e2e::Rgb{0x60, 0x60, 0x60}, seen)) << e2e::Text(seen);
  ASSERT_TRUE(ClickMenuItem(p, "Color", "Display Transform (View LUT)"));
  EXPECT_TRUE(WaitForCentre(p, green, seen)) << e2e::Text(seen);

  std::ofstream(bin + "/answer.txt") << bad << "\n";
  ASSERT_TRUE(ClickMenuItem(p, "Color", "Load .cube LUT..."));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    if (st["native_dialog"].value("ended", 0) != 2) return false;
    for (const json& c : st["viewer_notices"]["cards"])
      if (c.value("text", "").find("not_a_number.cube was not loaded") != std::string::npos) return true;
    return false;
  }, 30);
  bool told = false;
  for (const json& c : s["viewer_notices"]["cards"]) {
    const std::string text = c.value("text", "");
    if (text.find("not_a_number.cube was not loaded") == std::string::npos) continue;
    told = true;
    EXPECT_NE(text.find("line 7"), std::string::npos) << text;
    EXPECT_NE(text.find("The previous LUT stays."), std::string::npos) << text;
  }
  EXPECT_TRUE(told) << s["viewer_notices"].dump();
  // The refused file changed nothing on screen.
  EXPECT_TRUE(WaitForCentre(p, green, seen)) << e2e::Text(seen);

  // Color > Scopes opens the scopes window, which then measures the picture.
  ASSERT_TRUE(ClickMenuItem(p, "Color", "Scopes"));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["scopes"].value("open", false) && st["scopes"].value("visible", false);
  }, 10);
  EXPECT_TRUE(s["scopes"].value("open", false) && s["scopes"].value("visible", false)) << s["scopes"].dump();

  ASSERT_TRUE(ClickMenuItem(p, "Help", "About..."));
  json w = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) {
    for (const json& pop : r["popups"])
      if (pop.value("name", "").find("About Vestrel Review") != std::string::npos && pop.value("drawn", false)) return true;
    return false;
  }, 10);
  bool about = false;
  for (const json& pop : w["popups"]) about = about || pop.value("name", "").find("About Vestrel Review") != std::string::npos;
  EXPECT_TRUE(about) << w["popups"].dump();
}


// Help > User Guide opens the guide installed beside the player (an absolute
// path to its page), not a web address; a stand-in xdg-open writes what it
// was given.
TEST(MainMenuE2E, UserGuideOpensTheInstalledGuide) {
  const std::string root = Root("user-guide");
  const std::string bin = root + "-bin";
  fs::remove_all(bin);
  fs::create_directories(bin);
  const std::string opener = bin + "/xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/opened.part\"\n"
                        << "mv \"$(dirname \"$0\")/opened.part\" \"$(dirname \"$0\")/opened.txt\"\n";
  ::chmod(opener.c_str(), 0755);

  e2e::Player p(root, root, {"PATH=" + bin + ":/usr/bin:/bin"}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_TRUE(ClickMenuItem(p, "Help", "User Guide"));
  const auto t0 = std::chrono::steady_clock::now();
  while (!fs::exists(bin + "/opened.txt") && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20))
    p.Request({{"cmd", "status"}});
  ASSERT_TRUE(fs::exists(bin + "/opened.txt")) << p.Log();
  std::string opened = ReadAll(bin + "/opened.txt");
  while (!opened.empty() && opened.back() == '\n') opened.pop_back();
  EXPECT_EQ(opened.find("http"), std::string::npos) << opened;
  const fs::path page(opened);
  EXPECT_TRUE(page.is_absolute()) << opened;
  EXPECT_EQ(page.filename(), "user_guide.html") << opened;
  EXPECT_NE(ReadAll(opened).find("<title>Vestrel Review: User Guide</title>"), std::string::npos) << opened;
  EXPECT_EQ(p.Log().find("[OpenURLInBrowser] Refused"), std::string::npos) << p.Log();
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
}


// The status names each title's place also while its menu is open: a client
// that reads it then (a menu closing from the last choice) must still click
// on the title, not on the menu's own window.
TEST(MainMenuE2E, AnOpenMenusTitlesKeepTheirPlaces) {
  const std::string root = Root("open-titles");
  e2e::Player p(root, root, {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"].value("open", "x").empty() &&
           st["main_menu"]["titles"].contains("Color");
  }, 20);
  ASSERT_TRUE(s["main_menu"]["titles"].contains("Color")) << s["main_menu"].dump();
  const json closed = s["main_menu"]["titles"];
  const json bar = s["main_menu"]["bar"];
  for (const std::string title : {"Color", "Help"}) {
    SCOPED_TRACE(title);
    const auto [x, y] = Centre(closed[title]);
    ASSERT_TRUE(p.MovePointer(x, y));
    ASSERT_TRUE(p.ClickWindow(x, y, 1));
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return st["main_menu"].value("open", "") == title; },
                       20);
    ASSERT_EQ(s["main_menu"].value("open", ""), title) << s["main_menu"].dump();
    // The bar's titles (an open menu adds the titles of its submenus).
    for (const auto& [name, rect] : closed.items()) EXPECT_EQ(s["main_menu"]["titles"][name], rect) << name;
    // Inside the bar, as a title is.
    EXPECT_LE(s["main_menu"]["titles"][title][3].get<double>(), bar[3].get<double>());
    // A second click on the title closes its menu.
    ASSERT_TRUE(p.ClickWindow(x, y, 1));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["main_menu"].value("open", "x").empty(); },
                       20);
    ASSERT_TRUE(s["main_menu"].value("open", "x").empty()) << s["main_menu"].dump();
  }
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
}

// File > Open follows the rule of files opened from the desktop: with "Start
// playback when a file is opened" on, the opened clip plays once shown; off,
// it opens paused on its first frame.
TEST(MainMenuE2E, FileOpenPlaysByTheSameRuleAsALaunch) {
  const std::string clip = e2e::FrameCodedClip("menu_open_play_336x240.mp4", 336, 240, "24", 48);
  for (const bool plays : {true, false}) {
    SCOPED_TRACE(plays ? "on" : "off");
    const std::string root = Root(plays ? "open-plays" : "open-paused");
    const std::string bin = root + "-bin";
    fs::remove_all(root);
    fs::remove_all(bin);
    FakeZenity(bin);
    std::ofstream(bin + "/answer.txt") << clip << "\n";
    const std::string home = root + "/home";
    const fs::path profile = fs::path(home) / "config" / "vestrel-review";
    fs::create_directories(profile);
    std::ofstream(profile / "session_config.json")
        << json{{"ui_level", "complete"}, {"start_playback_on_open", plays}}.dump() << "\n";

    e2e::Player p(root + "/run", home, {"PATH=" + bin + ":/usr/bin:/bin"}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    ASSERT_TRUE(ClickMenuItem(p, "File", "Open File or Sequence..."));
    json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return st["playlist"].is_array() && st["playlist"].size() == 1 && st["playback"].value("currentPlaylistIdx", -1) == 0;
    }, 30);
    ASSERT_EQ(s["playback"].value("currentPlaylistIdx", -1), 0) << s["playlist"].dump();
    if (plays) {
      s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
        return st["playback"].value("state", "") == "playing" || st["playback"].value("currentFrame", 0) > 0;
      }, 30);
      EXPECT_TRUE(s["playback"].value("state", "") == "playing" || s["playback"].value("currentFrame", 0) > 0)
          << s["playback"].dump();
    } else {
      // The clip's first picture is up, and after more drawn frames it is still there.
      ASSERT_TRUE(e2e::ShowsFrameCode(p, 0, 30)) << p.Log();
      const long frames = s["redraw"].value("frames", 0L);
      s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return st["redraw"].value("frames", 0L) > frames + 10; },
                         10);
      EXPECT_EQ(s["playback"].value("state", ""), "paused") << s["playback"].dump();
      EXPECT_EQ(s["playback"].value("currentFrame", -1), 0) << s["playback"].dump();
    }
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  }
}

}  // namespace
