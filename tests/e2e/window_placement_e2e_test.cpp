// The main window comes back where it was left: placed from "window" of the
// session configuration at start, written back when the player quits, and
// fitted to the monitors of this run. On the shared display, without a
// window manager, the window's rectangle is exactly what the player asks.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path Root(const std::string& leaf) { return fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-window-placement" / leaf; }

fs::path ConfigOf(const fs::path& home) { return home / "config" / "vestrel-review" / "session_config.json"; }

void WriteConfig(const fs::path& home, const json& config) {
  fs::create_directories(ConfigOf(home).parent_path());
  std::ofstream(ConfigOf(home)) << config.dump(2);
}

json ReadConfig(const fs::path& home) {
  std::ifstream in(ConfigOf(home));
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str(), nullptr, false);
}

json Rect(int x, int y, int w, int h, bool maximized = false) {
  return json{{"x", x}, {"y", y}, {"w", w}, {"h", h}, {"max_x", 0}, {"max_y", 0}, {"maximized", maximized}};
}

json WindowBlockWhen(e2e::Player& p, const json& pos, const json& size) {
  const json st = p.RequestUntil(
      {{"cmd", "status"}},
      [&](const json& j) { return j.contains("window") && j["window"]["pos"] == pos && j["window"]["size"] == size; },
      10);
  return st.is_object() && st.contains("window") ? st["window"] : json();
}

struct PlacementRun {
  json window;  // the status "window" block once it showed the expected rectangle
  json saved;   // "window" of the configuration after the quit
  std::string log;
};

// Starts a player on `home`, waits for the window rectangle, optionally
// moves it, quits and reads back what was saved.
PlacementRun StartAndQuit(const std::string& leaf, const fs::path& home, const json& want_pos, const json& want_size,
                 const json& move_to = json()) {
  PlacementRun r;
  e2e::Player p(Root(leaf).string(), home.string(), {}, {}, true);
  if (!p.Connect(30)) {
    ADD_FAILURE() << leaf << ": no automation connection\n" << p.Output();
    return r;
  }
  r.window = WindowBlockWhen(p, want_pos, want_size);
  if (move_to.is_array()) {
    EXPECT_TRUE(e2e::MoveResizeWindow(p.pid(), move_to[0], move_to[1], move_to[2], move_to[3])) << leaf;
    const json pos = json::array({move_to[0], move_to[1]}), size = json::array({move_to[2], move_to[3]});
    const json moved = WindowBlockWhen(p, pos, size);
    EXPECT_EQ(moved.value("pos", json()), pos) << leaf;
    EXPECT_EQ(moved.value("size", json()), size) << leaf;
  }
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok") << leaf;
  EXPECT_EQ(p.WaitExit(30), 0) << leaf << "\n" << p.Output();
  r.log = p.Log();
  const json config = ReadConfig(home);
  if (config.is_object() && config.contains("window")) r.saved = config["window"];
  return r;
}

TEST(WindowPlacementE2E, SavedRectangleComesBackAndFollowsTheUser) {
  const fs::path home = Root("home");
  fs::remove_all(home);
  WriteConfig(home, json{{"window", Rect(200, 150, 900, 600)}, {"open_in_running_player", false}});

  // The saved rectangle is where the window starts; the user then moves it.
  PlacementRun first = StartAndQuit("first", home, json::array({200, 150}), json::array({900, 600}),
                           json::array({300, 250, 1000, 640}));
  EXPECT_EQ(first.window.value("pos", json()), json::array({200, 150})) << first.window.dump();
  EXPECT_EQ(first.window.value("size", json()), json::array({900, 600})) << first.window.dump();
  EXPECT_EQ(first.window.value("maximized", true), false);
  EXPECT_NE(first.log.find("[Window] the main window starts at its saved place: 900 x 600 at 200,150"),
            std::string::npos)
      << first.log;
  // The quit wrote where the user left it and kept the other settings.
  EXPECT_EQ(first.saved, Rect(300, 250, 1000, 640)) << first.saved.dump();
  EXPECT_EQ(ReadConfig(home).value("open_in_running_player", true), false);

  // The next run comes back there.
  PlacementRun second = StartAndQuit("second", home, json::array({300, 250}), json::array({1000, 640}));
  EXPECT_EQ(second.window.value("pos", json()), json::array({300, 250})) << second.window.dump();
  EXPECT_EQ(second.window.value("size", json()), json::array({1000, 640})) << second.window.dump();
  EXPECT_EQ(second.saved, Rect(300, 250, 1000, 640)) << second.saved.dump();
}

