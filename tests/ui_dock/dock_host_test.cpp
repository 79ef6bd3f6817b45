// The dock host driven through window-less interface frames: panels drawn
// in their regions, the front tab alone, splitters dragged and reset with
// the mouse, enlarge and put back, and the layout through "imgui.ini".
#include <gtest/gtest.h>

#include <imgui.h>

#include <map>
#include <string>

#include "ui/dock/dock_host.h"
#include "ui/dock/dock_host_detail.h"
#include "ui/dock/dock_settings.h"
#include "ui_shell/headless_ui.h"

namespace {

// Tests change the dock through its public calls or simulated mouse input, run frames so the
// layout catches up, then read the outcome through Facts and the region rectangles. The dock host
// data lives outside the fixture, while the ImGui context belongs to it.
class DockHostFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears panels and layout left by an earlier test; this must come before the registrations
    // below.
    dock_detail::Host() = dock_detail::DockHostData{};
    NewContext();
    Register("Media & Session", DockRegion::Left);
    Register("Chat & Comms", DockRegion::Left);
    Register("Inspector & Tools", DockRegion::Right);
    Register("Timeline & Version Board", DockRegion::Bottom);
  }
  void TearDown() override { ImGui::DestroyContext(ctx); }

  // Settings handlers belong to an ImGui context, so a new context needs the dock handler
  // registered again before any settings text is loaded.
  void NewContext() {
    if (ctx) ImGui::DestroyContext(ctx);
    ctx = uitest::CreateHeadlessContext(ImVec2(1280, 720));
    RegisterDockSettingsHandler();
  }
  void Register(const std::string& id, DockRegion region) {
    DockPanelSpec s;
    s.id = id;
    s.region = region;
    // Counting the runs lets a test prove that a hidden panel's body was skipped, not merely
    // covered.
    s.body = [this, id](const std::string&) { ++bodies[id]; };
    RegisterDockPanel(s);
  }
  // Runs one complete frame of 1/60 s. The default pointer lies outside the window with the button
  // up. A press and its release need separate calls, because ImGui derives clicks from the change
  // between frames.
  void Frame(ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    DockHostBegin(false);
    DockHostDrawPanels();
    ImGui::Render();
  }
  // An unknown id records a failure but returns default facts, so the test carries on with its
  // remaining checks.
  DockPanelFacts Facts(const std::string& id) {
    for (const DockPanelFacts& f : DockPanelsNow())
      if (f.id == id) return f;
    ADD_FAILURE() << "no panel " << id;
    return {};
  }

  ImGuiContext* ctx = nullptr;
  std::map<std::string, int> bodies;
};

TEST_F(DockHostFrames, PanelsFillTheirRegionsAndOnlyTheFrontTabDraws) {
  Frame();
  Frame();
  const DockArea left = DockRegionRect(DockRegion::Left);
  const DockArea centre = DockViewerRect();
  // 256 is the factory width, 20 % of the 1280 window.
  EXPECT_FLOAT_EQ(left.w, 256.0f);
  EXPECT_GT(centre.w, 600.0f);
  const DockPanelFacts media = Facts("Media & Session");
  EXPECT_TRUE(media.on_screen);
  EXPECT_FLOAT_EQ(media.rect.x, left.x);
  EXPECT_FLOAT_EQ(media.rect.w, left.w);
  EXPECT_FALSE(Facts("Chat & Comms").on_screen);
  EXPECT_EQ(bodies["Chat & Comms"], 0);
  // Two frames so far, one body run in each.
  EXPECT_EQ(bodies["Media & Session"], 2);
  EXPECT_TRUE(Facts("Timeline & Version Board").on_screen);
  EXPECT_EQ(Facts("Timeline & Version Board").region, DockRegion::Bottom);

  // Closing the front tab shows the next one; closing the right panel hands its band to the viewer.
  ASSERT_TRUE(SetDockPanelOpen("Media & Session", false));
  ASSERT_TRUE(SetDockPanelOpen("Inspector & Tools", false));
  EXPECT_FALSE(SetDockPanelOpen("Nobody", true));
  Frame();
  Frame();
  EXPECT_TRUE(Facts("Chat & Comms").on_screen);
  EXPECT_FALSE(Facts("Media & Session").on_screen);
  // The inspector was the right region's sole panel, so the region folds to zero width.
  EXPECT_EQ(DockRegionRect(DockRegion::Right).w, 0.0f);
  EXPECT_FLOAT_EQ(DockViewerRect().x + DockViewerRect().w, 1280.0f);
}

