// The header's layout: one line while the title's least room and the buttons
// fit, the title on its own line below that, and a compact Add when even the
// buttons alone do not fit; and the Save tooltip.
#include <gtest/gtest.h>

#include "playlist/playlist_header.h"

namespace {

TEST(PlaylistHeaderPlan, WidthsAndTheThreeForms) {
  PlaylistHeaderMeasure m;
  m.add_label = 24;
  m.open_label = 76;
  m.title_need = 200;
  // At scale 1: Add 20 + 14 + 6 + 24 + 7 + 6, Save and More 34, Open 28 + 76, three gaps of 6.
  const float add = 77, open = 104, buttons = add + 34 + 34 + open + 18;
  const float one_line_from = 110 + buttons + 12;  // the least title room is 110 (need is 200)
  struct Case {
    float width;
    bool own_line, compact;
    float title_width, buttons_width;
  } cases[] = {
      {600, false, false, 600 - buttons - 12, buttons},
      {one_line_from, false, false, 110, buttons},
      {one_line_from - 1, true, false, one_line_from - 1, buttons},
      {buttons, true, false, buttons, buttons},
      {buttons - 1, true, true, buttons - 1, buttons - add + 47},  // compact Add: 20 + 7 + 6 + 14
  };
  for (const Case& c : cases) {
    const PlaylistHeaderLayout L = PlanPlaylistHeader(c.width, 1.0f, m);
    EXPECT_EQ(L.title_own_line, c.own_line) << c.width;
    EXPECT_EQ(L.add_compact, c.compact) << c.width;
    EXPECT_FLOAT_EQ(L.title_width, c.title_width) << c.width;
    EXPECT_FLOAT_EQ(L.buttons_width, c.buttons_width) << c.width;
    EXPECT_FLOAT_EQ(L.button_height, 34);
    EXPECT_FLOAT_EQ(L.save_width, 34);
    EXPECT_FLOAT_EQ(L.open_width, open);
  }
  // A short title needs less than the least room: the line holds it.
  m.title_need = 40;
  EXPECT_FALSE(PlanPlaylistHeader(40 + buttons + 12, 1.0f, m).title_own_line);
  EXPECT_TRUE(PlanPlaylistHeader(40 + buttons + 11, 1.0f, m).title_own_line);
  // Twice the scale: the fixed lengths double, the measured ones stay; 0 reads as 1.
  m.title_need = 200;
  const PlaylistHeaderLayout big = PlanPlaylistHeader(2000, 2.0f, m);
  EXPECT_FLOAT_EQ(big.button_height, 68);
  EXPECT_FLOAT_EQ(big.gap, 12);
  EXPECT_FLOAT_EQ(big.add_width, 40 + 28 + 12 + 24 + 14 + 12);
  EXPECT_FLOAT_EQ(big.open_width, 56 + 76);
  EXPECT_FLOAT_EQ(PlanPlaylistHeader(600, 0.0f, m).buttons_width, buttons);
}

TEST(PlaylistHeaderPlan, SaveTooltipNamesTheChordOnlyWhenThereIsOne) {
  EXPECT_EQ(PlaylistSaveTooltip(""), "Save Playlist\nRight-click: Save Playlist, Save Playlist As...");
  EXPECT_EQ(PlaylistSaveTooltip("Ctrl+S"), "Save Playlist [Ctrl+S]\nRight-click: Save Playlist, Save Playlist As...");
}

}  // namespace
