// The A/B labels of the real player: with compare on, a box per track over
// the picture with the track's letter in its colour and the clip's name,
// reported in the viewport block and seen in the window; "set-ab-label-mode"
// hides them, shows them always, or lets them fade after an interaction.
// With nothing on B, B's side invites a plate, and a click on the invitation
// loads the file the chooser gives onto track B.
#include <gtest/gtest.h>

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

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-ab-labels" / leaf).string();
}

std::string FlatStill(const std::string& name, const std::string& colour) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "fixtures-e2e";
  fs::create_directories(dir);
  const fs::path out = dir / (name + ".png");
  const e2e::FixtureLock fixture_lock(dir.string());
  if (fs::exists(out)) return out.string();
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=" + colour +
                          ":s=640x360 -frames:v 1 '" + out.string() + "'";
  if (std::system(cmd.c_str()) != 0) return std::string();
  return out.string();
}

std::size_t LabelCount(const nlohmann::json& s) {
  if (!s.contains("viewport") || !s["viewport"].contains("ab_labels")) return 99;
  return s["viewport"]["ab_labels"].size();
}

// Pixels inside the label's rectangle near the track's colour (its outline
// and its letter are drawn in it).
int TrackColouredPixels(e2e::Player& p, const std::vector<unsigned char>& rgb, int w, int h,
                        const nlohmann::json& rect, const e2e::Rgb& colour) {
  int n = 0;
  for (int y = std::max(0, int(rect[1].get<double>())); y < std::min(h, int(rect[3].get<double>()) + 1); ++y)
    for (int x = std::max(0, int(rect[0].get<double>())); x < std::min(w, int(rect[2].get<double>()) + 1);
         ++x)
      if (e2e::Near(p.WindowPixel(rgb, w, x, y), colour, 40)) ++n;
  return n;
}

