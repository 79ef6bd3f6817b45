/*
 * Checks the view control at three depths: its placement as pure geometry, its menu rows as a
 * function of the viewer's facts, and the whole control in headless ImGui frames. In those frames
 * the control asks installed services for the facts and the fullscreen state, publishes its
 * rectangle and menu output in globals, and sends an event when the layout changes. The tests read
 * those globals to find where to click next, so a frame must be drawn before a click.
 */
#include "ui/shell/view_control.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/shell/interface_level.h"
#include "ui_shell/headless_ui.h"

namespace {

using namespace ViewLayout;

// The label matters because a failure is reported at these lines whichever case called them.
void ExpectRect(const ScreenRect& r, float x0, float y0, float x1, float y1, const std::string& what) {
  EXPECT_FLOAT_EQ(r.x0, x0) << what;
  EXPECT_FLOAT_EQ(r.y0, y0) << what;
  EXPECT_FLOAT_EQ(r.x1, x1) << what;
  EXPECT_FLOAT_EQ(r.y1, y1) << what;
}

// At scale 1 with "View" 30 x 13 and a label 40 x 13: w = 30 + 20 + 6 + 46 + 9 = 111, h = 13 + 12 = 25.
TEST(ViewControlPlacement, TopRightPushedPastObstacles) {
  // The right margin of 10 puts the control at x 679 to 790, and unobstructed it covers y 10 to
  // 35. An obstacle that only touches 679 or 35 therefore does not overlap it.
  const ScreenRect host{0, 0, 800, 600};
  struct Case {
    const char* name;
    std::vector<ScreenRect> obstacles;
    bool fits;
    float top;
  } cases[] = {
      {"free corner", {}, true, 10},
      {"empty obstacles are skipped", {{700, 0, 700, 50}, {0, 0, 0, 0}}, true, 10},
      {"headline pushes it below plus the gap", {{600, 0, 800, 30}}, true, 34},
      {"touching the left edge only does not push", {{0, 0, 679, 100}}, true, 10},
      {"touching the top edge only does not push", {{600, 35, 800, 60}}, true, 10},
      // The second obstacle was passed before the first pushed the control onto it.
      {"a later push meets an earlier obstacle", {{700, 40, 800, 70}, {600, 0, 800, 30}}, true, 74},
      {"pushed below the host's bottom", {{600, 0, 800, 580}}, false, 584},
  };
  for (const Case& c : cases) {
    // A push goes to the obstacle's bottom plus a gap of 4, and the obstacles are then checked
    // again. In the two-obstacle case the headline moves the top to 34, the control now reaches 59
    // and meets the one at 40, and that moves it to 74.
    const ViewControlPlacement p = PlaceViewControl(host, c.obstacles, 30, 13, 40, 13, 1.0f);
    // The rectangle is checked even when the control does not fit: 584 + 25 = 609 passes the
    // host's 600.
    EXPECT_EQ(p.fits, c.fits) << c.name;
    ExpectRect(p.rect, 679, c.top, 790, c.top + 25, c.name);
  }
}

TEST(ViewControlPlacement, ScaleAndNarrowHost) {
  // Scale 2: margins round(20), gap 12, chevron 18, side margin 20: w = 30 + 40 + 12 + 52 + 18 = 152.
  const ViewControlPlacement p = PlaceViewControl({100, 50, 900, 650}, {}, 30, 13, 40, 13, 2.0f);
  EXPECT_TRUE(p.fits);
  // The right edge is 900 - 20 = 880 and the left 880 - 152 = 728; the height is 13 + 24 = 37,
  // from 70 to 107.
  ExpectRect(p.rect, 728, 70, 880, 107, "scale 2");
  // A label of no width leaves out its gap; a scale of 0 counts as 1.
  const ViewControlPlacement q = PlaceViewControl({0, 0, 800, 600}, {}, 30, 13, 0, 0, 0.0f);
  ExpectRect(q.rect, 725, 10, 790, 35, "no label");
  // The left edge would pass the host's.
  EXPECT_FALSE(PlaceViewControl({0, 0, 120, 600}, {}, 30, 13, 40, 13, 1.0f).fits);
  // At 121 the left edge is 121 - 10 - 111 = 0, exactly the host's, which still fits; at 120 it
  // would be -1.
  EXPECT_TRUE(PlaceViewControl({0, 0, 121, 600}, {}, 30, 13, 40, 13, 1.0f).fits);
}

TEST(ViewControlRows, RowsFollowTheFacts) {
  struct Want {
    std::int32_t layout;
    bool selected;
    // Null means that the row can be chosen; otherwise this is the text explaining why it cannot.
    const char* reason;
    bool separator;
  };
  struct Case {
    const char* name;
    ViewerLayoutContext ctx;
    std::int32_t current;
    std::vector<Want> rows;
  } cases[] = {
      {"complete with a shot", {3, true, true, true}, kPicture,
       {{kPicture, true, nullptr, false}, {kContactSheet, false, nullptr, false},
        {kEdit, false, nullptr, true}, {kSteps, false, nullptr, false}}},
      {"empty playlist", {0, false, true, true}, kContactSheet,
       {{kPicture, false, nullptr, false}, {kContactSheet, true, nullptr, false},
        {kEdit, false, "the playlist is empty", true}, {kSteps, false, "the playlist is empty", false}}},
      {"rows but no shot on screen", {2, false, true, true}, kPicture,
       {{kPicture, true, nullptr, false}, {kContactSheet, false, nullptr, false},
        {kEdit, false, nullptr, true}, {kSteps, false, "no shot on screen", false}}},
      {"the layout on screen is never disabled", {0, false, true, true}, kEdit,
       {{kPicture, false, nullptr, false}, {kContactSheet, false, nullptr, false},
        {kEdit, true, nullptr, true}, {kSteps, false, "the playlist is empty", false}}},
      {"essential: no edit row, the steps take the separator", {2, true, false, true}, kSteps,
       {{kPicture, false, nullptr, false}, {kContactSheet, false, nullptr, false}, {kSteps, true, nullptr, true}}},
  };
  for (const Case& c : cases) {
    const std::vector<ViewSwitchRow> rows = BuildViewSwitchRows(c.ctx, c.current);
    // A fatal check, because the loop indexes both lists by the same number.
    ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].layout, c.rows[i].layout) << c.name << " row " << i;
      EXPECT_EQ(rows[i].label, DisplayName(c.rows[i].layout)) << c.name << " row " << i;
      EXPECT_EQ(rows[i].selected, c.rows[i].selected) << c.name << " row " << i;
      EXPECT_EQ(rows[i].reason.value_or(""), c.rows[i].reason ? c.rows[i].reason : "") << c.name << " row " << i;
      // The comparison above treats a missing reason and an empty one alike, so presence is
      // checked separately.
      EXPECT_EQ(rows[i].reason.has_value(), c.rows[i].reason != nullptr) << c.name << " row " << i;
      EXPECT_EQ(rows[i].separator_before, c.rows[i].separator) << c.name << " row " << i;
    }
  }
}

