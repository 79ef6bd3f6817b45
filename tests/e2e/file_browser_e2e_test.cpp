// The in-window file browser, the dialog of a machine without a dialog
// helper: a double-click on a folder enters it and on a file opens it, the
// numbered frames of an image sequence are one entry, and the folder it was
// left in is where it opens at the next start.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would reach into its headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-file-browser" / leaf).string();
}

// A folder with a frame-coded movie and its twelve frames as a numbered PNG
// sequence 1001 to 1012 (frame 1001 shows code 0).
std::string MediaFolder() {
  const std::string clip = e2e::FrameCodedClip("browser_336x192_12f.mp4", 336, 192, "24", 12);
  if (clip.empty()) return {};
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e" / "browser" / "media";
  const e2e::FixtureLock lock(dir.string());
  if (!fs::exists(dir / "plate.1012.png")) {
    fs::copy_file(clip, dir / "clip.mp4", fs::copy_options::overwrite_existing);
    const std::string cmd = "ffmpeg -v error -y -i '" + clip + "' -start_number 1001 '" + (dir / "plate.%04d.png").string() + "'";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(dir / "plate.1012.png")) return {};
  }
  return dir.string();
}

// A profile whose browser was last left in `folder`.
void PrepareHome(const std::string& home, const std::string& folder) {
  fs::remove_all(home);
  const fs::path profile = fs::path(home) / "config" / "vestrel-review";
  fs::create_directories(profile);
  std::ofstream(profile / "session_config.json") << R"({"ui_level": "complete", "start_playback_on_open": false})" << "\n";
  std::ofstream(profile / "file_browser_folder.txt") << folder << "\n";
}

const json& Dialog(const json& s) {
  static const json none = {{"open", false}, {"entries", json::array()}, {"folder", ""}};
  return s.is_object() && s.contains("native_dialog") ? s["native_dialog"] : none;
}

std::pair<int, int> Centre(const json& r) {
  return {int((r[0].get<double>() + r[2].get<double>()) / 2), int((r[1].get<double>() + r[3].get<double>()) / 2)};
}

// File > Open File or Sequence..., then the browser's status once it lists
// its entries with their rectangles (a popup places itself over its first
// frames: two equal reports).
json OpenBrowser(e2e::Player& p) {
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains("File");
  }, 20);
  if (!s["main_menu"]["titles"].contains("File")) return nullptr;
  const auto [tx, ty] = Centre(s["main_menu"]["titles"]["File"]);
  if (!p.ClickWindow(tx, ty, 1)) return nullptr;
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("open", "") == "File" && st["main_menu"]["items"].contains("Open File or Sequence...");
  }, 10);
  if (!s["main_menu"]["items"].contains("Open File or Sequence...")) return nullptr;
  const auto [ix, iy] = Centre(s["main_menu"]["items"]["Open File or Sequence..."]);
  if (!p.ClickWindow(ix, iy, 1)) return nullptr;
  json last;
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    const json& d = Dialog(st);
    if (!d.value("open", false) || d.value("title", "") != "Open File or Sequence") return false;
    const bool same = d["entries"] == last && !last.empty();
    last = d["entries"];
    return same;
  }, 30);
}

const json* Entry(const json& s, const std::string& name) {
  for (const json& e : Dialog(s)["entries"])
    if (e.value("name", "") == name) return &e;
  return nullptr;
}

// A double-click of the left button on the middle of `rect`, fed through
// "debug-mouse" one button change a frame.
bool DoubleClick(e2e::Player& p, const json& rect) {
  if (!rect.is_array() || rect.size() != 4) return false;
  const float x = (rect[0].get<float>() + rect[2].get<float>()) / 2, y = (rect[1].get<float>() + rect[3].get<float>()) / 2;
  for (const json& m : {json{{"x", x}, {"y", y}}, json{{"down", true}}, json{{"down", false}}, json{{"down", true}},
                        json{{"down", false}}, json{{"release", true}}})
    if (p.DebugMouse(m).value("status", "") != "ok") return false;
  return true;
}

