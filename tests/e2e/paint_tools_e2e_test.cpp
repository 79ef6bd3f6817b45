// The drawing tools' kept settings in the real player: read from
// "paint_tools" of the session configuration, followed as "set-tool" changes
// the tool (each drawing tool its own memory, the eraser its own size),
// saved half a second after a change without quitting, read back by the next
// run, a wrong-typed block left out alone, and a single-shot child keeping
// them in the real profile beside every other key there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "paint_tools" / leaf).string();
}

std::string FreshHome(const std::string& leaf) { return e2e::FreshDir(Root(leaf)); }

using e2e::ConfigOf;
using e2e::Slurp;

json ReadConfig(const std::string& home) { return json::parse(Slurp(ConfigOf(home)), nullptr, false); }

void WriteConfig(const std::string& home, const json& doc) {
  fs::create_directories(ConfigOf(home).parent_path());
  std::ofstream(ConfigOf(home)) << doc.dump(2);
}

json Tools(const json& status) {
  if (!status.is_object() || !status.contains("paint_over")) return nullptr;
  return status["paint_over"].value("tools", json());
}

json SetTool(e2e::Player& p, const std::string& name) { return p.Request({{"cmd", "set-tool"}, {"tool", name}}); }

// Status once the brush belongs to `slot` with `size`.
json WaitBrush(e2e::Player& p, const std::string& slot, double size) {
  return p.RequestUntil(
      {{"cmd", "status"}},
      [&](const json& s) {
        const json t = Tools(s);
        return t.is_object() && t["slot"] == slot && std::abs(t["brush"]["size"].get<double>() - size) < 1e-3;
      },
      20);
}

