// The height the panels keep for the edit band, and the one-line choice
// read back from the session configuration.
#include <gtest/gtest.h>

#include "app/timeline/edit_band.h"
#include "app/timeline/timeline_window.h"

namespace {

TEST(EditBand, ExtraHeightOnlyForTheEditAtTheCompleteLevel) {
  struct Case {
    bool edit, complete;
    float line_h, scale, spacing, px;
  };
  const Case cases[] = {
      {true, true, 16, 1, 4, 44},      // 16 + 4 + 14 + 6, then the spacing
      {true, true, 16, 2, 8, 72},      // 16 + 8 + 28 + 12 + 8
      {true, true, 16, 0, 4, 44},      // no scale: the unscaled sizes
      {false, true, 16, 1, 4, 0},
      {true, false, 16, 1, 4, 0},
      {true, true, -60, 1, 4, 0},      // never negative
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(EditBandExtraPxFor(c.edit, c.complete, c.line_h, c.scale, c.spacing), c.px)
        << c.edit << c.complete << " " << c.scale;
}

TEST(EditBand, OneLineChoicePerLevelFromTheSessionConfiguration) {
  g_timeline_one_line[0] = g_timeline_one_line[1] = false;
  ApplyTimelineWindowSettings(nlohmann::json{{"timeline_one_line", {false, true}}});
  EXPECT_FALSE(g_timeline_one_line[0]);
  EXPECT_TRUE(g_timeline_one_line[1]);
  // A wrong entry keeps its flag; a short list sets what it has.
  ApplyTimelineWindowSettings(nlohmann::json{{"timeline_one_line", {true, "yes"}}});
  EXPECT_TRUE(g_timeline_one_line[0]);
  EXPECT_TRUE(g_timeline_one_line[1]);
  ApplyTimelineWindowSettings(nlohmann::json{{"timeline_one_line", {false}}});
  EXPECT_FALSE(g_timeline_one_line[0]);
  EXPECT_TRUE(g_timeline_one_line[1]);
  ApplyTimelineWindowSettings(nlohmann::json{{"timeline_one_line", true}});
  EXPECT_TRUE(g_timeline_one_line[1]);
  g_timeline_one_line[0] = g_timeline_one_line[1] = false;
}

}  // namespace
