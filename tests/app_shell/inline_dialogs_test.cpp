/*
 * Drives the Drop Options dialog through real ImGui frames and checks what each button leaves in
 * the shared drop state. A test raises a request by storing 1 in g_drop_state, Frames draws until
 * the dialog is up and returns its status, and Click presses a button at the rectangle found
 * there. The globals outlive each test, so SetUp and TearDown both reset them.
 */
#include "app/shell/inline_dialogs.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "playlist/row_switch.h"
#include "ui_shell/headless_ui.h"

namespace {

using nlohmann::json;

class InlineDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = uitest::CreateHeadlessContext(ImVec2(1280, 720));
    g_drop_state.store(0);
    g_dropped_is_video = false;
  }
  void TearDown() override {
    g_drop_state.store(0);
    g_dropped_is_video = false;
    ImGui::DestroyContext(ctx_);
  }
  json Frames(int n) {
    for (int i = 0; i < n; ++i) {
      ImGui::NewFrame();
      DrawInlineDialogs(DropConsumer());
      ImGui::Render();
    }
    return InlineDialogsStatusJson();
  }
  // Hovers, presses and releases the left button in the middle of `rect`.
  json Click(const json& rect) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((rect[0].get<float>() + rect[2].get<float>()) / 2, (rect[1].get<float>() + rect[3].get<float>()) / 2);
    Frames(1);
    io.MouseDown[0] = true;
    Frames(1);
    io.MouseDown[0] = false;
    // One frame for the release, which triggers the button, and one more so that the returned
    // status shows the dialog after the click.
    return Frames(2);
  }
  ImGuiContext* ctx_ = nullptr;
};

TEST_F(InlineDialogsTest, DropOptionsReplaceOrAppend) {
  struct Case {
    const char* name;
    bool movie;
    const char* press;
    int state_after;
    bool still_open;
  };
  // State 2 stands for replace, 3 for append and 0 for no choice made. A movie offers "Append
  // (Video)" instead of "Append", and pressing that changes nothing.
  const Case cases[] = {
      {"movie replaced", true, "Replace", 2, false},
      {"movie cannot be appended", true, "Append (Video)", 0, true},
      {"sequence appended", false, "Append", 3, false},
      {"sequence replaced", false, "Replace", 2, false},
  };
  for (const Case& c : cases) {
    g_dropped_is_video = c.movie;
    // Leftovers of a pending track switch, set so that the check below can see Replace clear them.
    g_switch_track_b = 1;
    g_switch_probe_waiting = true;
    g_drop_state.store(1);
    json d = Frames(3);
    EXPECT_EQ(g_drop_state.load(), 0) << c.name << ": the request is served once";
    ASSERT_EQ(d["open"], "Drop Options") << c.name << d.dump();
    ASSERT_TRUE(d["buttons"].contains(c.press)) << c.name << d.dump();
    EXPECT_EQ(d["buttons"].contains("Append"), !c.movie) << c.name;
    d = Click(d["buttons"][c.press]);
    EXPECT_EQ(g_drop_state.load(), c.state_after) << c.name;
    EXPECT_EQ(d["open"] == "Drop Options", c.still_open) << c.name << d.dump();
    if (c.state_after == 2) {
      EXPECT_EQ(g_switch_track_b, 0) << c.name;
      EXPECT_FALSE(g_switch_probe_waiting) << c.name;
    }
    if (c.still_open) {
      d = Click(d["buttons"]["Replace"]);  // closes it for the next case
      EXPECT_EQ(d["open"], "") << c.name;
    }
    g_drop_state.store(0);
  }
}

}  // namespace