// Polls the profile's file until `pred` accepts its "paint_tools".
json WaitKept(const std::string& home, const std::function<bool(const json&)>& pred) {
  json kept = json::object();
  for (int i = 0; i < 400; ++i) {
    const json doc = ReadConfig(home);
    if (doc.is_object() && doc.contains("paint_tools")) {
      kept = doc["paint_tools"];
      if (kept.is_object() && pred(kept)) return kept;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return kept;
}

void Quit(e2e::Player& p) {
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Log();
}

}  // namespace

TEST(PaintToolsE2E, EachToolKeepsItsSettingsAndTheyAreSavedAndReadBack) {
  const std::string home = FreshHome("kept-home");
  WriteConfig(home, {{"ui_level", "complete"},
                     {"paint_tools",
                      {{"tool", "arrow"},
                       {"arrow", {{"size", 25}, {"opacity", 0.5}, {"color", {1.0, 0.0, 0.0, 0.3}}}},
                       {"draw", {{"size", 400}, {"softness", 0.25}}},
                       {"eraser", {{"size", 30}}},
                       {"shape_kind", "circle"}}}});
  {
    e2e::Player p(Root("kept-first"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    json st = WaitBrush(p, "arrow", 25);
    json t = Tools(st);
    ASSERT_TRUE(t.is_object()) << st.dump();
    EXPECT_EQ(t["slot"], "arrow") << t.dump();
    EXPECT_EQ(t["brush"]["color"], json::array({1.0, 0.0, 0.0, 1.0})) << "a kept colour is opaque";
    EXPECT_EQ(t["brush"]["color_chosen"], true);
    EXPECT_EQ(t["brush"]["opacity"], 0.5);
    EXPECT_EQ(t["eraser_size"], 30.0);
    EXPECT_EQ(t["shape_kind"], "circle");
    EXPECT_EQ(t["previous_tool"], 2) << "with no drawing tool active the kept tool is the one to return to";
    EXPECT_EQ(st["session_config"]["dropped_keys"], json::array());

    // The brush has its own memory, clamped, in the start colour.
    ASSERT_EQ(SetTool(p, "brush").value("status", ""), "ok");
    t = Tools(WaitBrush(p, "brush", 100));
    EXPECT_EQ(t["active_tool"], 0);
    EXPECT_EQ(t["brush"]["softness"], 0.25);
    EXPECT_EQ(t["brush"]["color_chosen"], false);
    EXPECT_EQ(t["brush"]["color"], t["start_color"]);

    // The eraser takes its own size; an unknown tool changes nothing.
    ASSERT_EQ(SetTool(p, "eraser").value("status", ""), "ok");
    t = Tools(WaitBrush(p, "brush", 30));
    EXPECT_EQ(t["active_tool"], 5);
    const json refused = SetTool(p, "crayon");
    EXPECT_EQ(refused.value("status", ""), "error") << refused.dump();
    const std::string why = refused.value("reason", refused.dump());
    EXPECT_NE(why.find("crayon"), std::string::npos) << why;
    for (const char* known : {"brush", "text", "arrow", "shape", "laser", "eraser", "pipette", "select"})
      EXPECT_NE(why.find(known), std::string::npos) << known << " is not named: " << why;
    EXPECT_EQ(Tools(p.Request({{"cmd", "status"}}))["active_tool"], 5);

    // Leaving it gives the brush its size back.
    ASSERT_EQ(SetTool(p, "pen").value("status", ""), "ok");
    t = Tools(WaitBrush(p, "brush", 100));
    EXPECT_EQ(t["eraser_size"], 30.0);

    // Saved half a second later, while the player runs.
    const json kept = WaitKept(home, [](const json& k) { return k.value("tool", "") == "draw"; });
    EXPECT_EQ(kept.value("tool", ""), "draw") << kept.dump();
    EXPECT_EQ(kept["draw"]["size"], 100.0) << kept.dump();
    EXPECT_EQ(kept["arrow"]["size"], 25.0);
    EXPECT_EQ(kept["arrow"]["color"], json::array({1.0, 0.0, 0.0, 1.0}));
    EXPECT_FALSE(kept["draw"].contains("color")) << "a colour that follows the start colour is not written";
    EXPECT_EQ(kept["eraser"]["size"], 30.0);
    EXPECT_EQ(kept["shape_kind"], "circle");
    EXPECT_EQ(ReadConfig(home).value("ui_level", ""), "complete") << "the other keys stay";
    Quit(p);
  }
  // The next run starts with what was kept.
  e2e::Player again(Root("kept-second"), home, {}, {}, true);
  ASSERT_TRUE(again.Connect(20)) << again.Output();
  const json t = Tools(WaitBrush(again, "brush", 100));
  EXPECT_EQ(t["slot"], "brush") << t.dump();
  EXPECT_EQ(t["brush"]["softness"], 0.25);
  Quit(again);
}

TEST(PaintToolsE2E, AWrongTypedBlockIsLeftOutAloneAndTheFileKeptAside) {
  const std::string home = FreshHome("wrong-home");
  WriteConfig(home, {{"ui_level", "complete"}, {"paint_tools", "lots"}, {"vram_ring_manual_gb", 2}});
  const std::string original = Slurp(ConfigOf(home));
  e2e::Player p(Root("wrong-run"), home, {}, {}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const json st = WaitBrush(p, "brush", 10.0 / 3.0);
  const json t = Tools(st);
  ASSERT_TRUE(t.is_object()) << st.dump();
  EXPECT_EQ(t["shape_kind"], "square");
  EXPECT_TRUE(t["eraser_size"].is_null());
  const json& sc = st["session_config"];
  EXPECT_EQ(sc["dropped_keys"], json::array({"paint_tools"})) << sc.dump();
  EXPECT_EQ(sc["kept"].value("vram_ring_manual_gb", -1), 2);
  EXPECT_EQ(Slurp(ConfigOf(home).string() + ".corrupt"), original);
  Quit(p);
  const json saved = ReadConfig(home);
  ASSERT_TRUE(saved.is_object());
  EXPECT_TRUE(saved["paint_tools"].is_object()) << "the settings in force are written, not the bad value";
}

TEST(PaintToolsE2E, ASingleShotChildKeepsTheToolsInTheRealProfile) {
  const std::string real = FreshHome("real-home");
  const std::string child_home = FreshHome("child-home");
  WriteConfig(real, {{"ui_level", "complete"},
                     {"recent_files", {"/nowhere/a.mov"}},
                     {"a_key_of_another_build", {{"kept", true}}},
                     {"paint_tools", {{"tool", "text"}, {"text", {{"size", 12}}}}}});
  WriteConfig(child_home, {{"ui_level", "complete"}});
  e2e::Player p(Root("child-run"), child_home, {"VESTREL_SINGLESHOT_HOME_CONFIG=" + real + "/config"},
                {"--singleshot-child"}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  // The real profile's settings win over the disposable one's.
  json t = Tools(WaitBrush(p, "text", 12));
  EXPECT_EQ(t["slot"], "text") << t.dump();

  ASSERT_EQ(SetTool(p, "arrow").value("status", ""), "ok");
  WaitBrush(p, "arrow", 10.0 / 3.0);
  const json kept = WaitKept(real, [](const json& k) { return k.value("tool", "") == "arrow"; });
  EXPECT_EQ(kept.value("tool", ""), "arrow") << kept.dump();
  EXPECT_EQ(kept["text"]["size"], 12.0);
  const json doc = ReadConfig(real);
  EXPECT_EQ(doc.value("ui_level", ""), "complete");
  EXPECT_EQ(doc["recent_files"], json::array({"/nowhere/a.mov"}));
  EXPECT_EQ(doc["a_key_of_another_build"], json({{"kept", true}})) << "every other key survives";
  // The child's own file is replaced just after the real one.
  const json own = WaitKept(child_home, [](const json& k) { return k.value("tool", "") == "arrow"; });
  EXPECT_EQ(own.value("tool", ""), "arrow") << own.dump();
  Quit(p);
}
