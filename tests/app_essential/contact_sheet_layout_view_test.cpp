#include "app/essential/contact_sheet_layout_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/shell/viewer_layout.h"

namespace {

using namespace ViewLayout;

// The layout-view flag and the viewer layout stay in step whichever side
// switches, and each change is announced once.
TEST(ContactSheetLayoutView, FollowsTheViewerLayoutBothWays) {
  std::vector<std::string> events;
  ViewerLayoutServices s;
  s.context_now = [] { return ViewerLayoutContext{2, true, true, true}; };
  s.set_contact_sheet_layout_view = SetContactSheetLayoutView;
  s.broadcast_event = [&events](const std::string& line) { events.push_back(line); };
  InstallViewerLayoutServices(std::move(s));
  g_viewer_layout = kPicture;
  g_cs_layout_view = false;
  g_cs_multi_play_sync = false;

  ASSERT_FALSE(AskViewerLayout(kContactSheet, false).has_value());
  EXPECT_TRUE(g_cs_layout_view);
  EXPECT_TRUE(g_cs_multi_play_sync);
  ASSERT_FALSE(AskViewerLayout(kEdit, false).has_value());
  EXPECT_FALSE(g_cs_layout_view);
  EXPECT_EQ(g_viewer_layout, kEdit);  // turning the sheet off does not take the edit away
  EXPECT_EQ(events, (std::vector<std::string>{R"({"event":"view-changed","layout":"contact-sheet"})",
                                              R"({"event":"view-changed","layout":"edit"})"}));

  events.clear();
  SetContactSheetLayoutView(true);  // the contact sheet's own switch
  EXPECT_EQ(g_viewer_layout, kContactSheet);
  SetContactSheetLayoutView(true);  // the same value twice does nothing
  SetContactSheetLayoutView(false);
  EXPECT_EQ(g_viewer_layout, kPicture);
  EXPECT_EQ(events, (std::vector<std::string>{R"({"event":"view-changed","layout":"contact-sheet"})",
                                              R"({"event":"view-changed","layout":"picture"})"}));
  InstallViewerLayoutServices(ViewerLayoutServices{});
}

}  // namespace