TEST(WindowPlacementE2E, RectanglesAreFittedToTheMonitorsOfThisRun) {
  // The shared display is one 1920 x 1080 monitor.
  struct Case {
    const char* name;
    json saved;
    json pos, size;
  };
  const Case cases[] = {
      // Only its left part shows: pulled in whole.
      {"half-off", json{{"window", Rect(1500, 100, 800, 600)}}, json::array({1120, 100}), json::array({800, 600})},
      // Larger than the monitor: shrunk into it.
      {"too-large", json{{"window", Rect(0, 0, 3000, 2000)}}, json::array({0, 0}), json::array({1920, 1080})},
      // Off every monitor: as on a first launch, 1280 x 720 centred.
      {"off-screen", json{{"window", Rect(5000, 100, 1280, 720)}}, json::array({320, 180}), json::array({1280, 720})},
      // A record the player cannot trust is ignored the same way.
      {"too-narrow", json{{"window", Rect(100, 100, 200, 600)}}, json::array({320, 180}), json::array({1280, 720})},
      {"first-launch", json::object(), json::array({320, 180}), json::array({1280, 720})},
  };
  for (const Case& c : cases) {
    const fs::path home = Root(std::string(c.name) + "-home");
    fs::remove_all(home);
    WriteConfig(home, c.saved);
    PlacementRun r = StartAndQuit(c.name, home, c.pos, c.size);
    EXPECT_EQ(r.window.value("pos", json()), c.pos) << c.name << ": " << r.window.dump();
    EXPECT_EQ(r.window.value("size", json()), c.size) << c.name << ": " << r.window.dump();
    // What this run showed is what the next one gets.
    EXPECT_EQ(r.saved, Rect(c.pos[0], c.pos[1], c.size[0], c.size[1])) << c.name << ": " << r.saved.dump();
    if (std::string(c.name) == "off-screen") {
      EXPECT_NE(r.log.find("is off every monitor: it starts maximized"), std::string::npos) << r.log;
    }
  }
}

// An unreadable configuration is kept aside whole as ".corrupt" at the
// start, and the close writes a new one with the window's place.
TEST(WindowPlacementE2E, AnUnreadableConfigurationIsKeptAsideAndWrittenAnew) {
  const fs::path home = Root("broken-home");
  fs::remove_all(home);
  fs::create_directories(ConfigOf(home).parent_path());
  std::ofstream(ConfigOf(home)) << "{ not json";
  e2e::Player p(Root("broken").string(), home.string(), {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  const json w = WindowBlockWhen(p, json::array({320, 180}), json::array({1280, 720}));
  EXPECT_EQ(w.value("size", json()), json::array({1280, 720})) << w.dump();
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  auto slurp = [](const fs::path& f) {
    std::ifstream in(f);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  EXPECT_EQ(slurp(ConfigOf(home).string() + ".corrupt"), "{ not json");
  const json saved = json::parse(slurp(ConfigOf(home)), nullptr, false);
  ASSERT_TRUE(saved.is_object()) << slurp(ConfigOf(home));
  EXPECT_TRUE(saved.contains("window")) << saved.dump();
  EXPECT_NE(p.Log().find("The unreadable file was kept as"), std::string::npos) << p.Log();
}

}  // namespace
