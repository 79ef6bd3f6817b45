// The top bar's sizes, its place text and clip name, and when it shows.
#include "ui/shell/top_bar.h"

#include <gtest/gtest.h>

namespace {

TEST(TopBar, HeightPlaceAndClipName) {
  EXPECT_EQ(TopBarHeight(1.0f), 42.0f);
  EXPECT_EQ(TopBarHeight(1.5f), 63.0f);
  EXPECT_EQ(TopBarHeight(0.0f), 42.0f);
  EXPECT_EQ(TopBarHeight(-2.0f), 42.0f);

  EXPECT_EQ(TopBarPlaceText(""), "Local Player");
  EXPECT_EQ(TopBarPlaceText("shot_010.mov"), "Local Player > shot_010.mov");

  EXPECT_EQ(TopBarClipName(false, "/m/shot_010.mov", ""), "");  // no row, or one outside the playlist
  EXPECT_EQ(TopBarClipName(true, "/m/shot_010.mov", ""), "shot_010.mov");
  // A row rendered from an SWF file names the SWF, not the rendered frames.
  EXPECT_EQ(TopBarClipName(true, "/cache/anim/anim.0001.png", "/m/anim.swf"), "anim.swf");
}

TEST(TopBar, ShownAtTheEssentialLevelOnlyOnceOpenedThere) {
  EXPECT_TRUE(TopBarShown(true, 1, false));
  EXPECT_FALSE(TopBarShown(false, 1, true));
  EXPECT_FALSE(TopBarShown(true, 0, false));
  EXPECT_TRUE(TopBarShown(true, 0, true));
}

}  // namespace