// Headless interface frames with a viewer window of a given size.
class ViewControlFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = uitest::CreateHeadlessContext(ImVec2(1280, 720));
    g_ui_level.store(1);
    g_dpi_scale.store(1.0f);
    g_viewer_layout = kPicture;
    g_view_control_frame = -1;
    // Far enough back that the first frames of a new context are not taken for the ones following
    // a conflict with the paint bar.
    g_paint_bar_view_conflict_frame = -10;
    ViewerLayoutServices s;
    // The services read the fixture's members at each call, so a test can change the facts between
    // two frames.
    s.context_now = [this] { return facts_; };
    s.fullscreen = [this] { return fullscreen_; };
    s.broadcast_event = [this](const std::string& line) { events_.push_back(line); };
    InstallViewerLayoutServices(std::move(s));
  }
  void TearDown() override {
    // The installed lambdas hold a pointer to this fixture, so they must be replaced before it is
    // destroyed.
    InstallViewerLayoutServices(ViewerLayoutServices{});
    g_viewer_layout = kPicture;
    ImGui::DestroyContext(ctx_);
  }
  void Frame(float viewer_w, float viewer_h, const std::function<void()>& before = {}) {
    // Input changes go in ahead of NewFrame so that they count for this very frame.
    if (before) before();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(100, 40));
    ImGui::SetNextWindowSize(ImVec2(viewer_w, viewer_h));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("Viewport", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    // Begin has already taken the padding for the viewer window, so it is popped here and the menu
    // keeps its normal style.
    ImGui::PopStyleVar();
    DrawViewControl(ScreenRect{});
    ImGui::End();
    ImGui::Render();
  }
  // Presses on one frame and releases on the next at the centre of `r`.
  void Click(const ScreenRect& r) {
    ImGuiIO& io = ImGui::GetIO();
    // The centre is worked out before any frame runs: callers pass references to the published
    // globals, which each of the three frames below rewrites.
    const ImVec2 at(0.5f * (r.x0 + r.x1), 0.5f * (r.y0 + r.y1));
    Frame(w_, h_, [&] { io.MousePos = at; });
    Frame(w_, h_, [&] { io.MouseDown[0] = true; });
    Frame(w_, h_, [&] { io.MouseDown[0] = false; });
  }

  ImGuiContext* ctx_ = nullptr;
  ViewerLayoutContext facts_{3, true, true, true};
  bool fullscreen_ = false;
  std::vector<std::string> events_;
  float w_ = 800, h_ = 500;
};