TEST_F(DockHostFrames, SplitterDragsAndDoubleClickPutsTheFactorySizeBack) {
  Frame();
  Frame();
  const DockArea left = DockRegionRect(DockRegion::Left);
  const float gap = DockViewerRect().x - (left.x + left.w);
  // The middle of the gap between the left region and the viewer, where the splitter can be
  // grabbed.
  const ImVec2 grip(left.x + left.w + 0.5f * gap, left.y + 100.0f);
  Frame(grip);
  Frame(grip, true);
  // The steps of 40 can stop short of the target: from 258 they reach 298, 338 and 378. The frame
  // after the loop puts the pointer at exactly 400 before the release.
  for (float x = grip.x; x <= 400.0f; x += 40.0f) Frame(ImVec2(x, grip.y), true);
  Frame(ImVec2(400.0f, grip.y), true);
  Frame(ImVec2(400.0f, grip.y), false);
  Frame();
  const DockArea dragged = DockRegionRect(DockRegion::Left);
  // The gap stays centred on the pointer, so the region's right edge plus half the gap gives 400.
  EXPECT_NEAR(dragged.x + dragged.w + 0.5f * gap, 400.0f, 1.0f);
  EXPECT_NEAR(Facts("Media & Session").rect.w, dragged.w, 1.0f);

  // A double-click on the splitter goes back to the factory width.
  const ImVec2 at(400.0f, grip.y);
  // Two presses at the same spot, two frames or about 0.03 s apart, which ImGui counts as a
  // double-click.
  Frame(at);
  Frame(at, true);
  Frame(at, false);
  Frame(at, true);
  Frame(at, false);
  Frame();
  EXPECT_FLOAT_EQ(DockRegionRect(DockRegion::Left).w, 256.0f);
  EXPECT_EQ(dock_detail::Host().splitter_resets, 1u);
}

TEST_F(DockHostFrames, EnlargeCoversTheDockSpaceAndPutBackRestores) {
  Frame();
  ASSERT_TRUE(ToggleEnlargeDockPanel("Inspector & Tools"));
  Frame();
  // The enlarged rectangle is read after two frames and spans the full 1280 x 720 window.
  Frame();
  EXPECT_EQ(EnlargedDockPanel(), "Inspector & Tools");
  const DockPanelFacts big = Facts("Inspector & Tools");
  EXPECT_TRUE(big.enlarged);
  EXPECT_FLOAT_EQ(big.rect.w, 1280.0f);
  EXPECT_FLOAT_EQ(big.rect.h, 720.0f);
  // The regions underneath keep their layout.
  EXPECT_FLOAT_EQ(DockRegionRect(DockRegion::Right).w, 256.0f);
  ASSERT_TRUE(ToggleEnlargeDockPanel("Inspector & Tools"));
  Frame();
  EXPECT_TRUE(EnlargedDockPanel().empty());
  EXPECT_FLOAT_EQ(Facts("Inspector & Tools").rect.w, 256.0f);
  // A closed panel cannot be enlarged.
  SetDockPanelOpen("Timeline & Version Board", false);
  EXPECT_FALSE(ToggleEnlargeDockPanel("Timeline & Version Board"));
}

TEST_F(DockHostFrames, AnOverlayRegionGivesItsBandToTheViewerAndSlidesOverIt) {
  Frame();
  // Enlarged first so that the overlay below has something to put back.
  ToggleEnlargeDockPanel("Media & Session");
  Frame();
  // The overlay starts at 620 and is 200 high, so 100 px of it show above the window's lower edge
  // at 720.
  SetDockRegionOverlay(DockRegion::Bottom, true, {0, 620, 1280, 200});
  Frame();
  Frame();
  EXPECT_TRUE(EnlargedDockPanel().empty()) << "overlays put an enlarged panel back";
  // An overlaid region takes no room in the layout: its height is zero and the viewer runs down to
  // 720, although the panel is still drawn on top.
  EXPECT_EQ(DockRegionRect(DockRegion::Bottom).h, 0.0f);
  EXPECT_FLOAT_EQ(DockViewerRect().y + DockViewerRect().h, 720.0f);
  const DockPanelFacts t = Facts("Timeline & Version Board");
  EXPECT_TRUE(t.on_screen);
  EXPECT_FLOAT_EQ(t.rect.y, 620.0f);
  // Slid out below the work area: not drawn, its body not run.
  SetDockRegionOverlay(DockRegion::Bottom, true, {0, 720, 1280, 200});
  // Taken after the overlay has moved but before the next frame, so an equal count afterwards
  // proves that frame skipped the body.
  const int bodies_before = bodies["Timeline & Version Board"];
  Frame();
  EXPECT_FALSE(Facts("Timeline & Version Board").on_screen);
  EXPECT_EQ(bodies["Timeline & Version Board"], bodies_before);
  SetDockRegionOverlay(DockRegion::Bottom, false, {});
  Frame();
  EXPECT_GT(DockRegionRect(DockRegion::Bottom).h, 100.0f);
}

