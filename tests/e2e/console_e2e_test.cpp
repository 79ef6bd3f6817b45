// The console and injected input in the real player, one start for both:
// Ctrl and Shift held through "debug-mouse" with a real C key open the
// console; a command typed into its command line is run, and its secret
// member reaches neither the kept history nor the log; a click injected on
// a kind pill hides that kind, as the "console_ui" status block reports;
// the interface level hides a console not opened at the essential level;
// the slow-decode tier switches; "system-info" names the source revision of
// the build.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-console" / leaf).string();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const json& ConsoleView(const json& status) {
  static const json kNull;
  if (!status.is_object() || !status.contains("console_ui") || !status["console_ui"].contains("windows"))
    return kNull;
  const json& windows = status["console_ui"]["windows"];
  return windows.is_object() && windows.contains("Console") ? windows["Console"] : kNull;
}

TEST(ConsoleE2E, InjectedKeysOpenItATypedCommandRunsMaskedAndAPillClickFilters) {
  const std::string root = Root("player");
  fs::remove_all(root);
  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const json first = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s.contains("console_ui"); }, 20);
  ASSERT_TRUE(first.contains("console_ui")) << first.dump();
  EXPECT_TRUE(ConsoleView(first).is_null());  // closed at start

  // Ctrl+Shift+C: the modifiers injected, the key itself a real one.
  ASSERT_EQ(p.DebugMouse({{"x", 20}, {"y", 300}, {"ctrl", true}, {"shift", true}})["active"], true);
  json status;
  for (int attempt = 0; attempt < 3 && ConsoleView(status).is_null(); ++attempt) {
    p.Request({{"cmd", "status"}});  // a frame with the modifiers down
    ASSERT_TRUE(p.PressKey(XK_c));
    status = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !ConsoleView(s).is_null(); }, 5);
  }
  ASSERT_FALSE(ConsoleView(status).is_null()) << status["console_ui"].dump();
  ASSERT_EQ(p.DebugMouse({{"release", true}}), (json{{"status", "ok"}, {"cmd", "debug-mouse"}, {"active", false},
                                                    {"alt", false}}));
  const std::uint64_t commands_before = ConsoleView(status)["counts"].value("Commands", 0u);

  // The command line has the keyboard once the console opens.
  ASSERT_TRUE(p.TypeText("set-volume {\"value\": 0.25, \"key\": \"hunter2\"}"));
  ASSERT_TRUE(p.PressKey(XK_Return));
  status = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& s) { return s["audio"].value("volume", 1.0) == 0.25; }, 10);
  ASSERT_EQ(status["audio"].value("volume", 1.0), 0.25) << status["console_ui"].dump();
  // The echo and the reply joined the Commands kind.
  status = p.RequestUntil(
      {{"cmd", "status"}},
      [commands_before](const json& s) { return ConsoleView(s)["counts"].value("Commands", 0u) > commands_before + 1; },
      10);
  EXPECT_GT(ConsoleView(status)["counts"].value("Commands", 0u), commands_before + 1);

  const fs::path config = fs::path(root) / "config" / "vestrel-review" / "session_config.json";
  const json kept = json::parse(ReadFile(config), nullptr, false);
  ASSERT_TRUE(kept.is_object()) << ReadFile(config);
  EXPECT_EQ(kept["console"]["history"], json::array({"set-volume {\"value\": 0.25, \"key\": \"***\"}"}));
  EXPECT_EQ(ReadFile(config).find("hunter2"), std::string::npos);
  EXPECT_EQ(p.Log().find("hunter2"), std::string::npos);

  // A click injected on the Errors pill hides errors in this view only.
  const json pill = ConsoleView(status)["pills"]["Errors"];
  ASSERT_TRUE(p.InjectClickRect(pill)) << pill.dump();
  status = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& s) { return ConsoleView(s)["filters"].value("Errors", true) == false; }, 10);
  EXPECT_FALSE(ConsoleView(status)["filters"].value("Errors", true)) << ConsoleView(status).dump();
  EXPECT_TRUE(ConsoleView(status)["filters"].value("Warnings", false));
  ASSERT_TRUE(p.InjectClickRect(pill));
  status = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& s) { return ConsoleView(s)["filters"].value("Errors", false); }, 10);
  EXPECT_TRUE(ConsoleView(status)["filters"].value("Errors", false));

  // At the essential level the console, opened before, is flagged but not
  // shown until it is opened there; the chord opens it instead of closing it.
  EXPECT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "Essential"}})["reason"],
            "unknown interface level \"Essential\": essential or complete");
  EXPECT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "essential"}}),
            (json{{"cmd", "set-ui-level"}, {"status", "ok"}, {"value", "essential"}}));
  const auto console_window = [](const json& s) { return s["ui_level_ui"]["windows"]["console"]; };
  status = p.Request({{"cmd", "status"}});
  EXPECT_EQ(console_window(status), (json{{"flag", true}, {"shown", false}})) << status["ui_level_ui"].dump();
  EXPECT_TRUE(status["ui_level_ui"]["auto_decoding"].get<bool>());
  EXPECT_EQ(status["ui_level_ui"]["changes"], 1);
  ASSERT_EQ(p.DebugMouse({{"x", 20}, {"y", 300}, {"ctrl", true}, {"shift", true}})["active"], true);
  for (int attempt = 0; attempt < 3 && !console_window(status)["shown"].get<bool>(); ++attempt) {
    p.Request({{"cmd", "status"}});
    ASSERT_TRUE(p.PressKey(XK_c));
    status = p.RequestUntil(
        {{"cmd", "status"}}, [&](const json& s) { return console_window(s)["shown"].get<bool>(); }, 5);
  }
  EXPECT_EQ(console_window(status), (json{{"flag", true}, {"shown", true}}));
  p.DebugMouse({{"release", true}});
  EXPECT_EQ(p.Request({{"cmd", "set-ui-level"}})["value"], "essential");
  EXPECT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "complete"}})["value"], "complete");
  status = p.Request({{"cmd", "status"}});
  EXPECT_TRUE(status["ui_level_ui"]["essential"].is_null());

  // The slow-decode tier.
  EXPECT_EQ(p.Request({{"cmd", "set-slow-decode-tier"}, {"value", "OFF"}})["value"], "off");
  EXPECT_EQ(p.Request({{"cmd", "status"}})["decode"]["slow_decode_tier"], "off");
  EXPECT_EQ(p.Request({{"cmd", "set-slow-decode-tier"}, {"value", 0}})["reason"], "unknown value \"\": auto or off");

  // "system-info" names the source revision the build wrote for the player.
  const std::string header = ReadFile(fs::path(VP_BINARY_DIR) / "generated" / "app" / "core" / "source_revision.h");
  const std::size_t at = header.find("kRevision = \"");
  ASSERT_NE(at, std::string::npos) << header;
  const std::size_t from = at + std::string("kRevision = \"").size();
  const std::string head = header.substr(from, header.find('"', from) - from);
  const json info = p.Request({{"cmd", "system-info"}});
  ASSERT_EQ(info.value("status", ""), "ok") << info.dump();
  const std::string commit = info.value("commit", "");
  if (head.empty()) {
    EXPECT_EQ(commit, "unknown");  // built outside a git work tree
  } else {
    EXPECT_EQ(commit.substr(0, head.size()), head) << commit;
  }
}

}  // namespace
