/*
 * Checks the geometry, text handling and input rules of the skin's widgets. Pure size functions
 * are called directly, text measures run inside a bare frame, and clicks go through Ui, which
 * builds a host window afresh for each frame with a given mouse state. A click therefore takes
 * several frames: one that creates the window under the mouse, one with the button down and one
 * with it up again.
 */
#include "ui/shell/skin_widgets.h"

#include <cstring>

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui_shell/headless_ui.h"

namespace {

// A headless interface with one window to build widgets in.
struct Ui {
  Ui() { ctx = uitest::CreateHeadlessContext(ImVec2(800, 600)); }
  ~Ui() { ImGui::DestroyContext(ctx); }
  // Runs one frame with the mouse at `mouse`, button down or up.
  template <class F>
  void Frame(ImVec2 mouse, bool down, F&& body) {
    // The mouse state must be set before NewFrame, which compares it with the previous frame to
    // find presses and releases.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    body();
    ImGui::End();
    ImGui::Render();
  }
  ImGuiContext* ctx;
};

// An inset of 3 on both sides leaves 294 of 300, and two gaps of 2 leave 290. A third is 96.67, so
// the first two segments round to 97 and the last takes the remaining 96, which makes it end
// exactly at 297. The height is 28 - 6 = 22.
TEST(SkinWidgets, SegmentsOfThreeAtScaleOne) {
  const auto r = SkinSegmentRects(ImVec2(0, 0), ImVec2(300, 28), 3, 1.0f, nullptr);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_FLOAT_EQ(r[0].max.x - r[0].min.x, 97);
  EXPECT_FLOAT_EQ(r[1].max.x - r[1].min.x, 97);
  EXPECT_FLOAT_EQ(r[2].max.x - r[2].min.x, 96);
  EXPECT_FLOAT_EQ(r[1].min.x - r[0].max.x, 2);
  EXPECT_FLOAT_EQ(r[0].max.y - r[0].min.y, 22);
  EXPECT_FLOAT_EQ(r[2].max.x, 297);
  const float weights[] = {0.25f};
  const auto two = SkinSegmentRects(ImVec2(0, 0), ImVec2(300, 28), 2, 1.0f, weights);
  EXPECT_FLOAT_EQ(two[0].max.x - two[0].min.x, 73);  // round(292 * 0.25)
  EXPECT_FLOAT_EQ(two[1].max.x, 297);
}

TEST(SkinWidgets, ClickingASegmentReportsItOnce) {
  Ui ui;
  const char* labels[] = {"One##s", "Two##s", "Three##s"};
  // Starts at -2, which is neither a segment nor the -1 for no click, so a frame that never ran
  // the body would show.
  int got = -2;
  auto draw = [&] { got = SkinSegmented(labels, 3, 0, ImVec2(300, 28), 1.0f, nullptr, nullptr); };
  // The point (250, 114) lies in the second segment, which spans x from 202 to 299.
  const ImVec2 second(100 + 150, 100 + 14);
  ui.Frame(second, false, draw);
  ui.Frame(second, true, draw);
  // The press alone reports nothing; the index comes in the frame of the release, and the next
  // frame is back to -1.
  EXPECT_EQ(got, -1);
  ui.Frame(second, false, draw);
  EXPECT_EQ(got, 1);
  ui.Frame(second, false, draw);
  EXPECT_EQ(got, -1);
}

TEST(SkinWidgets, SearchClearEmptiesTheFirstByteOnly) {
  Ui ui;
  char buf[8] = "abc";
  bool cleared = false;
  const ImVec2 fmin(100, 100), fmax(300, 130);
  auto draw = [&] { cleared = SkinSearchClear("##clear", buf, 1.0f, fmin, fmax); };
  // The button sits at the right end of the field, here around x = 289, halfway between 100 and
  // 130.
  const ImVec2 at(300 - 11, 115);
  ui.Frame(at, false, draw);
  ui.Frame(at, true, draw);
  ui.Frame(at, false, draw);
  EXPECT_TRUE(cleared);
  EXPECT_EQ(buf[0], '\0');
  // Clearing writes just a terminator at the start, so the old bytes behind it stay in the buffer.
  EXPECT_EQ(buf[1], 'b');
  ui.Frame(at, false, draw);
  EXPECT_FALSE(cleared);  // an empty field has no button
}

// Colons and spaces are dropped from the end for as long as there are some, so "a: b : " loses its
// last colon but keeps the inner one, and a text of nothing else becomes empty.
TEST(SkinWidgets, CaptionsDropTrailingColonsAndShout) {
  Ui ui;
  EXPECT_EQ(SkinCaptionText("Volume:"), "VOLUME");
  EXPECT_EQ(SkinCaptionText("a: b : "), "A: B");
  EXPECT_EQ(SkinCaptionText(":: :"), "");
  ImGui::NewFrame();
  EXPECT_FLOAT_EQ(SkinCaptionWidth(":: ", nullptr, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(SkinCaptionWidth("Volume:", nullptr, 1.0f), SkinCaptionWidth("VOLUME", nullptr, 1.0f));
  EXPECT_GT(SkinCaptionWidth("Volume", nullptr, 2.0f), SkinCaptionWidth("Volume", nullptr, 1.0f));
  ImGui::EndFrame();
}

TEST(SkinWidgets, EllipsizeNeverCutsACharacter) {
  Ui ui;
  ImGui::NewFrame();
  // The literal is split because a hex escape takes as many hex digits as follow, and "f" would be
  // read as part of it.
  const std::string text = "abcd\xC3\xA9" "fghij";  // é is two bytes
  // A width of 0 means no limit, while 1, too narrow even for the dots, still gives the dots.
  EXPECT_EQ(EllipsizeTextToWidth(text, 0), text);
  EXPECT_EQ(EllipsizeTextToWidth(text, 10000), text);
  EXPECT_EQ(EllipsizeTextToWidth(text, 1), "...");
  const float dots = ImGui::CalcTextSize("...").x;
  const float upto_e = ImGui::CalcTextSize("abcd\xC3\xA9").x;
  // Room for "abcd" and half of é: the cut stops before it.
  const std::string cut = EllipsizeTextToWidth(text, upto_e + dots - 1);
  EXPECT_EQ(cut, "abcd...");
  ImGui::EndFrame();
}

// The three tags take a common width so that they line up whichever is shown; an index beyond them
// gives an empty box.
TEST(SkinWidgets, StatusTagsShareOneWidth) {
  Ui ui;
  ImGui::NewFrame();
  const ImVec2 a = StatusTagBox(0), b = StatusTagBox(1), c = StatusTagBox(2), none = StatusTagBox(3);
  EXPECT_GT(a.x, 0);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(b.x, c.x);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
  ImGui::EndFrame();
  EXPECT_FLOAT_EQ(SkinStatusPillWidthFor(50, 16, 1.0f), 20 + 13 + 4 + 50 + 6 + 7);
  // A scale of 0 counts as 1: both calls add up to 100.
  EXPECT_FLOAT_EQ(SkinStatusPillWidthFor(50, 16, 0), 13 + 4 + 50 + 6 + 7 + 20);
  EXPECT_FLOAT_EQ(SkinTextButtonSize(ImVec2(0, 0), 40, 16, true, 14, 1.0f).x, 20 + 40 + 14 + 6);
  EXPECT_FLOAT_EQ(SkinTextButtonSize(ImVec2(0, 0), 40, 16, false, 14, 1.0f).y, 28);
}

TEST(SkinWidgets, TextTopCentresCapitalsInTheBand) {
  Ui ui;
  ImGui::NewFrame();
  // Size 16 in a band 0 to 40: baseline floor(20 + 4.37 + 0.5) = 24, ascent
  // ceil(12.37) = 13, and the built-in font's glyph offset of 1 at 13 px
  // scaled to 16 px is 1.
  EXPECT_FLOAT_EQ(SkinTextTopIn(nullptr, 16, 0, 40), 24 - (13 + 1));
  // Moving the band down by 100 moves the text by exactly 100, from 10 to 110.
  EXPECT_FLOAT_EQ(SkinTextTopIn(nullptr, 16, 100, 140), 124 - (13 + 1));
  ImGui::EndFrame();
}

}  // namespace

// Two clocks must both have reached the rest time: how long the pointer has been on the item and
// how long ago the panel last scrolled. Otherwise a control that scrolls under the pointer would
// swallow the rest of the same wheel movement. Reaching the limit exactly is enough, as the first
// case shows, and a held item skips both clocks.
TEST(SkinWidgets, TheWheelEditsAControlOnlyOnceThePointerRestsOnIt) {
  const double rest = kSkinWheelRestSeconds;
  struct Case {
    const char* name;
    bool active, hovered;
    double hovered_for, since_scroll;
    bool edits;
  };
  const Case cases[] = {
      {"rested, no scroll for a while", false, true, rest, 10.0, true},
      {"just carried under the pointer by a scroll", false, true, 0.0, 0.0, false},
      {"rested long but the panel scrolled a moment ago", false, true, 5.0, rest / 2, false},
      {"arrived under a still panel, not yet rested", false, true, rest / 2, 10.0, false},
      {"not under the pointer", false, false, 10.0, 10.0, false},
      {"held: a drag takes the wheel at once", true, false, 0.0, 0.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SkinWheelGoesToItem(c.active, c.hovered, c.hovered_for, c.since_scroll, rest), c.edits);
  }
}