TEST(AbLabelsE2E, LabelsFollowCompareAndTheirMode) {
  const std::string a = FlatStill("ab_label_plate_a", "0x202020");
  const std::string b = FlatStill("ab_label_plate_b", "0x404040");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  e2e::Player p(Root("modes"), {a});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  nlohmann::json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const nlohmann::json& s) {
        return s.contains("viewport") && s["viewport"].contains("picture_rect") &&
               s["viewport"]["picture_rect"][2].get<double>() > 1;
      },
      20);
  EXPECT_EQ(LabelCount(st), 0u) << "labels without compare";
  EXPECT_EQ(st["viewport"].value("ab_label_mode", ""), "interaction");

  ASSERT_EQ(p.Request({{"cmd", "set-ab-label-mode"}, {"value", "Always"}}).value("value", ""), "always");
  const nlohmann::json bad = p.Request({{"cmd", "set-ab-label-mode"}, {"value", "sometimes"}});
  EXPECT_EQ(bad.value("status", ""), "error");
  EXPECT_EQ(bad.value("reason", ""), "value must be \"always\", \"interaction\" or \"never\"");

  ASSERT_EQ(p.Request({{"cmd", "set-track-b"}, {"path", b}}).value("status", ""), "ok");
  st = p.RequestUntil(
      {{"cmd", "status"}}, [](const nlohmann::json& s) { return LabelCount(s) == 2; }, 20);
  ASSERT_EQ(LabelCount(st), 2u) << st["viewport"].dump();
  const nlohmann::json& labels = st["viewport"]["ab_labels"];
  EXPECT_EQ(labels[0].value("track", ""), "A");
  // A names the playlist row by its display name; B names its file.
  EXPECT_EQ(labels[0].value("text", ""), "A  ab_label_plate_a");
  EXPECT_EQ(labels[1].value("track", ""), "B");
  EXPECT_EQ(labels[1].value("text", ""), "B  ab_label_plate_b.png");
  EXPECT_DOUBLE_EQ(labels[0].value("opacity", 0.0), 1.0);
  // In the wipe view A's box sits left of the middle and B's right of it.
  const auto& pic = st["viewport"]["picture_rect"];
  const double middle = pic[0].get<double>() + 0.5 * pic[2].get<double>();
  EXPECT_LT(labels[0]["rect"][2].get<double>(), middle);
  EXPECT_GT(labels[1]["rect"][0].get<double>(), middle);
  // Neither box lies under the viewer's view switch ("View Picture").
  // The labels make room for the switch once it is drawn: on a busy machine
  // the first frames with both may still place them as before.
  auto clear_of_switch = [](const nlohmann::json& s) {
    if (!s["view"]["control"].value("drawn", false) || LabelCount(s) != 2) return false;
    const nlohmann::json& vc = s["view"]["control"]["rect"];
    if (!vc.is_array()) return false;
    for (const nlohmann::json& l : s["viewport"]["ab_labels"]) {
      const nlohmann::json& r = l["rect"];
      if (r[0].get<double>() < vc[2].get<double>() && r[2].get<double>() > vc[0].get<double>() &&
          r[1].get<double>() < vc[3].get<double>() && r[3].get<double>() > vc[1].get<double>())
        return false;
    }
    return true;
  };
  const nlohmann::json with_switch = p.RequestUntil({{"cmd", "status"}}, clear_of_switch, 10);
  const nlohmann::json vc = with_switch["view"]["control"]["rect"];
  ASSERT_TRUE(vc.is_array()) << with_switch["view"].dump();
  for (const nlohmann::json& l : with_switch["viewport"]["ab_labels"]) {
    const nlohmann::json& r = l["rect"];
    const bool overlap = r[0].get<double>() < vc[2].get<double>() && r[2].get<double>() > vc[0].get<double>() &&
                         r[1].get<double>() < vc[3].get<double>() && r[3].get<double>() > vc[1].get<double>();
    EXPECT_FALSE(overlap) << l.dump() << " under the view switch " << vc.dump();
  }

  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  // A status and a read-back taken together, again until both labels show:
  // on a busy machine the read-back trails the frame the status describes.
  nlohmann::json shown = with_switch["viewport"]["ab_labels"];
  for (int i = 0; i < 50 && (TrackColouredPixels(p, rgb, w, h, shown[0]["rect"], {240, 170, 60}) <= 10 ||
                             TrackColouredPixels(p, rgb, w, h, shown[1]["rect"], {80, 170, 255}) <= 10);
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const nlohmann::json now = p.Request({{"cmd", "status"}});
    if (LabelCount(now) == 2) shown = now["viewport"]["ab_labels"];
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  }
  EXPECT_GT(TrackColouredPixels(p, rgb, w, h, shown[0]["rect"], {240, 170, 60}), 10)
      << "A's colour not seen";
  EXPECT_GT(TrackColouredPixels(p, rgb, w, h, shown[1]["rect"], {80, 170, 255}), 10)
      << "B's colour not seen " << shown.dump();
  EXPECT_EQ(TrackColouredPixels(p, rgb, w, h, shown[0]["rect"], {80, 170, 255}), 0)
      << "B's colour on A's label";

  ASSERT_EQ(p.Request({{"cmd", "set-ab-label-mode"}, {"value", "never"}}).value("status", ""), "ok");
  st = p.RequestUntil(
      {{"cmd", "status"}}, [](const nlohmann::json& s) { return LabelCount(s) == 0; }, 10);
  EXPECT_EQ(LabelCount(st), 0u);
  EXPECT_EQ(st["viewport"].value("ab_label_mode", ""), "never");

  // "interaction" shows them at once, then they fade out on their own, once
  // the pointer rests off the wipe's divider (resting on it is interaction).
  ASSERT_TRUE(p.MovePointer(2, 2));
  p.RequestUntil(
      {{"cmd", "status"}},
      [](const nlohmann::json& s) { return s["paint_over"]["overlay_controls"]["pointer_kind"] == ""; }, 10);
  ASSERT_EQ(p.Request({{"cmd", "set-ab-label-mode"}, {"value", "interaction"}}).value("status", ""), "ok");
  // The status describes the last drawn frame: wait for one drawn in the new mode.
  st = p.RequestUntil(
      {{"cmd", "status"}}, [](const nlohmann::json& s) { return LabelCount(s) == 2; }, 3);
  ASSERT_EQ(LabelCount(st), 2u) << st["viewport"].dump();
  EXPECT_LT(st["viewport"].value("ab_label_idle_s", 99.0), 1.5);
  st = p.RequestUntil(
      {{"cmd", "status"}}, [](const nlohmann::json& s) { return LabelCount(s) == 0; }, 10);
  EXPECT_EQ(LabelCount(st), 0u) << "the labels did not fade; pointer on "
                                << st["paint_over"]["overlay_controls"]["pointer_kind"];
  EXPECT_GE(st["viewport"].value("ab_label_idle_s", 0.0), 1.9);

  // Compare off: no labels, whatever the mode.
  ASSERT_EQ(p.Request({{"cmd", "set-ab-label-mode"}, {"value", "always"}}).value("status", ""), "ok");
  ASSERT_EQ(p.Request({{"cmd", "set-ab-mode"}, {"value", false}}).value("status", ""), "ok");
  st = p.RequestUntil(
      {{"cmd", "status"}}, [](const nlohmann::json& s) { return LabelCount(s) == 0; }, 10);
  EXPECT_EQ(LabelCount(st), 0u);
}

