/*
 * Checks where the two-part level switch is placed and that clicking the other level asks for it.
 * Placement needs the widths of both words, which the first frame measures, so the switch appears
 * from the second frame on. The menu bar call takes the request callback, a second call at the end
 * of the frame follows it, and both the widths and the last output live in a global record that
 * the tests read.
 */
#include "ui/shell/ui_level_switch.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/shell/essential_last.h"
#include "ui/shell/interface_level.h"
#include "ui_shell/headless_ui.h"

namespace {

// The callback records the level here; -1 means that nothing was asked.
int g_asked = -1;
void Ask(int level) { g_asked = level; }

struct Ui {
  Ui() {
    ctx = uitest::CreateHeadlessContext(ImVec2(1200, 700));
    // The record is global and outlives the context, so without this reset a later test would
    // start with words already measured.
    g_ui_level_switch = UiLevelSwitchRecord{};
  }
  ~Ui() { ImGui::DestroyContext(ctx); }
  void Frame(ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    if (ImGui::BeginMainMenuBar()) {
      DrawUiLevelMenuSwitch(1000, ImGui::GetWindowHeight(), 18, Ask);
      ImGui::EndMainMenuBar();
    }
    DrawUiLevelSwitchAtFrameEnd();
    ImGui::Render();
  }
  ImGuiContext* ctx;
};

TEST(UiLevelSwitch, PlacementFromTheMeasuredWords) {
  const float none[2] = {0, 0};
  EXPECT_FALSE(PlaceUiLevelSwitch(1000, 0, 28, 20, 1, none).whole.drawn) << "drawn before the words were measured";
  const float widths[2] = {60.4f, 55.6f};
  // Widths round to 60 and 56, and each part adds 24 of padding: 84 and 80. With 3 of inset, the
  // parts run from 833 to 917 and on to 997. A height of 20 centred in 28 starts at 4.
  const UiLevelSwitchOutput o = PlaceUiLevelSwitch(1000, 0, 28, 20, 1, widths);
  ASSERT_TRUE(o.whole.drawn);
  EXPECT_FLOAT_EQ(o.whole.x1, 1000);
  EXPECT_FLOAT_EQ(o.whole.y0, 4);
  EXPECT_FLOAT_EQ(o.essential.x1 - o.essential.x0, 60 + 24);
  EXPECT_FLOAT_EQ(o.complete.x1 - o.complete.x0, 56 + 24);
  EXPECT_FLOAT_EQ(o.essential.x0, o.whole.x0 + 3);
  EXPECT_FLOAT_EQ(o.complete.x0, o.essential.x1);
  EXPECT_FLOAT_EQ(o.complete.x1, 997);
  EXPECT_FLOAT_EQ(o.essential.y0, 7);
  EXPECT_FLOAT_EQ(o.essential.y1, 21);
  const UiLevelSwitchOutput big = PlaceUiLevelSwitch(1000, 0, 28, 20, 2, widths);
  // The words are passed in already measured, so scale 2 doubles the padding to 48 but leaves the
  // 60 alone.
  EXPECT_FLOAT_EQ(big.essential.x1 - big.essential.x0, 60 + 48);
}

TEST(UiLevelSwitch, FirstFrameMeasuresThenAClickAsksForTheOtherLevel) {
  Ui ui;
  g_ui_level.store(1);
  ui.Frame(ImVec2(1, 500), false);
  EXPECT_FALSE(g_ui_level_switch.output.whole.drawn) << "nothing to place on the very first frame";
  EXPECT_GT(g_ui_level_switch.text_widths[0], 0);
  EXPECT_GT(g_ui_level_switch.text_widths[1], 0);
  ui.Frame(ImVec2(1, 500), false);
  // A copy, because the following frames overwrite the record while the click points still come
  // from this layout.
  const UiLevelSwitchOutput o = g_ui_level_switch.output;
  ASSERT_TRUE(o.whole.drawn);
  EXPECT_EQ(g_essential_last.level_switch.whole.drawn, true);
  const ImVec2 on_complete((o.complete.x0 + o.complete.x1) / 2, (o.complete.y0 + o.complete.y1) / 2);
  const ImVec2 on_essential((o.essential.x0 + o.essential.x1) / 2, (o.essential.y0 + o.essential.y1) / 2);
  g_asked = -1;
  // The present level asks nothing; the other one is asked for once.
  ui.Frame(on_complete, false);
  ui.Frame(on_complete, true);
  ui.Frame(on_complete, false);
  EXPECT_EQ(g_asked, -1);
  ui.Frame(on_essential, false);
  EXPECT_TRUE(g_ui_level_switch.output.essential_hovered);
  ui.Frame(on_essential, true);
  ui.Frame(on_essential, false);
  EXPECT_EQ(g_asked, 0);
}

}  // namespace
