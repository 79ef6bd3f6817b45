#include <gtest/gtest.h>

#include "tests/ui_shell/headless_ui.h"
#include "ui/panels/status_buttons.h"
#include "ui/panels/status_buttons_model.h"

TEST(StatusButtons, SummaryText) {
  struct Case {
    int p, a, n;
    const char* text;
  };
  for (const Case& c : {Case{1, 0, 0, "0 / 1 shot decided (0%)"}, Case{0, 1, 0, "1 / 1 shot decided (100%)"},
                        Case{7, 2, 1, "3 / 10 shots decided (30%)"}, Case{0, 0, 0, "0 / 0 shots decided (0%)"},
                        Case{1, 1, 1, "2 / 3 shots decided (66%)"}})
    EXPECT_EQ(StatusSummaryText(c.p, c.a, c.n), c.text);
}

TEST(StatusButtons, BarSegmentsFillTheWidth) {
  // Counts 1, 0, 2: two segments, one gap, summing to the width less that gap.
  std::array<float, 3> w = StatusBarSegmentWidths(1, 0, 2, 302, 2);
  EXPECT_EQ(w[1], 0);
  EXPECT_EQ(w[0], 100);
  EXPECT_EQ(w[0] + w[2], 300);
  w = StatusBarSegmentWidths(1, 1, 1, 100, 2);
  EXPECT_EQ(w[0] + w[1] + w[2], 96);
  w = StatusBarSegmentWidths(0, 0, 0, 100, 2);
  EXPECT_EQ(w[0] + w[1] + w[2], 0);
  w = StatusBarSegmentWidths(1, 1, 0, 1, 2);  // no room once the gap is taken
  EXPECT_EQ(w[0] + w[1] + w[2], 0);
}

TEST(StatusButtons, HeightWithAndWithoutSummary) {
  StatusButtonsModel m;
  EXPECT_EQ(StatusButtonsHeight(m), 40);
  m.show_summary = true;
  EXPECT_EQ(StatusButtonsHeight(m), 72);
  m.scale = 2;
  EXPECT_EQ(StatusButtonsHeight(m), 144);
  m.scale = -1;  // reads as 1
  EXPECT_EQ(StatusButtonsHeight(m), 72);
}

TEST(StatusButtons, ModelForOneShotAndForAPick) {
  StatusButtonsFacts f;
  f.current_row = 2;
  f.current_status = 1;
  StatusButtonsModel m = StatusButtonsModelFor(f, false);
  EXPECT_TRUE(m.enabled);
  EXPECT_EQ(m.current, 1);
  EXPECT_EQ(m.labels[0], "Not Approved");
  EXPECT_EQ(m.tooltips[2], "Set the shot on screen to Approved (its key also moves to the next shot)");
  f.picked = 3;
  f.picked_status = -1;
  m = StatusButtonsModelFor(f, true);
  EXPECT_EQ(m.current, -1);  // mixed statuses: no button is theirs
  EXPECT_TRUE(m.show_summary);
  EXPECT_EQ(m.tooltips[1], "Set the 3 selected shots to Pending (its key: the shot on screen only)");
  StatusButtonsFacts none;
  EXPECT_FALSE(StatusButtonsModelFor(none, false).enabled);
}

namespace {
// One frame of the buttons at (10, 10), 300 wide, with the mouse at `mouse`.
StatusButtonsOut Frame(const StatusButtonsModel& m, ImVec2 mouse, bool down) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = mouse;
  io.MouseDown[0] = down;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 300));
  ImGui::Begin("buttons", nullptr, ImGuiWindowFlags_NoDecoration);
  ImGui::SetCursorScreenPos(ImVec2(10, 10));
  const StatusButtonsOut out = DrawStatusButtons(m, 300);
  ImGui::End();
  ImGui::EndFrame();
  return out;
}
}  // namespace

TEST(StatusButtons, ClicksAndRectangles) {
  uitest::HeadlessUi ui(ImVec2(400, 300));
  StatusButtonsModel m;
  m.labels = {"Not Approved", "Pending", "Approved"};
  m.show_summary = true;
  m.pending = 1;
  m.not_approved = 2;
  StatusButtonsOut out = Frame(m, ImVec2(-100, -100), false);
  ASSERT_TRUE(out.buttons[0].drawn);
  // w = floor((300 - 12) / 3) = 96; the last ends at the width.
  EXPECT_EQ(out.buttons[0].x0, 10);
  EXPECT_EQ(out.buttons[0].x1, 106);
  EXPECT_EQ(out.buttons[1].x0, 112);
  EXPECT_EQ(out.buttons[2].x1, 310);
  EXPECT_EQ(out.buttons[2].y0, 16);
  EXPECT_EQ(out.buttons[2].y1, 44);
  EXPECT_EQ(out.whole.y1 - out.whole.y0, 72);
  EXPECT_TRUE(out.bar.drawn);
  EXPECT_EQ(out.bar.x1 - out.bar.x0, 300);
  // Press and release over "Approved".
  const ImVec2 approved((out.buttons[2].x0 + out.buttons[2].x1) / 2, 30);
  Frame(m, approved, false);
  Frame(m, approved, true);
  out = Frame(m, approved, false);
  EXPECT_EQ(out.clicked, 1);
  // Disabled: the same click reports nothing.
  m.enabled = false;
  Frame(m, approved, false);
  Frame(m, approved, true);
  out = Frame(m, approved, false);
  EXPECT_EQ(out.clicked, -1);
}