TEST_F(DockHostFrames, MovedAndFloatedPanelsAndReset) {
  Frame();
  ASSERT_TRUE(MoveDockPanel("Inspector & Tools", DockRegion::Bottom));
  ASSERT_TRUE(FloatDockPanel("Chat & Comms"));
  // The centre belongs to the viewer and takes no panels; the refused move leaves the earlier move
  // to the bottom in force.
  EXPECT_FALSE(MoveDockPanel("Inspector & Tools", DockRegion::Centre));
  Frame();
  Frame();
  EXPECT_EQ(DockRegionRect(DockRegion::Right).w, 0.0f);
  const DockPanelFacts ins = Facts("Inspector & Tools");
  EXPECT_TRUE(ins.on_screen) << "a moved panel comes to the front of its new region";
  EXPECT_FLOAT_EQ(ins.rect.y, DockRegionRect(DockRegion::Bottom).y);
  const DockPanelFacts chat = Facts("Chat & Comms");
  EXPECT_TRUE(chat.floating);
  EXPECT_TRUE(chat.on_screen);
  EXPECT_TRUE(Facts("Media & Session").on_screen) << "the left region shows what is left of it";

  // Undoes both the move and the floating: the panels return to the regions they were registered
  // with, and the right region regains its width.
  ResetDockLayout();
  Frame();
  Frame();
  EXPECT_EQ(Facts("Inspector & Tools").region, DockRegion::Right);
  EXPECT_FALSE(Facts("Chat & Comms").floating);
  EXPECT_FLOAT_EQ(DockRegionRect(DockRegion::Right).w, 256.0f);
}

