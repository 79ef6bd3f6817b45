// The viewer's notices: which exist for a set of facts, their texts and
// buttons, one card drawn and clicked without a display, and the status
// block of the last frame.
#include "app/viewer/viewer_notices.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/viewer/viewer_corner_notices.h"
#include "color/grading_params.h"
#include "ui_shell/headless_ui.h"

namespace {

// Follows the notices from facts to report: a notice list is built from input flags, single
// notices are made by kind, one card is drawn and clicked, and the last frame is read back as
// JSON. The building and wording tests compare plain values, while the card and measure tests keep
// a HeadlessUi alive because they call ImGui. The status test fills the globals that
// ViewerNoticesStatusBlock reads and puts default values back at its end. Lists are compared as
// kind names in order, so a swapped pair fails as well as a missing one.
std::vector<std::string> Kinds(const std::vector<ViewerNotice>& n) {
  std::vector<std::string> k;
  for (const ViewerNotice& x : n) k.push_back(ViewerNoticeKindName(x.kind));
  return k;
}

TEST(ViewerNotices, WhichNoticesExist) {
  // The baseline has each of the four kinds showing; the loaded and dismissed flags keep their
  // defaults, so a case needs to name only what it changes.
  ViewerNoticesInput all;
  all.precision = true;
  all.has_alpha = true;
  all.has_layers = true;
  all.layer_name = "diffuse";
  all.media_notice = "Frame 12 could not be read";
  all.media_notice_age = 1.0;
  struct Case {
    const char* what;
    ViewerNoticesInput in;
    bool setting;
    std::set<std::string> dismissed;
    std::vector<std::string> kinds;
  };
  // Works on a copy of the baseline, so one case's change can't leak into the next.
  auto with = [&](auto change) {
    ViewerNoticesInput i = all;
    change(i);
    return i;
  };
  // A dismissal for the row arrives as a flag in the input, one for good as a kind name in the
  // set, and both remove only their own kind. The media age limit is exclusive: 29.9 still shows,
  // 30.0 does not.
  const std::vector<Case> cases = {
      {"nothing", ViewerNoticesInput{}, true, {}, {}},
      {"all, in kind order", all, true, {}, {"precision", "alpha", "layers", "media"}},
      {"setting off", all, false, {}, {}},
      {"alpha loaded", with([](auto& i) { i.alpha_loaded = true; }), true, {}, {"precision", "layers", "media"}},
      {"alpha dismissed for the row", with([](auto& i) { i.alpha_dismissed = true; }), true, {},
       {"precision", "layers", "media"}},
      {"dismissed for good", all, true, {"alpha", "layers"}, {"precision", "media"}},
      {"layers dismissed for the row", with([](auto& i) { i.layers_dismissed = true; }), true, {},
       {"precision", "alpha", "media"}},
      {"media 29.9 s old", with([](auto& i) { i.media_notice_age = 29.9; }), true, {},
       {"precision", "alpha", "layers", "media"}},
      {"media 30 s old", with([](auto& i) { i.media_notice_age = 30.0; }), true, {},
       {"precision", "alpha", "layers"}},
      {"empty media text", with([](auto& i) { i.media_notice.clear(); }), true, {},
       {"precision", "alpha", "layers"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Kinds(BuildViewerNotices(c.in, c.setting, c.dismissed)), c.kinds);
  }
}

TEST(ViewerNotices, TextsAndButtons) {
  ViewerNoticesInput in;
  in.precision = true;
  in.has_layers = true;
  // Level 1 selects the longer wording, level 0 the shorter one below. The layer name is still
  // empty here, which is why the text says 'Beauty'.
  in.level = 1;
  const std::vector<ViewerNotice> complete = BuildViewerNotices(in, true, {});
  ASSERT_EQ(complete.size(), 2u);
  EXPECT_EQ(complete[0].text, "Warning: 8-bit Cache. For accurate color grading, switch to:");
  EXPECT_TRUE(complete[0].warn);
  EXPECT_EQ(complete[1].text, "Multi-layer detected. Active layer: 'Beauty' (memory optimized). Change via Timeline.");
  EXPECT_FALSE(complete[1].warn);

  in.level = 0;
  in.layer_name = "spec";
  const std::vector<ViewerNotice> essential = BuildViewerNotices(in, true, {});
  EXPECT_EQ(essential[0].text, "The cache is 8-bit: colors may band while you grade. Switch to:");
  // Only the quoted name is searched for, so the rest of this sentence may be reworded without
  // failing here.
  EXPECT_NE(essential[1].text.find("'spec'"), std::string::npos);
  ASSERT_EQ(essential[0].buttons.size(), complete[0].buttons.size());

  struct Want {
    std::int32_t kind;
    // Each tuple is id, label, action and primary, in the order the buttons are stored.
    std::vector<std::tuple<std::string, std::string, int, bool>> buttons;
  };
  // Actions are written as plain numbers, so renumbering the constants fails here. The Dismiss
  // buttons share a label but have different ids; in ImGui, text after ## counts towards identity
  // and is not displayed. Kind 9 is unknown and must give no buttons and no warning.
  const Want wants[] = {
      {kNoticePrecision, {{"16-bit Half", "16-bit Half", 1, false}, {"32-bit Float", "32-bit Float", 2, true}}},
      {kNoticeAlpha, {{"Dismiss##Alpha", "Dismiss", 4, false}, {"Enable Alpha", "Enable Alpha", 3, true}}},
      {kNoticeLayers, {{"Dismiss##Layers", "Dismiss", 5, false}}},
      {kNoticeMedia, {{"Dismiss##Notice", "Dismiss", 6, false}}},
      {9, {}},
  };
  for (const Want& w : wants) {
    const ViewerNotice n = MakeViewerNotice(w.kind, "t");
    SCOPED_TRACE(w.kind);
    EXPECT_EQ(n.warn, w.kind == kNoticePrecision);
    // Stops the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(n.buttons.size(), w.buttons.size());
    for (std::size_t i = 0; i < n.buttons.size(); ++i) {
      EXPECT_EQ(n.buttons[i].id, std::get<0>(w.buttons[i]));
      EXPECT_EQ(n.buttons[i].label, std::get<1>(w.buttons[i]));
      EXPECT_EQ(n.buttons[i].action, std::get<2>(w.buttons[i]));
      EXPECT_EQ(n.buttons[i].primary, std::get<3>(w.buttons[i]));
    }
  }
  EXPECT_EQ(ViewerNoticeKindName(7), "");
  EXPECT_EQ(ViewerNoticesCountText(0), "0 notices");
  EXPECT_EQ(ViewerNoticesCountText(1), "1 notice");
}

TEST(ViewerNotices, NeutralGradeForThePrecisionNotice) {
  GradingParams g;
  EXPECT_TRUE(GradeIsNeutralForPrecision(g));
  g.saturation = 0.5f;  // levels, hue and saturation are not looked at
  g.in_black = 0.1f;
  EXPECT_TRUE(GradeIsNeutralForPrecision(g));
  // A fresh object for each remaining check, so that the single changed value alone can explain
  // the false result.
  GradingParams e;
  e.exposure = 0.5f;
  EXPECT_FALSE(GradeIsNeutralForPrecision(e));
  GradingParams c;
  c.curves.curves[2].points[1] = {1.0f, 0.8f};
  EXPECT_FALSE(GradeIsNeutralForPrecision(c));
  GradingParams h;
  // One hue range's saturation counts, although the overall saturation set above does not.
  h.hue_ranges.ranges[4].saturation = 1.2f;
  EXPECT_FALSE(GradeIsNeutralForPrecision(h));
}

// Draws the card in a window for one frame with the mouse at (mx, my),
// pressed or not; returns the card's action.
std::int32_t CardFrame(const ViewerNotice& n, const NoticeCardPlan& plan, float mx, float my, bool down) {
  ImGuiIO& io = ImGui::GetIO();
  // The mouse state has to be set before NewFrame, which compares it with the previous frame to
  // detect presses and releases.
  io.MousePos = ImVec2(mx, my);
  io.MouseDown[0] = down;
  ImGui::NewFrame();
  // With the window at the origin, window and screen coordinates coincide, so the plan's
  // rectangles and the mouse position can be compared directly.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(800, 600));
  ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
  const std::int32_t a = viewer_notices_view_detail::Card(n, plan, 1.0f);
  ImGui::End();
  ImGui::Render();
  return a;
}

TEST(ViewerNotices, ACardReturnsTheClickedButtonAndDrawsOnlyTheNoticesButtons) {
  uitest::HeadlessUi ui(ImVec2(800, 600));
  const ViewerNotice n = MakeViewerNotice(kNoticeAlpha, "Alpha detected (not loaded to save 25% RAM).");
  NoticeCardPlan plan;
  plan.card = {100, 100, 400, 200};
  plan.text = {112, 110, 388, 140};
  // Three rectangles for two buttons: the third is not a button.
  plan.buttons = {{200, 160, 280, 186}, {290, 160, 388, 186}, {10, 10, 60, 40}};
  // A click takes three frames: hover, press, release. Only the last frame's action is returned,
  // as an ImGui button reports on release by default.
  auto click = [&](float x, float y) {
    CardFrame(n, plan, x, y, false);
    CardFrame(n, plan, x, y, true);
    return CardFrame(n, plan, x, y, false);
  };
  // Rectangles pair with the notice's buttons by index. The point (320, 170) lies in the second
  // one, x 290 to 388 and y 160 to 186, and the second alpha button is Enable Alpha.
  EXPECT_EQ(click(320, 170), kNoticeActionEnableAlpha);
  EXPECT_EQ(click(220, 170), kNoticeActionDismissAlpha);
  EXPECT_EQ(click(30, 20), kNoticeActionNone);
  EXPECT_EQ(click(150, 130), kNoticeActionNone);

  // A plan with fewer rectangles draws only as many buttons.
  plan.buttons.resize(1);
  EXPECT_EQ(click(320, 170), kNoticeActionNone);
  EXPECT_EQ(click(220, 170), kNoticeActionDismissAlpha);
}

TEST(ViewerNotices, MeasuresFollowTheFontAndTheScale) {
  uitest::HeadlessUi ui(ImVec2(800, 600));
  ImGui::NewFrame();
  const float size = ImGui::GetFontSize();
  const float label = ImGui::GetFont()->CalcTextSizeA(size * 0.75f, 1e30f, 0.0f, "Dismiss").x;
  const ViewerNoticeMeasure m2 = viewer_notices_view_detail::Measure(2.0f);
  const ViewerNoticeMeasure m0 = viewer_notices_view_detail::Measure(0.0f);
  EXPECT_FLOAT_EQ(m2.text_width("Dismiss"), label);
  // The padding is 20 times the scale, so scale 2 adds 40. Scale 0 is treated as 1 and adds 20,
  // not nothing.
  EXPECT_FLOAT_EQ(m2.button_width("Dismiss"), std::round(label + 40.0f));
  EXPECT_FLOAT_EQ(m0.button_width("Dismiss"), std::round(label + 20.0f));
  const float one = m2.text_height("word", 1000.0f);
  EXPECT_GT(m2.text_height("word word word word word word", 40.0f), one * 2.0f);
  // ImGui does not wrap at a negative width, so this equality holds only if the width is first
  // raised to 1.
  EXPECT_FLOAT_EQ(m2.text_height("word", -5.0f), m2.text_height("word", 1.0f));
  ImGui::Render();
}

TEST(ViewerNotices, StatusBlockReportsCardsWhileThereAreBothPlanAndNotice) {
  ViewerNoticesFrame f;
  f.frame = 42;
  f.skinned = true;
  f.notices = {MakeViewerNotice(kNoticePrecision, "p"), MakeViewerNotice(kNoticeLayers, "l"),
               MakeViewerNotice(kNoticeMedia, "m")};
  f.viewport = {0, 0, 800, 600};
  // Reaches past the 800 by 600 viewport on purpose: clipped to it, 700 to 900 and 500 to 700
  // leave a width and height of 100 each.
  f.notifications = {700, 500, 900, 700};
  NoticeCardPlan a;
  a.index = 0;
  a.kind = kNoticePrecision;
  a.card = {10, 10, 110, 60};
  a.buttons = {{20, 40, 50, 55}, {60, 40, 100, 55}};
  NoticeCardPlan b;
  b.index = 1;
  b.kind = kNoticeLayers;
  b.card = {10, 70, 110, 120};
  b.buttons = {{20, 100, 50, 115}, {60, 100, 100, 115}};  // the layers notice has one button
  f.stack.cards = {a, b};
  g_viewer_notices_frame = f;
  // The literal is cut in two because a hex escape takes in all hex digits that follow; joined, it
  // would swallow 1080.
  g_viewer_hud_shown.resolution = "1920\xC3\x97" "1080 (proxy 1/2)";
  // The split counts bytes, not characters: 4 for 1920, 2 for the sign and 4 for 1080 make 10, the
  // position of the space before the aside.
  g_viewer_hud_shown.split = 10;
  const nlohmann::json j = ViewerNoticesStatusBlock();
  EXPECT_EQ(j["frame"], 42);
  EXPECT_EQ(j["notices"], nlohmann::json({"precision", "layers", "media"}));
  EXPECT_EQ(j["count_text"], "3 notices");
  // The media notice has no card plan, so it is in the list of three notices but not among the
  // cards.
  ASSERT_EQ(j["cards"].size(), 2u);
  EXPECT_EQ(j["cards"][1]["kind"], "layers");
  EXPECT_EQ(j["cards"][1]["text"], "l");
  EXPECT_EQ(j["cards"][1]["buttons"].size(), 1u);
  EXPECT_EQ(j["cards"][0]["buttons"][1]["id"], "32-bit Float");
  EXPECT_EQ(j["cards"][0]["buttons"][1]["rect"], nlohmann::json({{"x", 60.0}, {"y", 40.0}, {"w", 40.0}, {"h", 15.0}}));
  EXPECT_EQ(j["obstacles"]["notifications"], nlohmann::json({{"x", 700.0}, {"y", 500.0}, {"w", 100.0}, {"h", 100.0}}));
  EXPECT_TRUE(j["obstacles"]["headline"].is_null());
  EXPECT_EQ(j["hud"]["size"], "1920\xC3\x97" "1080");
  EXPECT_EQ(j["hud"]["aside"], "(proxy 1/2)");
  // A split beyond the end of the text gives the whole text as size and an empty aside.
  g_viewer_hud_shown.split = 400;
  EXPECT_EQ(ViewerNoticesStatusBlock()["hud"]["size"], g_viewer_hud_shown.resolution);
  EXPECT_EQ(ViewerNoticesStatusBlock()["hud"]["aside"], "");
  g_viewer_notices_frame = ViewerNoticesFrame();
  g_viewer_hud_shown = ViewerHudShown();
}

}  // namespace
