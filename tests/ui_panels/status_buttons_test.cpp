/*
 * Tests the status button panel from its pure helpers up to real clicks. The helpers give the
 * summary text, the widths of the bar segments, the panel height and the chord to show, and are
 * checked on plain values. StatusButtonsModelFor then turns facts about the selection and the
 * current shot into labels, tooltips and the enabled and lit states. The last test passes a
 * hand-filled model to DrawStatusButtons through the Frame helper, which runs one headless ImGui
 * frame per call, so a click is a sequence of calls in a fixed order.
 */
#include <gtest/gtest.h>

#include "tests/ui_shell/headless_ui.h"
#include "ui/panels/status_buttons.h"
#include "ui/panels/status_buttons_model.h"

TEST(StatusButtons, SummaryText) {
  struct Case {
    int p, a, n;
    const char* text;
  };
  // Decided is a + n out of p + a + n. The percentage is cut, not rounded, so 2 of 3 reads 66%.
  // Only a total of 1 takes the singular "shot", and a total of 0 reads 0% instead of dividing by
  // zero.
  for (const Case& c : {Case{1, 0, 0, "0 / 1 shot decided (0%)"}, Case{0, 1, 0, "1 / 1 shot decided (100%)"},
                        Case{7, 2, 1, "3 / 10 shots decided (30%)"}, Case{0, 0, 0, "0 / 0 shots decided (0%)"},
                        Case{1, 1, 1, "2 / 3 shots decided (66%)"}})
    EXPECT_EQ(StatusSummaryText(c.p, c.a, c.n), c.text);
}

// Widths keep the order of the counts. A count of zero gets no width and no gap, so (302 - 2) / 3
// gives 100 per shot here and the third segment gets 200.
TEST(StatusButtons, BarSegmentsFillTheWidth) {
  // Counts 1, 0, 2: two segments, one gap, summing to the width less that gap.
  std::array<float, 3> w = StatusBarSegmentWidths(1, 0, 2, 302, 2);
  EXPECT_EQ(w[1], 0);
  EXPECT_EQ(w[0], 100);
  EXPECT_EQ(w[0] + w[2], 300);
  // Three segments need two gaps: 100 - 2 * 2 leaves 96.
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
  m.notes_panel = true;
  EXPECT_EQ(StatusButtonsHeight(m), 72);
  // The scale applies to the whole height, summary included: 72 * 2 = 144.
  m.scale = 2;
  EXPECT_EQ(StatusButtonsHeight(m), 144);
  m.scale = -1;  // reads as 1
  EXPECT_EQ(StatusButtonsHeight(m), 72);
}

// The buttons are enabled when there is a pick or a current row. A status is lit only for the shot
// on screen with nothing picked, and only if it is a known one; -1 lights none. Labels and
// tooltips are indexed by button, where Approved is 2, while its status value is 1.
TEST(StatusButtons, ModelLabelsTooltipsAndLitState) {
  struct Case {
    const char* what;
    int32_t selected, current_row, current_status;
    std::array<std::string, 3> chords;
    bool enabled;
    int32_t lit;
    const char* approved_label;
    const char* approved_tooltip;
  };
  const Case cases[] = {
      {"shot on screen", 0, 2, 1, {"1", "2", "3"}, true, 1, "3 Approved",
       "Set the shot on screen to Approved (its key also moves to the next shot)"},
      {"no chords", 0, 0, 0, {"", "", ""}, true, 0, "Approved",
       "Set the shot on screen to Approved (its key also moves to the next shot)"},
      {"two valid picks", 2, 0, 1, {"1", "2", "Ctrl+3"}, true, -1, "Ctrl+3 Approved",
       "Set the 2 selected shots to Approved (its key: the shot on screen only)"},
      {"no current row, no pick", 0, -1, -1, {"1", "2", "3"}, false, -1, "3 Approved",
       "Set the shot on screen to Approved (its key also moves to the next shot)"},
      {"picks, no current row", 3, -1, -1, {"", "", ""}, true, -1, "Approved",
       "Set the 3 selected shots to Approved (its key: the shot on screen only)"},
      {"odd status lights nothing", 0, 1, 7, {"", "", ""}, true, -1, "Approved",
       "Set the shot on screen to Approved (its key also moves to the next shot)"},
  };
  for (const Case& c : cases) {
    StatusButtonsFacts f;
    f.selected = c.selected;
    f.current_row = c.current_row;
    f.current_status = c.current_status;
    f.chords = c.chords;
    const StatusButtonsModel m = StatusButtonsModelFor(f, false);
    EXPECT_EQ(m.enabled, c.enabled) << c.what;
    EXPECT_EQ(m.lit_status, c.lit) << c.what;
    EXPECT_EQ(m.labels[2], c.approved_label) << c.what;
    EXPECT_EQ(m.tooltips[2], c.approved_tooltip) << c.what;
    EXPECT_FALSE(m.notes_panel);
  }
  // The chord goes in front of the name with one space; an empty chord leaves the bare name,
  // without a leading space.
  StatusButtonsFacts f;
  f.chords = {"1", "", "Keypad 3"};
  const StatusButtonsModel m = StatusButtonsModelFor(f, true);
  EXPECT_EQ(m.labels[0], "1 Not Approved");
  EXPECT_EQ(m.labels[1], "Pending");
  EXPECT_EQ(m.labels[2], "Keypad 3 Approved");
  EXPECT_TRUE(m.notes_panel);
}

