// The interface level and theme controls in the real player: the menu
// bar's view-mode control switches the theme (the window's surfaces change)
// and the level (its popover stays open), both kept in the configuration;
// the first start asks the level question once, keeps its answers and is
// not asked again; Skip keeps Complete.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-ui-level" / leaf).string();
}

fs::path ConfigOf(const std::string& home) { return fs::path(home) / "config" / "vestrel-review" / "session_config.json"; }

json ReadJson(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str(), nullptr, false);
}

// panel_bg and raised_bg of two palettes.
const std::vector<e2e::Rgb> kDark = {{0x0E, 0x10, 0x13}, {0x16, 0x19, 0x1D}};
const std::vector<e2e::Rgb> kLight = {{0xB4, 0xB8, 0xBD}, {0xC6, 0xC9, 0xCD}};

long CountPixels(const std::vector<unsigned char>& rgb, const std::vector<e2e::Rgb>& colours) {
  long n = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    for (const e2e::Rgb& c : colours)
      if (rgb[i] == c.r && rgb[i + 1] == c.g && rgb[i + 2] == c.b) {
        ++n;
        break;
      }
  return n;
}

// Reads the window until it shows at least 1000 pixels of `colours`.
long WaitForSurfaces(e2e::Player& p, const std::vector<e2e::Rgb>& colours, std::vector<unsigned char>& rgb) {
  long n = 0;
  int w = 0, h = 0;
  for (int i = 0; i < 100 && n < 1000; ++i) {
    if (p.ReadWindow(w, h, rgb)) n = CountPixels(rgb, colours);
    if (n < 1000) p.Request({{"cmd", "status"}});
  }
  return n;
}

json Status(e2e::Player& p, const std::function<bool(const json&)>& pred) {
  return p.RequestUntil({{"cmd", "status"}}, pred, 15);
}

bool HasPopover(const json& st) { return st["view_control"].is_object() && st["view_control"]["popover"].is_object(); }

std::string Level(e2e::Player& p) { return p.Request({{"cmd", "set-ui-level"}}).value("value", ""); }