TEST_F(DockHostFrames, ChipMenuFloatsAPanelAndItsTitleBarDocksItElsewhere) {
  Frame();
  Frame();
  // Hover the inspector, click its chip, then the menu's "Move".
  const DockArea ins = Facts("Inspector & Tools").rect;
  const ImVec2 over(ins.x + 50, ins.y + 100);
  // The chip follows the hovered panel, so the pointer rests inside the inspector before the
  // chip's facts are read.
  Frame(over);
  Frame(over);
  DockChipFacts chip = DockChipNow();
  ASSERT_EQ(chip.panel, "Inspector & Tools");
  const ImVec2 at(chip.rect.x + 0.5f * chip.rect.w, chip.rect.y + 0.5f * chip.rect.h);
  // Hover, press, release, then one more frame so that the opened menu is drawn and its item
  // rectangles can be read.
  Frame(at);
  Frame(at, true);
  Frame(at, false);
  Frame(at);
  // Read again because the copy taken above predates the menu.
  chip = DockChipNow();
  ASSERT_TRUE(chip.menu_open);
  std::vector<std::string> labels;
  DockArea move;
  for (const auto& item : chip.items) {
    labels.push_back(item.label);
    if (item.label == "Move") move = item.rect;
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Move", "Enlarge", "Close"}));
  EXPECT_TRUE(chip.offers_move && chip.offers_enlarge && chip.offers_close);
  // A point 10 px inside the item's left edge, halfway down.
  const ImVec2 m(move.x + 10, move.y + 0.5f * move.h);
  Frame(m);
  Frame(m, true);
  Frame(m, false);
  Frame();
  Frame();
  DockPanelFacts f = Facts("Inspector & Tools");
  ASSERT_TRUE(f.floating);
  ASSERT_TRUE(f.on_screen);
  EXPECT_EQ(DockRegionRect(DockRegion::Right).w, 0.0f);

  // Drag its title bar into the left band: it docks there as a tab.
  const ImVec2 title(f.rect.x + 40, f.rect.y + 5);
  // The pointer rests on the title bar for a frame before the press, so the drag starts on the
  // floating window.
  Frame(title);
  Frame(title, true);
  // Steps left by 60 while x is above 100; the next frame lands on exactly 100, inside the left
  // band, and the release there docks the panel.
  for (float x = title.x; x > 100.0f; x -= 60.0f) Frame(ImVec2(x, 300), true);
  Frame(ImVec2(100, 300), true);
  Frame(ImVec2(100, 300), false);
  Frame();
  Frame();
  f = Facts("Inspector & Tools");
  EXPECT_FALSE(f.floating);
  EXPECT_EQ(f.region, DockRegion::Left);
  EXPECT_TRUE(f.on_screen);
  EXPECT_FALSE(Facts("Media & Session").on_screen) << "the docked panel is the front tab";
}

TEST_F(DockHostFrames, TabRowAndBodyOfTheLastFrameAndTheChipOfAFloatingPanel) {
  Frame();
  Frame();
  const DockPanelFacts f = Facts("Inspector & Tools");
  ASSERT_TRUE(f.on_screen);
  // The row sits at the window's top padding, one frame high, across the window.
  EXPECT_FLOAT_EQ(f.tab_row.y, f.rect.y + ImGui::GetStyle().WindowPadding.y);
  EXPECT_FLOAT_EQ(f.tab_row.h, ImGui::GetFrameHeight());
  EXPECT_GE(f.tab_row.x, f.rect.x);
  EXPECT_LE(f.tab_row.x + f.tab_row.w, f.rect.x + f.rect.w);
  EXPECT_NE(f.body_window, 0u);
  EXPECT_EQ(Facts("Chat & Comms").body_window, 0u) << "behind the front tab: no body drawn";
  // A new title is shown from the next frame on.
  EXPECT_TRUE(SetDockPanelTitle("Inspector & Tools", "Tools###Inspector & Tools"));
  EXPECT_FALSE(SetDockPanelTitle("Nobody", "x"));
  Frame();
  EXPECT_EQ(Facts("Inspector & Tools").title, "Tools###Inspector & Tools");
  // A floating panel's chip offers neither Move nor Enlarge.
  ASSERT_TRUE(FloatDockPanel("Inspector & Tools"));
  Frame();
  Frame();
  const DockArea r = Facts("Inspector & Tools").rect;
  // Read from the floating rectangle, since the panel no longer sits where it was docked.
  const ImVec2 over(r.x + 50, r.y + 100);
  Frame(over);
  Frame(over);
  const DockChipFacts chip = DockChipNow();
  ASSERT_EQ(chip.panel, "Inspector & Tools");
  EXPECT_FALSE(chip.offers_move);
  EXPECT_FALSE(chip.offers_enlarge);
  EXPECT_TRUE(chip.offers_close);
}

TEST_F(DockHostFrames, LayoutComesBackThroughTheSettingsText) {
  Frame();
  MoveDockPanel("Media & Session", DockRegion::Right);
  FloatDockPanel("Timeline & Version Board");
  // Written straight into the state in place of a splitter drag; 350 differs from the factory 256,
  // so the check after loading cannot pass by default.
  dock_detail::Host().state.split_px[int(DockSplit::Right)] = 350.0f;
  ToggleEnlargeDockPanel("Inspector & Tools");
  Frame();
  Frame();
  size_t n = 0;
  // Copied into a string because ImGui owns the returned buffer, and the context behind it is
  // destroyed below while the text is still needed.
  const std::string ini = ImGui::SaveIniSettingsToMemory(&n);
  EXPECT_NE(ini.find("[VestrelDock][Layout]"), std::string::npos) << ini;

  // A new run: the panels register, then the settings file is read.
  dock_detail::Host() = dock_detail::DockHostData{};
  NewContext();
  // Registered with the factory regions on purpose: the loaded text has to override them.
  Register("Media & Session", DockRegion::Left);
  Register("Chat & Comms", DockRegion::Left);
  Register("Inspector & Tools", DockRegion::Right);
  Register("Timeline & Version Board", DockRegion::Bottom);
  ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
  Frame();
  Frame();
  EXPECT_EQ(Facts("Media & Session").region, DockRegion::Right);
  EXPECT_TRUE(Facts("Media & Session").on_screen);
  EXPECT_TRUE(Facts("Timeline & Version Board").floating);
  // The timeline was the bottom region's sole panel and floats again, so the region stays folded.
  EXPECT_EQ(DockRegionRect(DockRegion::Bottom).h, 0.0f);
  EXPECT_FLOAT_EQ(DockRegionRect(DockRegion::Right).w, 350.0f);
  EXPECT_TRUE(EnlargedDockPanel().empty()) << "the kept layout is the one before the enlargement";

  // Panels that register after the file was read take the places it gave them too.
  dock_detail::Host() = dock_detail::DockHostData{};
  NewContext();
  // Loaded before any panel exists, the reverse of the order above. The registration that follows
  // asks for the left region, yet the saved right one wins.
  ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
  Register("Media & Session", DockRegion::Left);
  Frame();
  EXPECT_EQ(Facts("Media & Session").region, DockRegion::Right);
}

}  // namespace