// A double-click as a hand gives it, through the X server: two presses and
// releases 40 ms apart, whatever frames the player draws meanwhile.
bool RealDoubleClick(e2e::Player& p, const json& rect) {
  if (!rect.is_array() || rect.size() != 4) return false;
  const auto [x, y] = Centre(rect);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const unsigned long w = e2e::WindowOf(d, p.pid());
  if (!w) {
    XCloseDisplay(d);
    return false;
  }
  XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int i = 0; i < 4; ++i) {
    const int type = i % 2 == 0 ? ButtonPress : ButtonRelease;
    XEvent ev{};
    ev.xbutton.type = type;
    ev.xbutton.window = w;
    ev.xbutton.root = DefaultRootWindow(d);
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.same_screen = True;
    ev.xbutton.button = Button1;
    ev.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  XCloseDisplay(d);
  return true;
}

TEST(FileBrowserE2E, DoubleClickOpensASequenceEntryAndTheFolderIsKept) {
  const std::string media = MediaFolder();
  ASSERT_FALSE(media.empty());
  const std::string parent = fs::path(media).parent_path().string();
  const std::string home = Root("home");
  PrepareHome(home, parent);
  {
    e2e::Player p(Root("first"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json s = OpenBrowser(p);
    ASSERT_TRUE(Dialog(s).value("open", false)) << Dialog(s).dump();
    EXPECT_EQ(p.Request({{"cmd", "status"}})["native_dialog"].value("helper", "x"), "") << "a helper was found";
    // It opens where the profile says it was left; a double-click on a
    // folder enters it.
    ASSERT_EQ(Dialog(s).value("folder", ""), parent);
    const json* folder = Entry(s, "media");
    ASSERT_TRUE(folder && (*folder)["rect"].is_array()) << Dialog(s).dump();
    EXPECT_TRUE(folder->value("folder", false));
    ASSERT_TRUE(RealDoubleClick(p, (*folder)["rect"]));
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
      const json* seq = Entry(st, "plate.1001.png");
      return Dialog(st).value("folder", "") == media && seq && (*seq)["rect"].is_array();
    }, 20);
    ASSERT_EQ(Dialog(s).value("folder", ""), media) << Dialog(s).dump();
    // Two entries: the movie, and the twelve frames as one sequence.
    ASSERT_EQ(Dialog(s)["entries"].size(), 2u) << Dialog(s)["entries"].dump();
    const json* seq = Entry(s, "plate.1001.png");
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->value("frames", 0), 12);
    EXPECT_EQ(seq->value("label", ""), "plate.[1001-1012].png  (12 frames)");
    ASSERT_TRUE(Entry(s, "clip.mp4"));

    ASSERT_TRUE(DoubleClick(p, (*seq)["rect"]));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return !Dialog(st).value("open", true) && st["playlist"].size() == 1;
    }, 20);
    EXPECT_FALSE(Dialog(s).value("open", true)) << "the double-click did not open the entry";
    ASSERT_EQ(s["playlist"].size(), 1u) << s["playlist"].dump();
    EXPECT_EQ(s["playlist"][0].value("path", ""), media + "/plate.1001.png");
    EXPECT_TRUE(e2e::ShowsFrameCode(p, 0, 20));  // frame 1001 of the sequence
    ASSERT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0);
  }
  {
    // The next start opens where the browser was left; a double-click on the
    // movie opens it.
    e2e::Player p(Root("second"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json s = OpenBrowser(p);
    ASSERT_TRUE(Dialog(s).value("open", false));
    EXPECT_EQ(Dialog(s).value("folder", ""), media);
    const json* clip = Entry(s, "clip.mp4");
    ASSERT_TRUE(clip && (*clip)["rect"].is_array()) << Dialog(s).dump();
    ASSERT_TRUE(RealDoubleClick(p, (*clip)["rect"]));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return !Dialog(st).value("open", true) && st["playlist"].size() == 1;
    }, 20);
    ASSERT_EQ(s["playlist"].size(), 1u) << s["playlist"].dump();
    EXPECT_EQ(s["playlist"][0].value("path", ""), media + "/clip.mp4");
  }
}

}  // namespace
