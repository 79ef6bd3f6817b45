/*
 * Checks the button that shows the interface level and theme, and the popover it opens. Placement,
 * keyboard focus and tooltip texts are plain functions, tested with tables and a made-up text
 * width. The popover is then driven frame by frame in a Dear ImGui context without a display: the
 * rectangles one frame returns are where the next clicks go, and a ViewModeState carried through
 * the frames keeps what must outlast one of them. The frames of that last test build on each
 * other, so their order matters.
 */
#include "ui/shell/view_mode_control.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/shell/transport_glyphs.h"
#include "ui_shell/headless_ui.h"

namespace {

// Every character 7 pixels wide, so widths are easy to follow.
float Width7(const std::string& t) { return 7.0f * static_cast<float>(t.size()); }

// The model most tests start from: scale 1, level 1 (Complete) and the dark theme. The left limit
// of 300 becomes 312 in the placement table, 12 being kept clear beside it.
ViewModeModel Bar(float width) {
  ViewModeModel m;
  m.scale = 1.0f;
  m.level = 1;
  m.wanted = ThemeMode::Dark;
  m.current = ThemeMode::Dark;
  m.area_x = 0;
  m.area_width = width;
  m.min_x = 300;
  return m;
}

TEST(ViewModeControl, PlacementFallsBackAsTheRoomShrinks) {
  // Right edge: width - 130 - 24. Fixed part 2*10 + 7 + 6 + 12 = 45, text adds 6 + width.
  // "Complete · Dark" is 16 bytes (the dot takes two): 112 px -> 163; "Dark": 28 -> 79.
  struct Case {
    // Written as 312 + 154 + n, so n is exactly the room between the left limit and the right
    // edge.
    float width;
    // 0 shows level and theme, 1 the theme alone, 2 no text. The widest one that fits is taken:
    // 163 of room still gives 0, while 162 gives 1.
    int layout;
    // The right edge less the control's width. At a width of 100 this is -54 - 45 = -99: the
    // smallest form is placed past the left limit rather than dropped.
    float x0;
  } cases[] = {
      {1000, 0, 846 - 163},  // room 846 - 312 = 534
      {312 + 154 + 163, 0, 475 - 163},  // exactly fits
      {312 + 154 + 162, 1, 474 - 79},   // one pixel short: the theme alone
      {312 + 154 + 79, 1, 391 - 79},
      {312 + 154 + 78, 2, 390 - 45},  // icon and chevron only, even without room
      {100, 2, -54 - 45},
  };
  for (const Case& c : cases) {
    const ViewModePlacement p = PlaceViewModeControl(Bar(c.width), Width7);
    EXPECT_EQ(p.layout, c.layout) << c.width;
    EXPECT_FLOAT_EQ(p.x0, c.x0) << c.width;
    EXPECT_FLOAT_EQ(p.x1, c.width - 154) << c.width;
  }
  EXPECT_EQ(PlaceViewModeControl(Bar(1000), Width7).label, "Complete \xC2\xB7 Dark");
  EXPECT_EQ(PlaceViewModeControl(Bar(312 + 154 + 79), Width7).label, "Dark");
  EXPECT_EQ(PlaceViewModeControl(Bar(100), Width7).label, "");
}

TEST(ViewModeControl, ScaleTwoDoublesTheDesignSizesButNotTheButtonsZone) {
  ViewModeModel m = Bar(1000);
  m.scale = 2.0f;
  m.wanted = ThemeMode::System;
  m.current = ThemeMode::Light;
  const ViewModePlacement p = PlaceViewModeControl(m, Width7);
  // The label names the wanted mode, System, and not the Light it currently comes out as.
  EXPECT_EQ(p.label, "Complete \xC2\xB7 System");
  EXPECT_FLOAT_EQ(p.x1, 1000 - 130 - 48);
  // 40 + 14 + 12 + 24 + 12 + 126 = 228. The label is 18 bytes, and its 7 per byte is not doubled,
  // since Width7 measures without regard to scale.
  EXPECT_FLOAT_EQ(p.x1 - p.x0, 2 * 20 + 14 + 12 + 24 + 12 + 7 * 18);
  m.scale = 0.0f;  // counts as 1
  EXPECT_FLOAT_EQ(PlaceViewModeControl(m, Width7).x1, 1000 - 130 - 24);
}

// Focus -1 is none, 0 and 1 are the two level segments, and theme rows start at 2, so four rows
// end at 5. Tab goes from the segments to the wanted theme's row, here 2 + 1 = 3, and from a row
// back to the segment of the current level.
TEST(ViewModeControl, KeyboardFocusMoves) {
  // Four rows; the wanted mode on row 1 (Light); level Complete.
  const int wanted = 1, rows = 4;
  struct Case {
    int focus, key, level, want;
  } cases[] = {
      {-1, ImGuiKey_DownArrow, 1, 1},  // the first key only focuses the level's segment
      {-1, ImGuiKey_Tab, 0, 0},
      {1, ImGuiKey_LeftArrow, 1, 0},
      {0, ImGuiKey_RightArrow, 1, 1},
      {0, ImGuiKey_UpArrow, 1, 0},
      {0, ImGuiKey_Tab, 1, 2 + wanted},
      {1, ImGuiKey_DownArrow, 1, 2 + wanted},
      {2, ImGuiKey_UpArrow, 1, 1},  // from the first row back to the segment
      {2, ImGuiKey_UpArrow, 0, 0},
      {4, ImGuiKey_UpArrow, 1, 3},
      {3, ImGuiKey_DownArrow, 1, 4},
      {5, ImGuiKey_DownArrow, 1, 5},  // the last row stays
      {4, ImGuiKey_Tab, 0, 0},
      {4, ImGuiKey_LeftArrow, 1, 4},
      {9, ImGuiKey_DownArrow, 1, 2 + wanted},  // past the rows: back on the segment, then the key
  };
  for (const Case& c : cases)
    EXPECT_EQ(ViewModeFocusAfterKey(c.focus, c.key, c.level, wanted, rows), c.want)
        << "focus " << c.focus << " key " << c.key << " level " << c.level;
  // The wanted mode not offered: the first row.
  EXPECT_EQ(ViewModeFocusAfterKey(0, ImGuiKey_Tab, 1, -1, rows), 2);
}

TEST(ViewModeControl, Tooltips) {
  EXPECT_EQ(ViewModeTooltip(0, ThemeMode::Neon, ThemeMode::Neon, ""),
            "Interface: Essential\nTheme: Neon\nClick to choose the interface and the theme (also in View > Interface "
            "and View > Theme).");
  // The last line of the tooltip is there only when a shortcut is passed in; the other two calls
  // pass none and end after the menu hint.
  EXPECT_EQ(ViewModeTooltip(1, ThemeMode::System, ThemeMode::Light, "Ctrl+E"),
            "Interface: Complete\nTheme: System (Light, as the system is set to light)\nClick to choose the interface "
            "and the theme (also in View > Interface and View > Theme).\nToggle Essential / Complete: Ctrl+E");
  EXPECT_EQ(ViewModeTooltip(1, ThemeMode::System, ThemeMode::Dark, ""),
            "Interface: Complete\nTheme: System (Dark, as the system is set to dark or says nothing)\nClick to choose "
            "the interface and the theme (also in View > Interface and View > Theme).");
  const std::string tail =
      "\nClick to choose Dark, Light, Neon or System (also in Preferences > General > Appearance).\nIn the menu: Up / "
      "Down, then Enter; Escape closes it.";
  EXPECT_EQ(ThemeModeButtonTooltip(ThemeMode::Light, ThemeMode::Light), "Display mode: Light" + tail);
  EXPECT_EQ(ThemeModeButtonTooltip(ThemeMode::System, ThemeMode::Light),
            "Display mode: System: Light, as the system is set to light" + tail);
  EXPECT_EQ(ThemeModeButtonTooltip(ThemeMode::System, ThemeMode::Dark),
            "Display mode: System: Dark, as the system is set to dark or says nothing" + tail);
}

// The popover in a headless interface: picks, keep-alive and Escape.
struct Ui {
  Ui() {
    ctx = uitest::CreateHeadlessContext(ImVec2(1200, 700));
    ImGuiIO& io = ImGui::GetIO();
    // Maps each key to its own number, so Frame can use ImGuiKey values directly as indexes into
    // KeysDown.
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
  }
  ~Ui() { ImGui::DestroyContext(ctx); }
  // Runs one whole frame with the given input. A key is down for this frame only and is lifted by
  // the next call without it, so a later press counts as new; -1 presses nothing.
  ViewModeOutput Frame(ViewModeModel m, ViewModeState& st, ImVec2 mouse, bool down, int key = -1) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeysDown[k] = k == key;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 30));
    ImGui::Begin("bar", nullptr, ImGuiWindowFlags_NoDecoration);
    const ViewModeOutput out = DrawViewModeControl(m, st);
    ImGui::End();
    ImGui::Render();
    return out;
  }
  // Hovers, presses and releases over three frames, because a click is recognised from the change
  // between frames. The output returned is that of the release, where the picks are read.
  ViewModeOutput Click(const ViewModeModel& m, ViewModeState& st, const SessionUiRect& r) {
    const ImVec2 c((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    Frame(m, st, c, false);
    Frame(m, st, c, true);
    return Frame(m, st, c, false);
  }
  ImGuiContext* ctx;
};

TEST(ViewModeControl, PopoverPicksKeepAliveAndEscape) {
  Ui ui;
  ViewModeModel m = Bar(1200);
  m.y = 4;
  m.height = 22;
  ViewModeState st;
  // This mouse position is far from the button, so the frames that use it change nothing by
  // hovering.
  ViewModeOutput out = ui.Frame(m, st, ImVec2(5, 500), false);
  ASSERT_TRUE(out.button.drawn);
  EXPECT_FALSE(out.popup_open);
  out = ui.Click(m, st, out.button);
  // The popover is looked at one frame after the click, when it has been drawn and its rectangles
  // can be used.
  out = ui.Frame(m, st, ImVec2(5, 500), false);
  ASSERT_TRUE(out.popup_open);
  EXPECT_TRUE(out.essential.drawn && out.complete.drawn && out.themes[3].drawn);
  EXPECT_GE(out.popup.y0, out.button.y1 + 4 - 0.5f);
  EXPECT_NEAR(out.popup.x1, out.button.x1, 0.5f);

  // Enter with no focus does nothing; the first arrow only focuses.
  out = ui.Frame(m, st, ImVec2(5, 500), false, ImGuiKey_Enter);
  EXPECT_EQ(out.level_picked, -1);
  EXPECT_EQ(out.theme_picked, -1);
  out = ui.Frame(m, st, ImVec2(5, 500), false, ImGuiKey_DownArrow);
  // The level is 1 and nothing had focus, so the arrow lands on the Complete segment instead of
  // moving on to a row.
  EXPECT_EQ(out.focus, 1);
  // A frame without keys lifts the arrow before the mouse takes over.
  ui.Frame(m, st, ImVec2(5, 500), false);

  // A level pick keeps the popover: re-opened for four frames.
  const SessionUiRect essential = out.essential;
  ViewModeOutput picked;
  {
    const ImVec2 c((essential.x0 + essential.x1) / 2, (essential.y0 + essential.y1) / 2);
    ui.Frame(m, st, c, false);
    ui.Frame(m, st, c, true);
    picked = ui.Frame(m, st, c, false);
  }
  EXPECT_EQ(picked.level_picked, 0);
  EXPECT_EQ(st.open_frames, 4);
  // ClosePopupToLevel works on the current context, so that has to be this test's own.
  ImGui::SetCurrentContext(ui.ctx);
  ImGui::ClosePopupToLevel(0, false);  // as a rebuild of the interface would
  out = ui.Frame(m, st, ImVec2(5, 500), false);
  EXPECT_TRUE(out.popup_open) << "not re-opened after a level pick";
  // One of the four frames has been used up by bringing the popover back.
  EXPECT_EQ(st.open_frames, 3);

  // A theme pick closes it.
  out = ui.Frame(m, st, ImVec2(5, 500), false);
  out = ui.Click(m, st, out.themes[1]);
  // The pick is reported as a ThemeMode value, not as the index of its row, hence the lookup in
  // the offered list.
  EXPECT_EQ(out.theme_picked, static_cast<int>(ThemeModesOffered()[1]));
  // A theme pick does not start the count again at 4 as a level pick does, so nothing brings the
  // popover back.
  EXPECT_EQ(st.open_frames, 0);
  out = ui.Frame(m, st, ImVec2(5, 500), false);
  EXPECT_FALSE(out.popup_open);
  EXPECT_EQ(out.focus, -1);

  // Escape always closes.
  out = ui.Click(m, st, out.button);
  out = ui.Frame(m, st, ImVec2(5, 500), false);
  ASSERT_TRUE(out.popup_open);
  ui.Frame(m, st, ImVec2(5, 500), false, ImGuiKey_Escape);
  // The effect of Escape is read in the following frame, as with the clicks.
  out = ui.Frame(m, st, ImVec2(5, 500), false);
  EXPECT_FALSE(out.popup_open);
}

}  // namespace