TEST(UiLevelE2E, ViewModeControlSwitchesThemeAndLevel) {
  const std::string root = Root("control");
  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json st = Status(p, [](const json& s) { return s["view_control"].is_object(); });
  ASSERT_TRUE(st["view_control"].is_object()) << st.dump();
  EXPECT_FALSE(st["ui_level_ui"].value("question_pending", true)) << "a chosen level asks no question";
  json vc = st["view_control"];
  EXPECT_EQ(vc.value("form", ""), "full");
  EXPECT_EQ(vc.value("label", ""), "Complete \xC2\xB7 Dark");
  EXPECT_EQ(st["theme_button_rect"], vc["rect"]) << "the control stands in for the theme button";
  EXPECT_GE(vc.value("margin_to_window_buttons", -1.0), 0.0) << vc.dump();
  EXPECT_TRUE(vc["popover"].is_null());
  EXPECT_EQ(vc.value("tooltip", ""),
            "Interface: Complete\nTheme: Dark\nClick to choose the interface and the theme (also in View > "
            "Interface and View > Theme).");
  std::vector<unsigned char> rgb;
  EXPECT_GE(WaitForSurfaces(p, kDark, rgb), 1000);

  // Hovering reports it (the tooltip shows the same text).
  const auto& r = vc["rect"];
  p.DebugMouse({{"x", (r[0].get<float>() + r[2].get<float>()) / 2}, {"y", (r[1].get<float>() + r[3].get<float>()) / 2}});
  st = Status(p, [](const json& s) { return s["view_control"].is_object() && s["view_control"].value("hovered", false); });
  EXPECT_TRUE(st["view_control"].value("hovered", false)) << st["view_control"].dump();
  p.DebugMouse({{"release", true}});

  // The popover lists the two levels and the offered themes, the wanted one ticked.
  ASSERT_TRUE(p.InjectClickRect(vc["rect"]));
  // The popover places itself over its first frames: its rows are read
  // once two drawn frames agree on them.
  st = p.StatusSettled([](const json& s) { return HasPopover(s) ? s["view_control"]["popover"]["themes"] : json(); });
  ASSERT_TRUE(HasPopover(st)) << st.dump();
  json pop = st["view_control"]["popover"];
  ASSERT_EQ(pop["levels"].size(), 2u);
  EXPECT_TRUE(pop["levels"][1].value("lit", false));
  EXPECT_EQ(pop.value("hint", ""), "Every panel and tool.");
  ASSERT_EQ(pop["themes"].size(), 4u);
  const char* keys[4] = {"sombre", "clair", "neon", "systeme"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pop["themes"][i].value("theme", ""), keys[i]);
    EXPECT_EQ(pop["themes"][i].value("ticked", false), i == 0);
    EXPECT_TRUE(pop["themes"][i]["rect"].is_array());
  }

  // Light: applied, shown, kept, and the popover closes.
  ASSERT_TRUE(p.InjectClickRect(pop["themes"][1]["rect"]));
  st = Status(p, [](const json& s) { return s.value("theme", "") == "clair" && !HasPopover(s); });
  EXPECT_EQ(st.value("theme", ""), "clair");
  EXPECT_FALSE(HasPopover(st)) << st.dump();
  EXPECT_EQ(st["view_control"].value("label", ""), "Complete \xC2\xB7 Light");
  EXPECT_GE(WaitForSurfaces(p, kLight, rgb), 1000);
  EXPECT_LT(CountPixels(rgb, kDark), 100) << "the dark surfaces are still on screen";
  EXPECT_EQ(ReadJson(ConfigOf(root)).value("appearance", ""), "clair");

  // Essential: the level switches and the popover stays open over the rebuild.
  ASSERT_TRUE(p.InjectClickRect(st["view_control"]["rect"]));
  st = Status(p, HasPopover);
  ASSERT_TRUE(HasPopover(st)) << st.dump();
  ASSERT_TRUE(p.InjectClickRect(st["view_control"]["popover"]["levels"][0]["rect"]));
  st = Status(p, [](const json& s) { return s["view_control"].is_object() && s["view_control"].value("label", "") ==
                                                                               "Essential \xC2\xB7 Light"; });
  EXPECT_EQ(Level(p), "essential");
  for (int i = 0; i < 6; ++i) st = p.Request({{"cmd", "status"}});  // past the frames that re-open it
  ASSERT_TRUE(HasPopover(st)) << "a level pick closed the popover: " << st.dump();
  EXPECT_TRUE(st["view_control"]["popover"]["levels"][0].value("lit", false));
  EXPECT_EQ(st["view_control"]["popover"].value("hint", ""), "The picture, the session and what a review needs.");
  EXPECT_EQ(st["ui_level_ui"].value("changes", 0), 1);
  EXPECT_EQ(ReadJson(ConfigOf(root)).value("ui_level", ""), "essential");
  EXPECT_EQ(ReadJson(ConfigOf(root)).value("appearance", ""), "clair") << "saving the level lost the theme";

  // Escape closes it.
  ASSERT_TRUE(p.PressKey(XK_Escape));
  st = Status(p, [](const json& s) { return s["view_control"].is_object() && !HasPopover(s); });
  EXPECT_FALSE(HasPopover(st)) << st.dump();

  // The automation command goes through the same switch and is kept too.
  EXPECT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "complete"}}).value("value", ""), "complete");
  EXPECT_EQ(ReadJson(ConfigOf(root)).value("ui_level", ""), "complete");
  st = p.Request({{"cmd", "status"}});
  EXPECT_EQ(st["ui_level_ui"].value("changes", 0), 2);
}

// The question once it has settled: the modal sizes itself to its content
// over its first frames, so its rectangles are taken when two replies agree.
json QuestionShown(e2e::Player& p) {
  json last;
  return Status(p, [&last](const json& s) {
    const json q = s["ui_level_ui"]["question"];
    const bool same = q.is_object() && q == last;
    last = q;
    return same;
  });
}