TEST_F(ViewControlFrames, DrawnTopRightAndSwitchesThroughItsMenu) {
  Frame(w_, h_);
  const ScreenRect r = g_view_control_rect;
  ASSERT_FALSE(r.Empty());
  EXPECT_FLOAT_EQ(r.x1, 100 + 800 - 10);
  EXPECT_FLOAT_EQ(r.y0, 40 + 10);
  EXPECT_EQ(g_view_control_frame, ImGui::GetFrameCount());
  EXPECT_FALSE(g_view_control_out.menu_open);

  Click(r);
  // One more frame after the release, so that the checks read a menu that has been laid out.
  Frame(w_, h_);
  ASSERT_TRUE(g_view_control_out.menu_open);
  ASSERT_EQ(g_view_control_out.row_count, 4);
  EXPECT_EQ(g_view_control_out.row_layouts[2], kEdit);
  // The menu hangs below the button, right edges aligned.
  const ScreenRect edit = g_view_control_out.row_rects[2];
  EXPECT_GT(edit.y0, r.y1);
  EXPECT_LE(edit.x1, r.x1 + 1.0f);

  Click(edit);
  EXPECT_EQ(g_viewer_layout, kEdit);
  // Exactly one event, so opening the menu must not have announced a change.
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0], R"({"event":"view-changed","layout":"edit"})");
  Frame(w_, h_);
  EXPECT_FALSE(g_view_control_out.menu_open);  // an item closes the menu
}

TEST_F(ViewControlFrames, DisabledRowDoesNotSwitch) {
  facts_ = {0, false, true, true};
  Frame(w_, h_);
  Click(g_view_control_rect);
  Frame(w_, h_);
  ASSERT_EQ(g_view_control_out.row_count, 4);
  // Row 3 is the steps row, disabled because the playlist is empty; clicking it must neither
  // switch nor announce anything.
  Click(g_view_control_out.row_rects[3]);
  EXPECT_EQ(g_viewer_layout, kPicture);
  EXPECT_TRUE(events_.empty());
}

TEST_F(ViewControlFrames, HiddenWhereItHasNoPlaceAndItsMenuCloses) {
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<void()> reset;
    // The narrow case acts through this width alone: 100 cannot hold the control, so its set and
    // reset do nothing.
    float w;
  } cases[] = {
      {"essential level", [] { g_ui_level.store(0); }, [] { g_ui_level.store(1); }, 800},
      {"fullscreen", [this] { fullscreen_ = true; }, [this] { fullscreen_ = false; }, 800},
      {"too narrow", [] {}, [] {}, 100},
  };
  for (const Case& c : cases) {
    Frame(w_, h_);
    Click(g_view_control_rect);
    Frame(w_, h_);
    ASSERT_TRUE(g_view_control_out.menu_open) << c.name;
    c.set();
    Frame(c.w, h_);
    EXPECT_TRUE(g_view_control_rect.Empty()) << c.name;
    // With this flag ImGui ignores the name, so any popup left open fails the check.
    EXPECT_FALSE(ImGui::IsPopupOpen("##ViewSwitchMenu", ImGuiPopupFlags_AnyPopupId)) << c.name;
    c.reset();
  }
}

TEST_F(ViewControlFrames, GivesWayToThePaintBarButStillSaysWhereItWouldGo) {
  Frame(w_, h_);
  const ScreenRect drawn = g_view_control_rect;
  // The control yields on the frame after a recorded conflict. If this is frame 1, it is hidden on
  // 2 and back on 3, as nothing renews the mark.
  g_paint_bar_view_conflict_frame = ImGui::GetFrameCount();  // the frame just drawn
  Frame(w_, h_);  // the next one
  EXPECT_TRUE(g_view_control_rect.Empty());
  EXPECT_EQ(g_view_control_would_frame, ImGui::GetFrameCount());
  // The position it would take is still published while hidden and matches where it was drawn.
  ExpectRect(g_view_control_would, drawn.x0, drawn.y0, drawn.x1, drawn.y1, "would");
  Frame(w_, h_);  // two frames on: drawn again
  EXPECT_FALSE(g_view_control_rect.Empty());
}

}  // namespace
