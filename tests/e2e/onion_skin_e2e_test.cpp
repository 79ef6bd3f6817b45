// The onion skin settings in the real player: read from the session
// configuration at start, reported under "paint_over" "onion" of "status",
// written back with the configuration, and a wrong-typed "onion_skin" left
// out alone with the file kept aside.
#include <gtest/gtest.h>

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
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "onion_skin" / leaf).string();
}

std::string FreshHome(const std::string& leaf) { return e2e::FreshDir(Root(leaf)); }

using e2e::ConfigOf;
using e2e::Slurp;

void WriteConfig(const std::string& home, const json& doc) {
  fs::create_directories(ConfigOf(home).parent_path());
  std::ofstream(ConfigOf(home)) << doc.dump(2);
}

json Onion(const json& status) {
  if (!status.is_object() || !status.contains("paint_over")) return nullptr;
  return status["paint_over"].value("onion", json());
}

// Starts a player on `home`, waits for the onion block and quits it.
json OnionOfARun(const std::string& home, const std::string& run, json* status_out = nullptr) {
  e2e::Player p(Root(run), home, {}, {}, true);
  EXPECT_TRUE(p.Connect(20)) << p.Output();
  const json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return Onion(s).is_object(); }, 20);
  if (status_out) *status_out = st;
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Log();
  return Onion(st);
}

TEST(OnionSkinE2E, KeptSettingsAreReadShownAndWrittenBack) {
  const std::string home = FreshHome("kept-home");
  // Counts beyond the range and a fraction are held; the wrong-typed tint
  // takes its default alone.
  WriteConfig(home, {{"ui_level", "complete"},
                     {"onion_skin", {{"before", 12.9}, {"after", 3}, {"opacity", 0.25}, {"tint", "no"}}}});
  json st;
  const json onion = OnionOfARun(home, "kept-first", &st);
  EXPECT_EQ(onion, json({{"before", 10}, {"after", 3}, {"opacity", 0.25}, {"tint", true}, {"on", false},
                         {"ghosts", 0}}))
      << onion.dump();
  // A member of the wrong type inside the object drops nothing else.
  EXPECT_EQ(st["session_config"]["dropped_keys"], json::array()) << st["session_config"].dump();
  EXPECT_EQ(st["paint_over"].value("field", "?"), "");
  EXPECT_EQ(st["paint_over"].value("field_closed", "?"), "");

  const json saved = json::parse(Slurp(ConfigOf(home)), nullptr, false);
  ASSERT_TRUE(saved.is_object()) << Slurp(ConfigOf(home));
  EXPECT_EQ(saved["onion_skin"], json({{"before", 10}, {"after", 3}, {"opacity", 0.25}, {"tint", true}}))
      << saved.dump();
  EXPECT_EQ(saved.value("ui_level", ""), "complete");

  // The written settings come back in the next run, the file unchanged by it.
  WriteConfig(home, [&] {
    json doc = saved;
    doc["onion_skin"] = {{"before", 0}, {"after", 7}, {"opacity", 0.75}, {"tint", false}};
    return doc;
  }());
  const json again = OnionOfARun(home, "kept-second");
  EXPECT_EQ(again, json({{"before", 0}, {"after", 7}, {"opacity", 0.75}, {"tint", false}, {"on", false},
                         {"ghosts", 0}}))
      << again.dump();
  const json resaved = json::parse(Slurp(ConfigOf(home)), nullptr, false);
  EXPECT_EQ(resaved["onion_skin"], json({{"before", 0}, {"after", 7}, {"opacity", 0.75}, {"tint", false}}));
}

TEST(OnionSkinE2E, AWrongTypedBlockIsLeftOutAndTheFileKeptAside) {
  const std::string home = FreshHome("wrong-home");
  const json written = {{"ui_level", "complete"}, {"onion_skin", "lots"}, {"vram_ring_manual_gb", 2}};
  WriteConfig(home, written);
  const std::string original = Slurp(ConfigOf(home));

  json st;
  const json onion = OnionOfARun(home, "wrong-run", &st);
  EXPECT_EQ(onion, json({{"before", 2}, {"after", 2}, {"opacity", 0.5}, {"tint", true}, {"on", false},
                         {"ghosts", 0}}))
      << onion.dump();
  const json& sc = st["session_config"];
  EXPECT_EQ(sc["dropped_keys"], json::array({"onion_skin"})) << sc.dump();
  ASSERT_EQ(sc["problems"].size(), 1u) << sc.dump();
  EXPECT_NE(sc["problems"][0].get<std::string>().find("onion_skin"), std::string::npos);
  EXPECT_EQ(sc.value("corrupt_path", json()), ConfigOf(home).string() + ".corrupt");
  EXPECT_EQ(Slurp(ConfigOf(home).string() + ".corrupt"), original);
  // The other keys read as usual.
  EXPECT_EQ(sc["kept"].value("vram_ring_manual_gb", -1), 2);

  // The save writes the settings in force, not the bad value.
  const json saved = json::parse(Slurp(ConfigOf(home)), nullptr, false);
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved["onion_skin"], json({{"before", 2}, {"after", 2}, {"opacity", 0.5}, {"tint", true}}));
  EXPECT_EQ(saved.value("vram_ring_manual_gb", -1), 2);
}

}  // namespace
