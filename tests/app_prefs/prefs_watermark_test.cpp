// The watermark controls' pure rules: cells and the five positions, the tile
// clamps, and the preset buttons' results and messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "app/prefs/prefs_watermark.h"
#include "export/viewport_watermark.h"

namespace {

TEST(WatermarkControls, CellsAndFivePositionsMapBothWays) {
  // The cells run row by row in a three by three grid. The corners 0, 2, 6 and 8 give 0, 1, 2 and
  // 3, the centre gives 4, and the middles of the edges have no counterpart and give -1.
  const int five_of_cell[9] = {0, -1, 1, -1, 4, -1, 2, -1, 3};
  for (int cell = 0; cell < 9; ++cell) EXPECT_EQ(WatermarkFixedPosOfCell(cell), five_of_cell[cell]) << cell;
  EXPECT_EQ(WatermarkFixedPosOfCell(-1), -1);
  EXPECT_EQ(WatermarkFixedPosOfCell(9), -1);
  // Every five-position value leads to a cell that leads back to it.
  for (int five = 0; five < 5; ++five) EXPECT_EQ(WatermarkFixedPosOfCell(WatermarkCellFromLegacy(five)), five);
}

TEST(WatermarkControls, TileAngleAndSpacingAreClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    // One input is tried on both ranges, -90 to 90 for the angle and 0.5 to 8 for the spacing: 0.1
    // is a fine angle but too small a spacing. NaN and infinity take the defaults, -30 and 2, not
    // an edge.
    float in, angle, spacing;
  } const cases[] = {
      {200.0f, 90.0f, 8.0f}, {-200.0f, -90.0f, 0.5f}, {0.1f, 0.1f, 0.5f},
      {3.0f, 3.0f, 3.0f},    {nan, -30.0f, 2.0f},     {inf, -30.0f, 2.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(WatermarkTileAngleClamped(c.in), c.angle) << c.in;
    EXPECT_FLOAT_EQ(WatermarkTileSpacingClamped(c.in), c.spacing) << c.in;
  }
}

// Pairs the two objects each preset action works on: the view holds the typed name, the chosen
// index and the message, and the record holds the look and the presets.
struct Fixture {
  PrefsViewState view;
  PrefsValues v;
  // strncpy fills the rest of the buffer with zeros, so a short name leaves no tail of a longer
  // one. The last byte is not written and must already be zero to end a name that fills the
  // buffer.
  void Type(const char* name) { std::strncpy(view.preset_name_edit, name, sizeof view.preset_name_edit - 1); }
};

TEST(WatermarkPresetButtons, SaveAsNewReportsEachResult) {
  Fixture f;
  // Moved off the default of 0.25, so the saved look can be seen to come from the record.
  f.v.watermark_opacity = 0.6f;
  f.Type("   ");
  EXPECT_FALSE(WatermarkPresetActions::SaveNew(f.view, f.v));
  EXPECT_EQ(f.view.preset_message, "Type a name first.");
  f.Type("Client");
  ASSERT_TRUE(WatermarkPresetActions::SaveNew(f.view, f.v));
  EXPECT_EQ(f.view.preset_message, "Saved.");
  EXPECT_EQ(f.view.preset_index, 0);
  EXPECT_STREQ(f.view.preset_name_edit, "");
  ASSERT_EQ(f.v.watermark_presets.size(), 1u);
  EXPECT_FLOAT_EQ(f.v.watermark_presets[0].look.opacity, 0.6f);
  // Names are compared without regard to case, so this clashes with "Client".
  f.Type("cLiEnT");
  EXPECT_FALSE(WatermarkPresetActions::SaveNew(f.view, f.v));
  EXPECT_EQ(f.view.preset_message, "A preset already has that name.");
  EXPECT_STREQ(f.view.preset_name_edit, "cLiEnT");  // kept for another try
  // "Client" is already the first preset, so 31 more reach the limit of 32.
  for (int i = 1; i < 32; ++i) {
    f.Type(("p" + std::to_string(i)).c_str());
    ASSERT_TRUE(WatermarkPresetActions::SaveNew(f.view, f.v)) << i;
  }
  f.Type("one too many");
  EXPECT_FALSE(WatermarkPresetActions::SaveNew(f.view, f.v));
  EXPECT_EQ(f.view.preset_message, "The list is full (32 presets).");
  EXPECT_EQ(f.v.watermark_presets.size(), 32u);
  // The refused save leaves the choice on the last preset that was saved, index 31.
  EXPECT_EQ(f.view.preset_index, 31);
}

TEST(WatermarkPresetButtons, ApplyUpdateRenameDelete) {
  Fixture f;
  WatermarkLook look;
  look.opacity = 0.9f;
  look.pos_mode = 0;
  look.cell = 8;
  f.v.watermark_presets = {{"Client", look}, {"Internal", {}}};
  f.v.watermark_fixed_pos = 0;
  f.v.show_watermark = true;

  // Nothing chosen: no action does anything.
  EXPECT_FALSE(WatermarkPresetActions::Apply(f.view, f.v));
  EXPECT_FALSE(WatermarkPresetActions::Update(f.view, f.v));
  EXPECT_EQ(f.view.preset_message, "Choose a preset first.");
  // A usable name is typed, so the refusal can only come from the missing choice.
  f.Type("X");
  EXPECT_FALSE(WatermarkPresetActions::Rename(f.view, f.v));
  EXPECT_EQ(f.view.preset_message, "Choose a preset first.");

  f.view.preset_index = 0;
  ASSERT_TRUE(WatermarkPresetActions::Apply(f.view, f.v));
  EXPECT_EQ(f.view.preset_message, "Applied.");
  EXPECT_FLOAT_EQ(f.v.watermark_opacity, 0.9f);
  EXPECT_EQ(f.v.watermark_cell, 8);
  EXPECT_EQ(f.v.watermark_fixed_pos, 3);  // the five-position value of the bottom right
  EXPECT_TRUE(f.v.show_watermark);        // not part of a look

  // Update goes the other way from Apply: it copies the record's current look into the chosen
  // preset and leaves its name.
  f.v.watermark_scale = 4.0f;
  ASSERT_TRUE(WatermarkPresetActions::Update(f.view, f.v));
  EXPECT_EQ(f.view.preset_message, "Saved over.");
  EXPECT_FLOAT_EQ(f.v.watermark_presets[0].look.scale, 4.0f);
  EXPECT_EQ(f.v.watermark_presets[0].name, "Client");

  // The cases run in order on the same preset, so each starts from the name the one before left.
  // Blanks around a name are trimmed, and a clash counts only against the other presets.
  struct RenameCase {
    const char* typed;
    bool ok;
    const char* message;
    const char* name_after;
  } const renames[] = {
      {"  ", false, "Type a name first.", "Client"},
      {"internal", false, "A preset already has that name.", "Client"},
      {"CLIENT", true, "Renamed.", "CLIENT"},  // its own name in other case
      {" Festival\t", true, "Renamed.", "Festival"},
  };
  for (const RenameCase& c : renames) {
    f.Type(c.typed);
    EXPECT_EQ(WatermarkPresetActions::Rename(f.view, f.v), c.ok) << c.typed;
    EXPECT_EQ(f.view.preset_message, c.message) << c.typed;
    EXPECT_EQ(f.v.watermark_presets[0].name, c.name_after) << c.typed;
    if (c.ok) {
      EXPECT_STREQ(f.view.preset_name_edit, "");
    }
  }

  ASSERT_TRUE(WatermarkPresetActions::Delete(f.view, f.v));
  EXPECT_EQ(f.view.preset_message, "Deleted.");
  EXPECT_EQ(f.view.preset_index, -1);
  ASSERT_EQ(f.v.watermark_presets.size(), 1u);
  EXPECT_EQ(f.v.watermark_presets[0].name, "Internal");
  // One preset is left, but deleting cleared the choice, so a repeated press removes nothing.
  EXPECT_FALSE(WatermarkPresetActions::Delete(f.view, f.v));
}

TEST(WatermarkPresetButtons, ApplyingALookWithAnEdgeCellKeepsTheFivePosition) {
  Fixture f;
  WatermarkLook look;
  look.pos_mode = 0;
  look.cell = 1;  // top centre has no five-position value
  f.v.watermark_presets = {{"Top", look}};
  // Starts at 4, the centre, so an Apply that wrote -1 or some nearby corner for the edge cell
  // would show.
  f.v.watermark_fixed_pos = 4;
  f.view.preset_index = 0;
  ASSERT_TRUE(WatermarkPresetActions::Apply(f.view, f.v));
  EXPECT_EQ(f.v.watermark_cell, 1);
  EXPECT_EQ(f.v.watermark_fixed_pos, 4);
}

}  // namespace
