// The "watermark" block's button and popover members: reported only while
// their records are recent, the popover with a tighter window than the
// button, and controls not drawn as null.
#include <gtest/gtest.h>

#include <imgui.h>

#include "app/prefs/watermark_popover.h"
#include "app/viewer/viewer_info_marks.h"
#include "tests/ui_shell/headless_ui.h"

namespace {

// Records a button and a popover as if they had just been drawn, then lets empty frames pass and
// watches the JSON members expire. The records are globals stamped with ImGui's frame count, so
// running a frame is the only way they age here. The popover is still reported at age one and
// closed at two; the button lasts through two and is null at three.
void EmptyFrame() {
  ImGui::NewFrame();
  ImGui::Render();
}

TEST(WatermarkStatus, ButtonAndPopoverWhileRecent) {
  uitest::HeadlessUi ui(ImVec2(800, 600));
  EmptyFrame();
  g_watermark_button_rect = {10, 500, 37, 527, true};
  g_watermark_button_frame = ImGui::GetFrameCount();
  WatermarkPopoverOutput o;
  o.open = true;
  o.window = {10, 100, 330, 494, true};
  o.enable = {24, 130, 200, 150, true};
  o.modes[2] = {200, 200, 300, 228, true};
  // Each cell's left edge equals its index, so reading 8 from the last cell also proves the order.
  for (int i = 0; i < 9; ++i) o.cells[i] = {float(i), 300, float(i) + 22, 322, true};
  g_watermark_popover_out = o;
  g_watermark_popover_frame = ImGui::GetFrameCount();

  nlohmann::json w = WatermarkStatusJson();
  EXPECT_EQ(w["button"], nlohmann::json::array({10.0, 500.0, 37.0, 527.0}));
  const nlohmann::json& pop = w["popover"];
  ASSERT_EQ(pop.value("open", false), true) << pop.dump();
  // An exact count, so a member added to or dropped from the popover block must be reflected here.
  EXPECT_EQ(pop.size(), 13u);
  EXPECT_EQ(pop["window"], nlohmann::json::array({10.0, 100.0, 330.0, 494.0}));
  EXPECT_TRUE(pop["text"].is_null()) << "a control not drawn reads null";
  EXPECT_TRUE(pop["angle"].is_null());
  ASSERT_EQ(pop["types"].size(), 2u);
  ASSERT_EQ(pop["sources"].size(), 2u);
  ASSERT_EQ(pop["modes"].size(), 3u);
  ASSERT_EQ(pop["cells"].size(), 9u);
  EXPECT_TRUE(pop["modes"][0].is_null());
  EXPECT_EQ(pop["modes"][2], nlohmann::json::array({200.0, 200.0, 300.0, 228.0}));
  EXPECT_EQ(pop["cells"][8][0], 8.0);

  EmptyFrame();
  EXPECT_TRUE(WatermarkStatusJson()["popover"].value("open", false)) << "one frame old";
  EmptyFrame();
  w = WatermarkStatusJson();
  EXPECT_EQ(w["popover"], nlohmann::json({{"open", false}})) << "two frames old";
  EXPECT_TRUE(w["button"].is_array()) << "the button keeps two frames";
  EmptyFrame();
  EXPECT_TRUE(WatermarkStatusJson()["button"].is_null());
}

}  // namespace
