// The watermark popover drawn in window-less interface frames: what it
// records per placement and content, what a click on each control changes,
// the greyed state while the mark is off, the field's text kept to its
// buffer, the popup kept on screen; and the popover's edits going back into
// the live settings.
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "app/prefs/watermark_popover.h"
#include "export/viewport_watermark.h"
#include "tests/ui_shell/headless_ui.h"

namespace {

class PopoverFrame : public ::testing::Test {
 protected:
  uitest::HeadlessUi ui{ImVec2(1280, 720)};
  WatermarkPopoverState state;
  WatermarkPrefs prefs;
  WatermarkPopoverModel model;
  bool open_next = true;

  void SetUp() override {
    model.anchor = ImVec2(100, 600);
    model.pivot = ImVec2(0, 1);
    prefs.show_watermark = true;
  }

  WatermarkPopoverOutput Frame(ImVec2 mouse = ImVec2(-1000, -1000), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 720));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    if (open_next) ImGui::OpenPopup(kWatermarkPopoverId);
    open_next = false;
    const WatermarkPopoverOutput out = DrawWatermarkPopover(state, prefs, model);
    ImGui::End();
    ImGui::Render();
    return out;
  }

  // A few frames so the popup has found its size and place.
  WatermarkPopoverOutput Settled() {
    WatermarkPopoverOutput out;
    for (int i = 0; i < 4; ++i) out = Frame();
    return out;
  }

  // Hover, press, release at the rectangle's middle: the last frame's
  // output, with changed and open_settings of any of the frames.
  WatermarkPopoverOutput Click(const SessionUiRect& r) {
    const ImVec2 at((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    bool changed = false, open_settings = false;
    WatermarkPopoverOutput o;
    for (bool down : {false, true, false, false}) {
      o = Frame(at, down);
      changed |= o.changed;
      open_settings |= o.open_settings;
    }
    o.changed = changed;
    o.open_settings = open_settings;
    return o;
  }
};

TEST_F(PopoverFrame, RecordsTheControlsOfEachPlacementAndContent) {
  prefs.look.pos_mode = 1;  // floating: cells, no tile sliders
  prefs.look.source = 1;
  WatermarkPopoverOutput out = Settled();
  ASSERT_TRUE(out.open);
  EXPECT_FALSE(out.changed);
  EXPECT_NEAR(out.window.x1 - out.window.x0, 320.0f, 0.5f);
  EXPECT_NEAR(out.window.y1, 600.0f, 0.5f) << "its bottom-left corner sits on the anchor";
  EXPECT_NEAR(out.window.x0, 100.0f, 0.5f);
  for (const SessionUiRect* r : {&out.enable, &out.types[0], &out.types[1], &out.sources[0], &out.sources[1],
                                 &out.text, &out.modes[0], &out.modes[2], &out.scale, &out.opacity, &out.link})
    EXPECT_TRUE(r->drawn);
  for (const SessionUiRect& c : out.cells) EXPECT_TRUE(c.drawn);
  EXPECT_FALSE(out.angle.drawn);
  EXPECT_FALSE(out.spacing.drawn);
  // Controls stack top to bottom inside the padding.
  EXPECT_LT(out.enable.y1, out.types[0].y0);
  EXPECT_LT(out.text.y1, out.modes[0].y0);
  EXPECT_LT(out.cells[8].y1, out.scale.y0);
  EXPECT_LT(out.opacity.y1, out.link.y0);
  EXPECT_NEAR(out.link.x1 - out.link.x0, 320.0f - 28.0f, 0.5f);

  prefs.look.pos_mode = 2;
  out = Frame();
  EXPECT_TRUE(out.angle.drawn);
  EXPECT_TRUE(out.spacing.drawn);
  EXPECT_FALSE(out.cells[0].drawn);

  prefs.look.type = 1;  // a logo hides the source and the text
  out = Frame();
  EXPECT_FALSE(out.sources[0].drawn);
  EXPECT_FALSE(out.text.drawn);
  EXPECT_TRUE(out.types[1].drawn);

  prefs.look.type = 0;
  prefs.look.source = 0;
  out = Frame();
  EXPECT_TRUE(out.sources[1].drawn);
  EXPECT_FALSE(out.text.drawn) << "user info has no text field";
}

TEST_F(PopoverFrame, ClicksEditThePrefs) {
  prefs.look.pos_mode = 0;
  prefs.look.cell = 6;
  prefs.fixed_pos = 2;
  WatermarkPopoverOutput out = Settled();

  // The selected cell in fixed mode: nothing.
  out = Click(out.cells[6]);
  EXPECT_FALSE(out.changed);
  // Top centre has no older position: the cell moves, fixed_pos stays.
  out = Click(out.cells[1]);
  EXPECT_TRUE(out.changed);
  EXPECT_EQ(prefs.look.cell, 1);
  EXPECT_EQ(prefs.fixed_pos, 2);
  // Floating, then the same cell again fixes the mark there.
  out = Click(out.modes[1]);
  EXPECT_TRUE(out.changed);
  EXPECT_EQ(prefs.look.pos_mode, 1);
  out = Click(out.cells[1]);
  EXPECT_TRUE(out.changed);
  EXPECT_EQ(prefs.look.pos_mode, 0);
  EXPECT_EQ(prefs.look.cell, 1);
  out = Click(out.cells[8]);
  EXPECT_EQ(prefs.look.cell, 8);
  EXPECT_EQ(prefs.fixed_pos, 3);

  out = Click(out.types[1]);
  EXPECT_EQ(prefs.look.type, 1);
  out = Click(out.types[0]);
  out = Click(out.sources[1]);
  EXPECT_EQ(prefs.look.source, 1);

  // The opacity slider takes the value under the pointer.
  prefs.look.opacity = 0.25f;
  out = Frame();
  SessionUiRect right = out.opacity;
  right.x0 = right.x1 - 4;
  out = Click(right);
  EXPECT_TRUE(out.changed);
  EXPECT_GT(prefs.look.opacity, 0.95f);

  out = Click(out.enable);
  EXPECT_TRUE(out.changed);
  EXPECT_FALSE(prefs.show_watermark);

  // The link asks for Preferences and closes the popup.
  out = Click(out.link);
  EXPECT_TRUE(out.open_settings);
  EXPECT_FALSE(out.open);
  EXPECT_FALSE(Frame().open);
}

TEST_F(PopoverFrame, SwitchedOffEverythingButTheSwitchAndLinkIsGreyed) {
  prefs.show_watermark = false;
  prefs.look.pos_mode = 1;
  const WatermarkPrefs before = prefs;
  WatermarkPopoverOutput out = Settled();
  for (const SessionUiRect* r : {&out.types[1], &out.modes[2], &out.cells[4], &out.scale, &out.opacity}) {
    ASSERT_TRUE(r->drawn);
    EXPECT_FALSE(Click(*r).changed);
  }
  EXPECT_EQ(prefs.look, before.look);
  EXPECT_TRUE(Click(out.link).open_settings);
}

TEST_F(PopoverFrame, TheFieldHoldsATooLongTextCutAtACharacter) {
  prefs.look.source = 1;
  // 126 ASCII bytes and a two-byte character: 128 bytes, one too many.
  prefs.look.custom_text = std::string(126, 'a') + "\xC3\xA9";
  Settled();
  EXPECT_EQ(std::string(state.text_buffer), std::string(126, 'a'));
  EXPECT_EQ(state.synced_text, prefs.look.custom_text);
  // A change made elsewhere refills it.
  prefs.look.custom_text = "{user} CONFIDENTIAL";
  Frame();
  EXPECT_STREQ(state.text_buffer, "{user} CONFIDENTIAL");
}

TEST_F(PopoverFrame, AnAnchorNearTheRightEdgeKeepsThePopupOnScreen) {
  model.anchor = ImVec2(1270, 700);
  const WatermarkPopoverOutput out = Settled();
  ASSERT_TRUE(out.open);
  EXPECT_LE(out.window.x1, 1280.0f);
  EXPECT_GE(out.window.x0, 0.0f);
  EXPECT_GE(out.window.y0, 0.0f);
}

TEST(WatermarkPopoverTexts, TokensTipAndLogoName) {
  EXPECT_EQ(WatermarkPopoverTokensTip(),
            "Tokens: {user} {email} {ip} {date} {time} {shot} {version} {frame} {timecode} {session}");
  EXPECT_EQ(WatermarkPopoverLogoName("/studio/logos/mark.png"), "mark.png");
  EXPECT_EQ(WatermarkPopoverLogoName("C:\\logos\\mark.png"), "mark.png");
  EXPECT_EQ(WatermarkPopoverLogoName("mark.png"), "mark.png");
  EXPECT_EQ(WatermarkPopoverLogoName("/studio/logos/"), "(No image loaded)");
  EXPECT_EQ(WatermarkPopoverLogoName(""), "(No image loaded)");
}

TEST(WatermarkPopoverApply, CopiesTheEditsButTheLogoAndPresets) {
  const WatermarkPrefs kept = LiveWatermarkPrefs();
  g_watermark_image_path = "/logos/a.png";
  g_watermark_presets = {{"Client", WatermarkLook{}}};
  WatermarkPrefs p = LiveWatermarkPrefs();
  p.show_watermark = true;
  p.look.pos_mode = 2;
  p.look.opacity = 0.8f;
  p.look.tile_angle = 45.0f;
  p.look.image_path = "/elsewhere.png";
  p.look.custom_text = std::string(126, 'x') + "\xE2\x82\xAC";  // the euro sign crosses byte 127
  p.fixed_pos = 4;
  p.presets.clear();
  ApplyPopoverWatermarkPrefs(p);
  EXPECT_TRUE(g_show_watermark);
  EXPECT_EQ(g_watermark_pos_mode, 2);
  EXPECT_FLOAT_EQ(g_watermark_opacity, 0.8f);
  EXPECT_FLOAT_EQ(g_watermark_tile_angle, 45.0f);
  EXPECT_EQ(g_watermark_fixed_pos, 4);
  EXPECT_EQ(g_watermark_custom_text, std::string(126, 'x'));
  EXPECT_EQ(g_watermark_image_path, "/logos/a.png");
  EXPECT_EQ(g_watermark_presets.size(), 1u);
  const WatermarkPrefs now = LiveWatermarkPrefs();
  EXPECT_EQ(now.look.custom_text, std::string(126, 'x'));
  // Back as it was for the other tests of this program.
  ApplyPopoverWatermarkPrefs(kept);
  g_watermark_image_path = kept.look.image_path;
  g_watermark_presets = kept.presets;
}

}  // namespace