// The mode chosen is kept in the session configuration and comes back.
TEST(AbLabelsE2E, ModeIsSavedAndRead) {
  const std::string a = FlatStill("ab_label_plate_a", "0x202020");
  ASSERT_FALSE(a.empty());
  const std::string home = Root("saved-home");
  fs::remove_all(home);
  fs::create_directories(home);
  {
    e2e::Player p(Root("saved-first"), home, {}, {a}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    ASSERT_EQ(p.Request({{"cmd", "set-ab-label-mode"}, {"value", "never"}}).value("status", ""), "ok");
  }
  e2e::Player again(Root("saved-second"), home, {}, {a}, true);
  ASSERT_TRUE(again.Connect(20)) << again.Output();
  const nlohmann::json st = again.Request({{"cmd", "status"}});
  EXPECT_EQ(st["viewport"].value("ab_label_mode", ""), "never");
}

// Lit pixels (away from the flat picture's colour) around (cx, cy).
int MarksAround(e2e::Player& p, const std::vector<unsigned char>& rgb, int w, int h, double cx, double cy,
                const e2e::Rgb& flat) {
  int n = 0;
  for (int y = std::max(0, int(cy) - 10); y < std::min(h, int(cy) + 10); ++y)
    for (int x = std::max(0, int(cx) - 60); x < std::min(w, int(cx) + 60); ++x)
      if (!e2e::Near(p.WindowPixel(rgb, w, x, y), flat, 16)) ++n;
  return n;
}

TEST(CompareInvitationE2E, EmptyBSideInvitesAPlateAndItsClickLoadsOne) {
  const std::string a = FlatStill("ab_label_plate_a", "0x202020");
  const std::string b = FlatStill("ab_label_plate_b", "0x404040");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  // A chooser that answers with plate B, found first on PATH.
  const fs::path bin = fs::path(Root("invite-bin"));
  fs::create_directories(bin);
  {
    std::ofstream z(bin / "zenity");
    z << "#!/bin/sh\nprintf '%s\\n' '" << b << "'\n";
  }
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  const std::string home = Root("invite-home");
  fs::remove_all(home);
  fs::create_directories(home);
  const char* path = std::getenv("PATH");
  e2e::Player p(Root("invite"), home, {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")}, {a},
                true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  nlohmann::json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const nlohmann::json& s) {
        return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 1;
      },
      20);
  ASSERT_EQ(p.Request({{"cmd", "set-ab-label-mode"}, {"value", "always"}}).value("status", ""), "ok");
  ASSERT_EQ(p.Request({{"cmd", "set-ab-mode"}, {"value", true}}).value("status", ""), "ok");
  st = p.RequestUntil(
      {{"cmd", "status"}}, [](const nlohmann::json& s) { return s["playback"].value("ab_mode", false); }, 10);
  const auto& pic = st["viewport"]["picture_rect"];
  const double px = pic[0], py = pic[1], pw = pic[2], ph = pic[3];
  const double cx = px + 0.75 * pw, cy = py + 0.5 * ph;
  const e2e::Rgb flat{0x20, 0x20, 0x20};
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // The invitation fades in over some frames: give it up to 10 s.
  bool seen = false;
  for (int i = 0; i < 200 && !seen; ++i) {
    p.Request({{"cmd", "status"}});
    seen = p.ReadWindow(w, h, rgb) && MarksAround(p, rgb, w, h, cx, cy, flat) > 20;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(seen) << "no invitation on B's side";
  EXPECT_EQ(MarksAround(p, rgb, w, h, px + 0.25 * pw, cy, flat), 0) << "the invitation is on A's side";

  ASSERT_TRUE(p.InjectClick(float(cx), float(cy)));
  // B's label names the plate the chooser gave.
  const auto b_loaded = [](const nlohmann::json& s) {
    return LabelCount(s) == 2 && s["viewport"]["ab_labels"][1].value("text", "") == "B  ab_label_plate_b.png";
  };
  st = p.RequestUntil({{"cmd", "status"}}, b_loaded, 20);
  ASSERT_TRUE(b_loaded(st)) << st["viewport"].dump();
  EXPECT_EQ(st["playback"].value("state", ""), "paused") << "the click reached the picture";
  // With B holding a plate the invitation is gone: B's side shows the plate alone.
  const e2e::Rgb flat_b{0x40, 0x40, 0x40};
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    p.Request({{"cmd", "status"}});
    gone = p.ReadWindow(w, h, rgb) && MarksAround(p, rgb, w, h, cx, cy, flat_b) == 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone) << "the invitation stayed with B loaded; B's side at its centre: "
                    << int(p.WindowPixel(rgb, w, int(cx), int(cy)).r) << ","
                    << int(p.WindowPixel(rgb, w, int(cx), int(cy)).g) << ","
                    << int(p.WindowPixel(rgb, w, int(cx), int(cy)).b);
}

}  // namespace
