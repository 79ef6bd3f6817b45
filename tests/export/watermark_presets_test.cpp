// Named watermark looks: the name rule, lookup and append results, and the
// JSON form kept in the session configuration.
#include <gtest/gtest.h>

#include "export/watermark_presets.h"

namespace {

using nlohmann::json;

std::vector<WatermarkPreset> Named(std::initializer_list<const char*> names) {
  std::vector<WatermarkPreset> list;
  for (const char* n : names) list.push_back({n, {}});
  return list;
}

TEST(WatermarkPresetName, TrimsAndCutsOnACharacterBoundary) {
  const std::string e_acute = "\xC3\xA9";  // two bytes
  struct Case {
    std::string in, out;
  } const cases[] = {
      {"  Client \t\r\n", "Client"},
      {" \t ", ""},
      {"", ""},
      {"In ternal", "In ternal"},
      {std::string(64, 'a'), std::string(64, 'a')},
      {std::string(70, 'b'), std::string(64, 'b')},
      // 63 bytes then a two-byte letter: cutting at 64 would split it.
      {std::string(63, 'c') + e_acute, std::string(63, 'c')},
      // The cut leaves a blank at the end, which goes too.
      {std::string(60, 'd') + "    xyz", std::string(60, 'd')},
  };
  for (const Case& c : cases) EXPECT_EQ(WatermarkPresetName(c.in), c.out) << c.in;
}

TEST(WatermarkPresets, FindFoldsAsciiCaseAndAddReportsEachRefusal) {
  auto list = Named({"Client", "Internal"});
  EXPECT_EQ(FindWatermarkPreset(list, "client"), 0);
  EXPECT_EQ(FindWatermarkPreset(list, "  INTERNAL "), 1);
  EXPECT_EQ(FindWatermarkPreset(list, "Intern"), -1);
  EXPECT_EQ(FindWatermarkPreset(list, "   "), -1);

  WatermarkLook look;
  look.opacity = 0.8f;
  EXPECT_EQ(AddWatermarkPreset(list, "  ", look), 1);
  EXPECT_EQ(AddWatermarkPreset(list, "CLIENT", look), 2);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(AddWatermarkPreset(list, " Festival ", look), 0);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].name, "Festival");
  EXPECT_FLOAT_EQ(list[2].look.opacity, 0.8f);

  while (list.size() < kWatermarkPresetMax) ASSERT_EQ(AddWatermarkPreset(list, "p" + std::to_string(list.size()), look), 0);
  EXPECT_EQ(AddWatermarkPreset(list, "the 33rd", look), 4);
  EXPECT_EQ(list.size(), 32u);
  // A taken name is reported as such even on a full list.
  EXPECT_EQ(AddWatermarkPreset(list, "festival", look), 2);
}

TEST(WatermarkPresets, JsonRoundTripAndLenientRead) {
  WatermarkLook look;
  look.type = 1;
  look.source = 1;
  look.show_ip = false;
  look.custom_text = "FOR {user}";
  look.image_path = "/tmp/logo.png";
  look.pos_mode = 2;
  look.cell = 8;
  look.scale = 3.5f;
  look.opacity = 0.5f;
  look.tile_angle = 45.0f;
  look.tile_spacing = 4.0f;
  look.legibility = 1;
  const std::vector<WatermarkPreset> list = {{"Client", look}, {"Plain", {}}};
  const json j = WatermarkPresetsToJson(list);
  ASSERT_TRUE(j.is_array());
  EXPECT_EQ(j[0]["legibility"], "outline");
  EXPECT_EQ(j[1]["legibility"], "shadow");
  EXPECT_EQ(WatermarkPresetsFromJson(j), list);

  // Bad items are dropped, a wrong-typed member keeps its built-in value and
  // out-of-range numbers come back into range.
  const json mixed = json::array({
      42,
      {{"opacity", 0.5}},
      {{"name", 7}},
      {{"name", "  "}},
      {{"name", "A"}, {"opacity", "high"}, {"cell", 12}, {"tile_angle", 200}, {"tile_spacing", 0.1},
       {"legibility", "OFF"}},
      {{"name", "a"}},
  });
  const auto read = WatermarkPresetsFromJson(mixed);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, "A");
  EXPECT_FLOAT_EQ(read[0].look.opacity, 0.25f);
  EXPECT_EQ(read[0].look.cell, 6);
  EXPECT_FLOAT_EQ(read[0].look.tile_angle, 90.0f);
  EXPECT_FLOAT_EQ(read[0].look.tile_spacing, 0.5f);
  EXPECT_EQ(read[0].look.legibility, 0);
  EXPECT_TRUE(WatermarkPresetsFromJson(json::object()).empty());
}

}  // namespace
