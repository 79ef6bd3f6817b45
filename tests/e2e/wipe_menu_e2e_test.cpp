// The divider's menu in the real player: a right click on the wipe line opens
// it (injected pointer input); its true-difference item turns the true
// difference on and off, and its gain submenu sets the gain. Track A and
// track B share a grey top half with the frame number as boxes and differ in
// their bottom halves (red and blue), so the true difference is black on top
// and bright below.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Compares two generated clips through the wipe view, working the divider's menu with injected
// pointer input. Clip makes each movie once and returns its path; OpenWipeMenu and ClickItem then
// go by the item rectangles that the status reports, with WaitFrames between pointer steps so that
// drawn frames see them. The test goes through one player in sequence: wipe, true difference, gain
// 4, and back to the wipe, so each part relies on the state the one before it left.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-wipe-menu" / leaf).string();
}

// Returns the path of a 24-frame clip, or an empty string when it could not be made. The test
// asserts on that before it starts a player.
std::string Clip(const std::string& name, const std::string& bottom) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e" / "wipe_menu";
  fs::create_directories(dir);
  const fs::path out = dir / name;
  std::error_code ec;
  // A file that exists and is not empty is used again. A change to the filter below therefore
  // takes effect only once the old clip is deleted.
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  std::string boxes;
  // Five boxes show the frame number in binary, lowest bit on the left: frame 5 makes boxes 0 and
  // 2 white. The highest frame, 23, fits in five bits.
  for (int i = 0; i < 5; ++i) {
    const std::string box = "drawbox=x=" + std::to_string(20 + 56 * i) + ":y=40:w=40:h=40";
    // A black box is always drawn and a white one covers it while its bit is set. For box 2 at
    // frame 5, floor(5 / 4) is 1 and odd, so it is white.
    boxes += "," + box + ":color=black:t=fill," + box + ":color=white:t=fill:enable='eq(mod(floor(n/" +
             std::to_string(1 << i) + "),2),1)'";
  }
  const std::string filter = "color=c=0x808080:s=320x240:r=24[g];color=c=" + bottom +
                             ":s=320x120:r=24[h];[g][h]overlay=0:120:shortest=0,format=rgb24" + boxes;
  // Written under a name with the process id and renamed when finished, so a parallel run does not
  // pick up half a movie.
  const fs::path tmp = dir / (name + ".tmp" + std::to_string(getpid()) + ".mov");
  const std::string cmd = "ffmpeg -nostdin -v error -y -filter_complex \"" + filter + "\" -frames:v 24 -c:v png '" +
                          tmp.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

bool MouseOk(const json& reply) { return reply.is_object() && reply.value("status", "") == "ok"; }

// Waits until the player has drawn n more frames: from frame 100 with n = 2, until 102 or later.
void WaitFrames(e2e::Player& p, int n) {
  const auto frame = [](const json& st) { return st["viewer_notices"].value("frame", int64_t(-1)); };
  const int64_t start = frame(p.Request({{"cmd", "status"}}));
  p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return frame(st) >= start + n; }, 10);
}

// Gives a null value when no item has the label, so callers test is_object() before they use the
// result.
json ItemOf(const json& status, const std::string& label) {
  for (const json& i : status["wipe_menu"]["items"])
    if (i.value("label", "") == label) return i;
  return nullptr;
}

// Right-clicks the wipe line at `y` and waits for the menu with `label`.
json OpenWipeMenu(e2e::Player& p, float x, float y, const std::string& label) {
  // Move, press and release are separated by two frames each, so the interface sees them as
  // distinct events over the line.
  EXPECT_TRUE(MouseOk(p.DebugMouse({{"x", x}, {"y", y}})));
  WaitFrames(p, 2);
  EXPECT_TRUE(MouseOk(p.DebugMouse({{"right", true}})));
  WaitFrames(p, 2);
  EXPECT_TRUE(MouseOk(p.DebugMouse({{"right", false}})));
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return ItemOf(st, label).is_object(); }, 20);
}

// Clicks a menu item: hover first, then press and let go.
bool ClickItem(e2e::Player& p, const json& item) {
  // The item needs its "rect" of two corners, so callers look the item up and check it first.
  const json& r = item["rect"];
  const float x = 0.5f * (r[0].get<float>() + r[2].get<float>()), y = 0.5f * (r[1].get<float>() + r[3].get<float>());
  if (!MouseOk(p.DebugMouse({{"x", x}, {"y", y}}))) return false;
  WaitFrames(p, 2);
  return MouseOk(p.DebugMouse({{"down", true}})) && MouseOk(p.DebugMouse({{"down", false}}));
}

