/*
 * Tests the about popup: its version line, the label of its copy button over time, and its opening
 * in a headless ImGui context with system info from an installed source.
 */
#include "ui/shell/about_popup.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/shell/third_party_notices.h"
#include "ui_shell/headless_ui.h"

namespace {

// The build number shows only when the full version is the short one plus a single all-digit part;
// leading zeros go, but "000" still reads 0. Anything else falls back to the short version alone.
TEST(AboutPopup, VersionText) {
  EXPECT_EQ(VestrelVersion::AboutVersionText("1.0", "1.0.0630"), "Version 1.0 (build 630)");
  EXPECT_EQ(VestrelVersion::AboutVersionText("1.0", "1.0.000"), "Version 1.0 (build 0)");
  EXPECT_EQ(VestrelVersion::AboutVersionText("1.0", "1.0"), "Version 1.0");
  EXPECT_EQ(VestrelVersion::AboutVersionText("1.0", "1.0.1.2"), "Version 1.0");
  EXPECT_EQ(VestrelVersion::AboutVersionText("1.0", "1.0.x"), "Version 1.0");
}

TEST(AboutPopup, CopyLabelHoldsTwoSeconds) {
  // ImGui takes the widget's ID from the part after ###, so the button stays the same one while
  // its visible text changes.
  EXPECT_STREQ(AboutCopyLabel(10.0, -1.0), "Copy System Info###about_copy_system_info");
  EXPECT_STREQ(AboutCopyLabel(10.0, 9.0), "Copied###about_copy_system_info");
  EXPECT_STREQ(AboutCopyLabel(11.5, 9.6), "Copied###about_copy_system_info");  // a second copy restarts it
  EXPECT_STREQ(AboutCopyLabel(12.0, 9.0), "Copy System Info###about_copy_system_info");
}

TEST(AboutPopup, OpensWithAFreshSnapshotAndCloses) {
  ImGuiContext* ctx = uitest::CreateHeadlessContext(ImVec2(1280, 720));
  int collected = 0;
  AboutPopupSources src;
  src.short_version = "1.0";
  src.full_version = "1.0.0630";
  src.collect = [&] {
    ++collected;
    SystemInfo info;
    info.commit = "abc123";
    return info;
  };
  SetAboutPopupSources(src);
  g_show_about_popup = true;
  for (int i = 0; i < 3; ++i) {
    ImGui::NewFrame();
    DrawAboutPopup(0, 1.0);
    ImGui::Render();
  }
  // The flag is a request, cleared once taken; the popup stays active without it, and three frames
  // collect the info just once.
  EXPECT_FALSE(g_show_about_popup);
  EXPECT_EQ(collected, 1);
  EXPECT_EQ(g_about_system_info.commit, "abc123");
  ImGuiWindow* popup = ImGui::FindWindowByName("About Vestrel Review");
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->Active);
  // Centred on the main viewport.
  EXPECT_NEAR(popup->Pos.x + popup->Size.x / 2, 640, 1.0);
  // The installed collect function refers to a local of this test, so it must be replaced before
  // the test returns.
  SetAboutPopupSources(AboutPopupSources());
  ImGui::DestroyContext(ctx);
}

}  // namespace
