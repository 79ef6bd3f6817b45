// The playlist submenu's row labels of the viewport menu.
#include "app/viewer/viewport_context_menu.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewportContextMenu, RowLabelsNumberFromOneAndFallBackToTheFileName) {
  EXPECT_EQ(ViewportRowLabel(0, "Shot 010 v3", "/m/shot_010_v3.mov"), "1. Shot 010 v3");
  EXPECT_EQ(ViewportRowLabel(9, "", "/m/plates/shot_020.mov"), "10. shot_020.mov");
}

}  // namespace