TEST(WipeMenuE2E, TheDividersMenuTurnsTheTrueDifferenceOnAndOffAndSetsItsGain) {
  const std::string a = Clip("menu_v001.mov", "0xC03020");
  const std::string b = Clip("menu_v002.mov", "0x2040C0");
  ASSERT_FALSE(a.empty() || b.empty());
  const std::string root = Root("true_difference");
  fs::remove_all(root);
  const std::unique_ptr<e2e::Player> player = e2e::StartWithTallTimeline(root, a);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "set-track-b"}, {"path", b}})["status"], "ok");
  ASSERT_EQ(p.Request({{"cmd", "set-ab-mode"}, {"value", true}})["value"], true);
  ASSERT_EQ(p.Request({{"cmd", "set-ab-view"}, {"value", "Wipe"}})["value"], "wipe");
  ASSERT_EQ(p.Request({{"cmd", "set-wipe"}, {"position", 0.5}, {"angle", 0}})["position"], 0.5);
  // Waits until track B has been decoded and the picture has a real width; click positions taken
  // from an unfinished layout would miss.
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["wipe"].is_object() && st["wipe"]["swipe"] == 0.5 && st["wipe"]["picture"][2].get<double>() > 100 &&
           st["track_b"]["decoded_width"].get<int>() > 0;
  }, 30);
  ASSERT_TRUE(s["wipe"].is_object()) << s.dump().substr(0, 400);
  EXPECT_EQ(s["wipe_menu"]["open"], false);
  // A copy, because s is replaced many times below while these coordinates stay in use.
  const json pic = s["wipe"]["picture"];
  const float px = pic[0].get<float>(), py = pic[1].get<float>(), pw = pic[2].get<float>(), ph = pic[3].get<float>();
  // The wipe stands at 0.5 with angle 0, so half the width is on the line; 0.3 of the height is
  // simply a point along it.
  const float lx = px + 0.5f * pw, ly = py + 0.3f * ph;

  const std::string item = "True Difference (|A-B| x Gain)";
  s = OpenWipeMenu(p, lx, ly, item);
  json it = ItemOf(s, item);
  ASSERT_TRUE(it.is_object()) << s["wipe_menu"].dump();
  EXPECT_EQ(it["checked"], false);
  EXPECT_EQ(it["enabled"], true);
  EXPECT_TRUE(ItemOf(s, "Difference Gain").is_object());
  ASSERT_TRUE(ClickItem(p, it));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["playback"]["ab_view"] == "true_difference"; },
                     20);
  ASSERT_EQ(s["playback"]["ab_view"], "true_difference") << s["playback"].dump();
  ASSERT_TRUE(MouseOk(p.DebugMouse({{"release", true}})));

  // The picture: black where A and B agree (the grey top), bright where they
  // differ (red against blue below).
  bool seen = false;
  e2e::Rgb top, bottom;
  const auto t0 = std::chrono::steady_clock::now();
  while (!seen && std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < 20) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (p.ReadWindow(w, h, rgb)) {
      top = p.WindowPixel(rgb, w, int(px + 0.25f * pw), int(py + 0.08f * ph));
      // In clip terms the samples are at (80, 19), above the boxes that start at row 40, and at
      // (80, 180), in the coloured half.
      bottom = p.WindowPixel(rgb, w, int(px + 0.25f * pw), int(py + 0.75f * ph));
      // The bottom colours are (192, 48, 32) and (32, 64, 192). Their difference is 160 in red and
      // 160 in blue, so the sum of 320 is well above 200 at gain 1.
      seen = top.r < 16 && top.g < 16 && top.b < 16 && bottom.r + bottom.b > 200;
    }
    // The status can change before the window shows it, so the pixels are polled.
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(seen) << "top " << e2e::Text(top) << " bottom " << e2e::Text(bottom);

  // The gain submenu: x4.
  s = OpenWipeMenu(p, lx, ly, "Difference Gain");
  it = ItemOf(s, item);
  ASSERT_TRUE(it.is_object()) << s["wipe_menu"].dump();
  EXPECT_EQ(it["checked"], true);
  // Clicking the parent item opens its submenu; the gain values are looked up only after that.
  ASSERT_TRUE(ClickItem(p, ItemOf(s, "Difference Gain")));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return ItemOf(st, "x4").is_object(); }, 20);
  const json x4 = ItemOf(s, "x4");
  ASSERT_TRUE(x4.is_object()) << s["wipe_menu"].dump();
  EXPECT_EQ(x4["checked"], false);
  // The gain starts at 1, so picking x4 is a real change.
  EXPECT_EQ(ItemOf(s, "x1")["checked"], true);
  ASSERT_TRUE(ClickItem(p, x4));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["playback"]["ab_difference_gain"] == 4; }, 20);
  EXPECT_EQ(s["playback"]["ab_difference_gain"], 4) << s["playback"].dump();
  ASSERT_TRUE(MouseOk(p.DebugMouse({{"release", true}})));

  // Picked again: back to the plain wipe.
  s = OpenWipeMenu(p, lx, ly, item);
  ASSERT_TRUE(ItemOf(s, item).is_object()) << s["wipe_menu"].dump();
  ASSERT_TRUE(ClickItem(p, ItemOf(s, item)));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["playback"]["ab_view"] == "wipe"; }, 20);
  EXPECT_EQ(s["playback"]["ab_view"], "wipe") << s["playback"].dump();
  // Going back to the wipe keeps the chosen gain.
  EXPECT_EQ(s["playback"]["ab_difference_gain"], 4);
  ASSERT_TRUE(MouseOk(p.DebugMouse({{"release", true}})));
}

}  // namespace