TEST(UiLevelE2E, FirstStartAsksOnceAndKeepsTheAnswers) {
  const std::string home = Root("first-home");
  fs::remove_all(home);
  fs::create_directories(home);
  {
    e2e::StartNextAsFirstStart();
    e2e::Player p(Root("first"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json st = QuestionShown(p);
    ASSERT_TRUE(st["ui_level_ui"]["question"].is_object()) << st.dump();
    EXPECT_TRUE(st["ui_level_ui"].value("question_pending", false));
    const json q = st["ui_level_ui"]["question"];
    for (const char* k : {"review", "all_tools", "name", "email", "skip"}) EXPECT_TRUE(q[k].is_array()) << k;
    EXPECT_FALSE(fs::exists(ConfigOf(home))) << "the question was answered for the user";

    // The modal covers the interface: the card's middle shows the card, not the panels.
    int w = 0, h = 0;
    std::vector<unsigned char> before, after;
    ASSERT_TRUE(p.ReadWindow(w, h, before));
    const int cx = int((q["review"][0].get<float>() + q["review"][2].get<float>()) / 2);
    const int cy = int(q["review"][1].get<float>() + 4);
    const e2e::Rgb card = p.WindowPixel(before, w, cx, cy);

    ASSERT_TRUE(p.InjectClickRect(q["name"]));
    ASSERT_TRUE(p.TypeText(" Ada Lovelace "));
    ASSERT_TRUE(p.InjectClickRect(q["email"]));
    ASSERT_TRUE(p.TypeText("ada@example.org"));
    ASSERT_TRUE(p.InjectClickRect(q["review"]));
    st = Status(p, [](const json& s) {
      return !s["ui_level_ui"].value("question_pending", true) && s["ui_level_ui"]["question"].is_null();
    });
    EXPECT_FALSE(st["ui_level_ui"].value("question_pending", true)) << st.dump();
    EXPECT_TRUE(st["ui_level_ui"]["question"].is_null());
    EXPECT_EQ(Level(p), "essential");
    const json saved = ReadJson(ConfigOf(home));
    EXPECT_EQ(saved.value("ui_level", ""), "essential") << saved.dump();
    EXPECT_EQ(saved.value("user_name", ""), "Ada Lovelace") << saved.dump();
    EXPECT_EQ(saved.value("user_email", ""), "ada@example.org") << saved.dump();
    EXPECT_NE(p.Log().find("[UI] first launch: I mostly review -> essential, a name given, an e-mail given"),
              std::string::npos);
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i) {
      p.Request({{"cmd", "status"}});
      if (p.ReadWindow(w, h, after)) gone = !e2e::Near(p.WindowPixel(after, w, cx, cy), card, 2);
    }
    EXPECT_TRUE(gone) << "the question is still on screen at " << cx << "," << cy << ": " << e2e::Text(card);
    p.Request({{"cmd", "quit"}});
    EXPECT_EQ(p.WaitExit(20), 0);
  }
  {
    e2e::Player p(Root("second"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    const json st = Status(p, [](const json& s) { return s["view_control"].is_object(); });
    EXPECT_FALSE(st["ui_level_ui"].value("question_pending", true)) << "asked again after it was answered";
    EXPECT_TRUE(st["ui_level_ui"]["question"].is_null());
    EXPECT_EQ(Level(p), "essential");
    EXPECT_EQ(st["view_control"].value("label", ""), "Essential \xC2\xB7 Dark");
  }
}

TEST(UiLevelE2E, SkipKeepsCompleteAndNoIdentity) {
  const std::string home = Root("skip-home");
  fs::remove_all(home);
  fs::create_directories(home);
  e2e::StartNextAsFirstStart();
  e2e::Player p(Root("skip"), home, {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json st = QuestionShown(p);
  ASSERT_TRUE(st["ui_level_ui"]["question"].is_object()) << st.dump();
  // A window that first appears while the question is up does not bring the player down.
  EXPECT_EQ(p.Request({{"cmd", "new-window"}, {"view", "media-session"}}).value("status", ""), "ok");
  st = QuestionShown(p);
  ASSERT_TRUE(st["ui_level_ui"]["question"].is_object()) << p.Output();
  ASSERT_TRUE(p.InjectClickRect(st["ui_level_ui"]["question"]["skip"]));
  st = Status(p, [](const json& s) { return !s["ui_level_ui"].value("question_pending", true); });
  EXPECT_FALSE(st["ui_level_ui"].value("question_pending", true));
  EXPECT_EQ(Level(p), "complete");
  EXPECT_EQ(st["ui_level_ui"].value("changes", -1), 0);
  const json saved = ReadJson(ConfigOf(home));
  EXPECT_EQ(saved.value("ui_level", ""), "complete") << saved.dump();
  // A skipped question leaves no name behind (an empty one is written so an old one never returns).
  EXPECT_EQ(saved.value("user_name", ""), "") << saved.dump();
  EXPECT_NE(p.Log().find("[UI] first launch: skipped -> complete"), std::string::npos);
}


// Opens menu `title` of the main menu bar with a click through "debug-mouse";
// the last status, whose "main_menu" "open" is `title` when it opened.
json OpenMainMenu(e2e::Player& p, const std::string& title) {
  json st = Status(p, [&](const json& s) {
    return s["main_menu"].value("drawn", false) && s["main_menu"]["titles"].contains(title);
  });
  if (!st["main_menu"]["titles"].contains(title)) return st;
  if (!p.InjectClickRect(st["main_menu"]["titles"][title])) return json();
  return Status(p, [&](const json& s) { return s["main_menu"].value("open", "") == title; });
}

// After a minute at the Essential level ImGui lets go of the undrawn view
// switch's buffers; a menu opened then must not bring the player down, and
// the switch works again once drawn.
TEST(UiLevelE2E, MenusOpenAfterAMinuteAtEssential) {
  const std::string home = Root("minute-home");
  fs::remove_all(home);
  fs::create_directories(home);
  e2e::StartNextAsFirstStart();
  e2e::Player p(Root("minute"), home, {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json st = QuestionShown(p);
  ASSERT_TRUE(st["ui_level_ui"]["question"].is_object()) << st.dump();
  ASSERT_TRUE(p.InjectClickRect(st["ui_level_ui"]["question"]["review"]));
  st = Status(p, [](const json& s) { return !s["ui_level_ui"].value("question_pending", true); });
  ASSERT_EQ(Level(p), "essential");

  st = p.RequestUntil({{"cmd", "status"}},
                      [](const json& s) { return s["view"]["control"].value("window_compacted", false); }, 180);
  ASSERT_TRUE(st["view"]["control"].value("window_compacted", false)) << st["view"].dump();

  for (const char* title : {"Edit", "Window"}) {
    st = OpenMainMenu(p, title);
    ASSERT_TRUE(p.Running()) << "opening " << title << " brought the player down: " << p.Output();
    EXPECT_EQ(st["main_menu"].value("open", ""), title) << st["main_menu"].dump();
    ASSERT_TRUE(p.PressKey(XK_Escape));
    st = Status(p, [](const json& s) { return s["main_menu"].value("open", "").empty(); });
  }

  // Back at Complete the switch's menu opens, and closes when the level drops.
  ASSERT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "complete"}}).value("value", ""), "complete");
  st = Status(p, [](const json& s) { return s["view"]["control"].value("drawn", false); });
  ASSERT_TRUE(st["view"]["control"].value("drawn", false)) << st["view"].dump();
  EXPECT_FALSE(st["view"]["control"].value("window_compacted", true));
  ASSERT_TRUE(p.InjectClickRect(st["view"]["control"]["rect"]));
  st = Status(p, [](const json& s) { return s["view"]["control"].value("menu_open", false); });
  ASSERT_TRUE(st["view"]["control"].value("menu_open", false)) << st["view"].dump();
  ASSERT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "essential"}}).value("value", ""), "essential");
  st = Status(p, [](const json& s) { return !s["view"]["control"].value("drawn", true); });
  ASSERT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "complete"}}).value("value", ""), "complete");
  st = Status(p, [](const json& s) { return s["view"]["control"].value("drawn", false); });
  EXPECT_FALSE(st["view"]["control"].value("menu_open", true)) << "the switch's menu outlived the level change";
  EXPECT_TRUE(p.Running()) << p.Output();
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
}

}  // namespace