TEST(StatusButtons, ChordIsThePrimaryElseTheAlternate) {
  const Shortcut none{}, three{51, false, false, false}, pad3{323, false, true, false};
  EXPECT_EQ(StatusButtonChord(three, pad3), three);
  EXPECT_EQ(StatusButtonChord(none, pad3), pad3);  // no primary: the alternate shows
  EXPECT_EQ(StatusButtonChord(none, none), none);
}

namespace {
// One frame of the buttons at (10, 10), 300 wide, with the mouse at `mouse`.
StatusButtonsOut Frame(const StatusButtonsModel& m, ImVec2 mouse, bool down) {
  // The mouse state has to be set before NewFrame, which compares it with the last frame to find
  // hover, press and release.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = mouse;
  io.MouseDown[0] = down;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 300));
  ImGui::Begin("buttons", nullptr, ImGuiWindowFlags_NoDecoration);
  // The fixed window and cursor positions make the returned rectangles absolute, so the tests can
  // compare plain numbers.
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
  m.notes_panel = true;
  m.pending = 1;
  m.not_approved = 2;
  // The pointer is far outside the window, so this frame only yields the layout.
  StatusButtonsOut out = Frame(m, ImVec2(-100, -100), false);
  ASSERT_TRUE(out.buttons[0].drawn);
  // w = floor((300 - 12) / 3) = 96; the last ends at the width.
  EXPECT_EQ(out.buttons[0].x0, 10);
  EXPECT_EQ(out.buttons[0].x1, 106);
  // The gap is 6: 106 + 6 = 112. The second button ends at 208, so the third runs from 214 to 310.
  EXPECT_EQ(out.buttons[1].x0, 112);
  EXPECT_EQ(out.buttons[2].x1, 310);
  EXPECT_EQ(out.buttons[2].y0, 16);
  EXPECT_EQ(out.buttons[2].y1, 44);
  EXPECT_EQ(out.whole.y1 - out.whole.y0, 72);
  EXPECT_TRUE(out.bar.drawn);
  EXPECT_EQ(out.bar.x1 - out.bar.x0, 300);
  // Press and release over "Approved".
  const ImVec2 approved((out.buttons[2].x0 + out.buttons[2].x1) / 2, 30);
  // A click takes three frames: the pointer arrives with the button up, presses, then releases.
  // Only the release frame's result is read.
  Frame(m, approved, false);
  Frame(m, approved, true);
  out = Frame(m, approved, false);
  // The result is the status value, not the button index: buttons[2] reports 1.
  EXPECT_EQ(out.clicked, 1);
  // Disabled: the same click reports nothing.
  m.enabled = false;
  Frame(m, approved, false);
  Frame(m, approved, true);
  out = Frame(m, approved, false);
  EXPECT_EQ(out.clicked, -1);
}
