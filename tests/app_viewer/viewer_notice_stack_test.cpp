// The viewer's notice card stack: which notices are new, the card layout,
// where the stack goes around what is drawn over the picture, the pill, and
// the clicks of a drawn stack.
#include "app/viewer/viewer_notice_stack.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

#include "ui_shell/headless_ui.h"

namespace {

// A font of fixed advance: 7 px per byte, 16 px per wrapped line.
ViewerNoticeMeasure FixedMeasure() {
  ViewerNoticeMeasure m;
  m.text_height = [](const std::string& text, float wrap) {
    const float per_line = std::max(1.0f, std::floor(std::max(1.0f, wrap) / 7.0f));
    return 16.0f * std::ceil(std::max<float>(1.0f, float(text.size())) / per_line);
  };
  m.button_width = [](const std::string& label) { return std::round(20.0f + 7.0f * float(label.size())); };
  m.text_width = [](const std::string& text) { return 7.0f * float(text.size()); };
  return m;
}

void ExpectRect(const ScreenRect& r, float x0, float y0, float x1, float y1) {
  EXPECT_FLOAT_EQ(r.x0, x0);
  EXPECT_FLOAT_EQ(r.y0, y0);
  EXPECT_FLOAT_EQ(r.x1, x1);
  EXPECT_FLOAT_EQ(r.y1, y1);
}

ViewerNotice WithButtons(std::vector<const char*> labels) {
  ViewerNotice n = MakeViewerNotice(kNoticeMedia, "x");
  n.buttons.clear();
  for (const char* l : labels) n.buttons.push_back({l, l, kNoticeActionDismissMedia, false});
  return n;
}

TEST(ViewerNoticeStack, LaysOutHeaderCardsAndButtons) {
  NoticeStackPlan plan;
  // 30 bytes of text in an inner width of 276 (39 bytes a line): one line.
  const std::vector<ViewerNotice> notices = {MakeViewerNotice(kNoticeAlpha, std::string(30, 'a')),
                                             MakeViewerNotice(kNoticeMedia, std::string(50, 'm'))};
  const float h = LayOutNoticeCards(plan, notices, 1000, 100, 300, 1.0f, FixedMeasure());
  ExpectRect(plan.header, 700, 100, 1000, 118);
  ExpectRect(plan.collapse, 1000 - 56, 100, 1000, 118);  // "Collapse" is 8 bytes
  ExpectRect(plan.count, 700, 100, 700 + 63, 118);         // "2 notices"
  ASSERT_EQ(plan.cards.size(), 2u);
  const NoticeCardPlan& a = plan.cards[0];
  EXPECT_EQ(a.kind, kNoticeAlpha);
  ExpectRect(a.text, 712, 136, 988, 152);
  ASSERT_EQ(a.buttons.size(), 2u);
  // "Dismiss" 69 wide, then "Enable Alpha" 104 wide ending at the inner edge.
  ExpectRect(a.buttons[1], 988 - 104, 160, 988, 186);
  ExpectRect(a.buttons[0], 988 - 104 - 6 - 69, 160, 988 - 104 - 6, 186);
  ExpectRect(a.card, 700, 126, 1000, 196);
  // The second card starts 8 below; its 50 bytes take two lines.
  const NoticeCardPlan& m = plan.cards[1];
  EXPECT_EQ(m.index, 1u);
  ExpectRect(m.text, 712, 214, 988, 246);
  ExpectRect(m.card, 700, 204, 1000, 290);
  ExpectRect(plan.stack, 700, 100, 1000, 290);
  EXPECT_FLOAT_EQ(h, 190);

  // At scale 2 every step doubles.
  NoticeStackPlan big;
  LayOutNoticeCards(big, {notices[0]}, 1000, 100, 300, 2.0f, FixedMeasure());
  ExpectRect(big.header, 700, 100, 1000, 136);
  EXPECT_FLOAT_EQ(big.cards[0].text.y0, 136 + 16 + 20);
  EXPECT_FLOAT_EQ(big.cards[0].buttons[1].x1, 1000 - 24);
  EXPECT_FLOAT_EQ(big.cards[0].buttons[1].y1 - big.cards[0].buttons[1].y0, 52);
}

TEST(ViewerNoticeStack, ButtonRowsWrapWithTheLastButtonRightmost) {
  struct Case {
    const char* what;
    float width;
    std::vector<const char*> labels;
    std::vector<int> rows;  // the row of each button
  };
  // Inner width = width - 24; "aaaa" is 48 wide, "bbbbbbbbbb" 90.
  const std::vector<Case> cases = {
      {"all in one row", 300, {"aaaa", "aaaa", "aaaa"}, {0, 0, 0}},
      {"exactly filling the row", 24 + 48 * 3 + 12, {"aaaa", "aaaa", "aaaa"}, {0, 0, 0}},
      {"one pixel short: the third wraps", 24 + 48 * 3 + 11, {"aaaa", "aaaa", "aaaa"}, {0, 0, 1}},
      {"one button a row", 24 + 100, {"bbbbbbbbbb", "bbbbbbbbbb", "aaaa"}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoticeStackPlan plan;
    LayOutNoticeCards(plan, {WithButtons(c.labels)}, 500, 0, c.width, 1.0f, FixedMeasure());
    const NoticeCardPlan& card = plan.cards[0];
    ASSERT_EQ(card.buttons.size(), c.labels.size());
    const float first_top = card.text.y1 + 8;
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
      EXPECT_FLOAT_EQ(card.buttons[i].y0, first_top + 32.0f * float(c.rows[i])) << i;
      const bool last_in_row = i + 1 == c.labels.size() || c.rows[i + 1] != c.rows[i];
      const float want_x1 = last_in_row ? 500 - 12 : card.buttons[i + 1].x0 - 6;
      EXPECT_FLOAT_EQ(card.buttons[i].x1, want_x1) << i;
    }
    EXPECT_FLOAT_EQ(card.card.y1, card.buttons.back().y1 + 10);
  }
  // A button wider than the card is cut to the inner width.
  NoticeStackPlan plan;
  LayOutNoticeCards(plan, {WithButtons({"a very long label indeed"})}, 500, 0, 100, 1.0f, FixedMeasure());
  EXPECT_FLOAT_EQ(plan.cards[0].buttons[0].x1 - plan.cards[0].buttons[0].x0, 76);
}

TEST(ViewerNoticeStack, WithoutButtonsOrMeasures) {
  NoticeStackPlan plan;
  LayOutNoticeCards(plan, {WithButtons({})}, 500, 0, 200, 1.0f, FixedMeasure());
  EXPECT_FLOAT_EQ(plan.cards[0].card.y1, plan.cards[0].text.y1 + 10);
  EXPECT_TRUE(plan.cards[0].buttons.empty());

  // No measures: nothing has a size but the fixed steps.
  NoticeStackPlan bare;
  const float h = LayOutNoticeCards(bare, {MakeViewerNotice(kNoticeMedia, "m")}, 500, 0, 200, 1.0f, {});
  EXPECT_TRUE(bare.collapse.Empty());
  EXPECT_FLOAT_EQ(bare.collapse.x0, 500);
  EXPECT_FLOAT_EQ(bare.count.x1, bare.count.x0);
  EXPECT_FLOAT_EQ(bare.cards[0].text.y1, bare.cards[0].text.y0);
  EXPECT_FLOAT_EQ(h, 18 + 8 + 10 + 8 + 26 + 10);

  // No notices: the header alone.
  NoticeStackPlan none;
  EXPECT_FLOAT_EQ(LayOutNoticeCards(none, {}, 500, 0, 200, 1.0f, FixedMeasure()), 18);
}

ViewerNoticesModel Viewer(float w, float h) {
  ViewerNoticesModel m;
  m.scale = 1.0f;
  m.viewer = {100, 50, 100 + w, 50 + h};
  m.notices = {MakeViewerNotice(kNoticeMedia, "A frame could not be read")};
  return m;
}

TEST(ViewerNoticeStack, PlanKeepsClearOfWhatIsOverThePicture) {
  const ViewerNoticeMeasure fm = FixedMeasure();
  // Card height for this notice at width 330: 18 + 8 + (10 + 16 + 8 + 26 + 10) = 96.
  struct Case {
    const char* what;
    ViewerNoticesModel model;
    bool collapsed = false, expanded = false;
    bool want_pill, want_auto, want_clipped, want_overflow;
    float want_top;
    float want_width;
  };
  auto with = [](ViewerNoticesModel m, auto change) {
    change(m);
    return m;
  };
  const ViewerNoticesModel big = Viewer(1000, 600);
  const std::vector<Case> cases = {
      {"room at the top right", big, false, false, false, false, false, false, 66, 330},
      {"the headline is in the way",
       with(big, [](auto& m) { m.headline = {900, 60, 1090, 90}; }), false, false, false, false, false, false, 94, 330},
      {"a headline left of the stack changes nothing",
       with(big, [](auto& m) { m.headline = {110, 60, 300, 90}; }), false, false, false, false, false, false, 66, 330},
      {"the A/B labels one under the other",
       with(big,
            [](auto& m) {
              m.ab_label_b = {1000, 130, 1050, 150};
              m.ab_label_a = {1000, 60, 1050, 120};
            }),
       false, false, false, false, false, false, 154, 330},
      {"notifications outside the viewer do not count",
       with(big, [](auto& m) { m.notifications = {1200, 0, 1400, 300}; }), false, false, false, false, false, false,
       66, 330},
      {"notifications over the corner",
       with(big, [](auto& m) { m.notifications = {1000, 40, 1200, 200}; }), false, false, false, false, false, false,
       204, 330},
      {"pushed below the bottom margin: the pill, below the obstacle",
       with(big, [](auto& m) { m.view_control = {1000, 60, 1080, 560}; }), false, false, true, true, false, false, 564,
       0},
      {"a narrow viewer: the pill", Viewer(200, 400), false, false, true, true, false, false, 66, 0},
      {"a narrow viewer opened from the pill: drawn anyway", Viewer(200, 400), false, true, false, false, true, false,
       66, 180},
      {"opened in a viewer narrower than the stack: it overflows", Viewer(150, 400), false, true, false, false, true,
       true, 66, 180},
      {"a viewer just wide enough", Viewer(212, 400), false, false, false, false, false, false, 66, 180},
      {"collapsed by the user", big, true, false, true, false, false, false, 66, 0},
      {"a pill with no room anywhere goes back to the top, clipped",
       with(big, [](auto& m) { m.badge = {100, 50, 1100, 650}; }), false, false, true, true, true, false, 66, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoticeStackState st;
    st.collapsed = c.collapsed;
    st.expanded = c.expanded;
    const NoticeStackPlan p = PlanNoticeStack(st, c.model, fm);
    EXPECT_TRUE(p.has_notices);
    EXPECT_EQ(p.collapsed, c.want_pill);
    EXPECT_EQ(p.auto_collapsed, c.want_auto);
    EXPECT_EQ(p.clipped, c.want_clipped);
    EXPECT_EQ(p.overflow, c.want_overflow);
    EXPECT_FLOAT_EQ(p.stack.y0, c.want_top);
    EXPECT_FLOAT_EQ(p.stack.x1, c.model.viewer.x1 - 16);
    if (c.want_pill) {
      // "1 notice" is 8 bytes: 12 + 20 + 56.
      ExpectRect(p.pill, c.model.viewer.x1 - 16 - 88, c.want_top, c.model.viewer.x1 - 16, c.want_top + 24);
      EXPECT_TRUE(p.cards.empty());
      EXPECT_TRUE(p.header.Empty() && p.collapse.Empty() && p.count.Empty());
    } else {
      EXPECT_FLOAT_EQ(p.width, c.want_width);
      ASSERT_EQ(p.cards.size(), 1u);
      EXPECT_FLOAT_EQ(p.cards[0].card.y1, p.stack.y1);
      EXPECT_TRUE(p.pill.Empty());
    }
  }
  NoticeStackState st;
  ViewerNoticesModel empty = big;
  empty.notices.clear();
  EXPECT_FALSE(PlanNoticeStack(st, empty, fm).has_notices);
}

TEST(ViewerNoticeStack, SeenNoticesAndTheirEffectOnTheState) {
  NoticeStackState st;
  const std::vector<ViewerNotice> one = {MakeViewerNotice(kNoticeMedia, "first")};
  EXPECT_TRUE(NoteSeenNotices(st, one));
  EXPECT_TRUE(st.attention);
  EXPECT_EQ(st.keys, std::vector<std::string>{"media:first"});

  st.attention = false;
  st.collapsed = true;
  EXPECT_FALSE(NoteSeenNotices(st, one));  // the same text next frame
  EXPECT_TRUE(st.collapsed);
  EXPECT_FALSE(st.attention);

  // A changed text is new and reopens the collapsed stack.
  EXPECT_TRUE(NoteSeenNotices(st, {MakeViewerNotice(kNoticeMedia, "second")}));
  EXPECT_FALSE(st.collapsed);
  EXPECT_TRUE(st.attention);

  // The same text under another kind is another notice.
  EXPECT_TRUE(NoteSeenNotices(st, {MakeViewerNotice(kNoticeLayers, "second")}));
  EXPECT_EQ(ViewerNoticeKey(MakeViewerNotice(9, "t")), ":t");

  // A notice that goes away leaves the others not new.
  const std::vector<ViewerNotice> two = {MakeViewerNotice(kNoticeAlpha, "a"), MakeViewerNotice(kNoticeMedia, "m")};
  NoteSeenNotices(st, two);
  EXPECT_FALSE(NoteSeenNotices(st, {two[1]}));

  // No notices: expanded and attention go, collapsed stays.
  st.collapsed = st.expanded = st.attention = true;
  EXPECT_FALSE(NoteSeenNotices(st, {}));
  EXPECT_TRUE(st.collapsed);
  EXPECT_FALSE(st.expanded);
  EXPECT_FALSE(st.attention);
  EXPECT_TRUE(st.keys.empty());
}

NoticeStackFrame StackFrame(NoticeStackState& st, const ViewerNoticesModel& m, ImVec2 mouse, bool down) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = mouse;
  io.MouseDown[0] = down;
  ImGui::NewFrame();
  const NoticeStackFrame f = DrawViewerNotices(st, m);
  ImGui::Render();
  return f;
}

ImVec2 Centre(const ScreenRect& r) { return ImVec2((r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f); }

// Moves there, presses and releases; the frame of the release.
NoticeStackFrame Click(NoticeStackState& st, const ViewerNoticesModel& m, ImVec2 at) {
  StackFrame(st, m, at, false);
  StackFrame(st, m, at, true);
  return StackFrame(st, m, at, false);
}

TEST(ViewerNoticeStack, DrawnStackCollapsesOpensAndActs) {
  uitest::HeadlessUi ui(ImVec2(1200, 800));
  NoticeStackState st;
  ViewerNoticesModel m = Viewer(1000, 600);
  m.notices = {MakeViewerNotice(kNoticePrecision, "Warning: 8-bit Cache."),
               MakeViewerNotice(kNoticeMedia, "A frame could not be read")};
  NoticeStackFrame f = StackFrame(st, m, ImVec2(5, 5), false);
  EXPECT_TRUE(f.any_new);
  EXPECT_FALSE(st.attention);  // shown at once, so nothing waits
  ASSERT_FALSE(f.plan.collapsed);
  ASSERT_EQ(f.plan.cards.size(), 2u);
  EXPECT_FALSE(StackFrame(st, m, ImVec2(5, 5), false).any_new);

  // "32-bit Float" of the precision card.
  f = Click(st, m, Centre(f.plan.cards[0].buttons[1]));
  EXPECT_EQ(f.action, kNoticeActionCacheFloat);
  // "Dismiss" of the media card, in the other window.
  f = Click(st, m, Centre(f.plan.cards[1].buttons[0]));
  EXPECT_EQ(f.action, kNoticeActionDismissMedia);

  f = Click(st, m, Centre(f.plan.collapse));
  EXPECT_TRUE(f.collapse_clicked);
  EXPECT_TRUE(st.collapsed);
  f = StackFrame(st, m, ImVec2(5, 5), false);
  ASSERT_TRUE(f.plan.collapsed);
  EXPECT_FALSE(f.plan.auto_collapsed);

  // A new notice while collapsed opens the stack and is not waiting.
  m.notices.push_back(MakeViewerNotice(kNoticeLayers, "Multi-layer detected."));
  f = StackFrame(st, m, ImVec2(5, 5), false);
  EXPECT_TRUE(f.any_new);
  EXPECT_FALSE(f.plan.collapsed);
  EXPECT_FALSE(st.collapsed);

  // A narrow viewer shows the pill; a new notice there waits for attention
  // until the pill is clicked, which opens the stack anyway.
  ViewerNoticesModel narrow = m;
  narrow.viewer = {100, 50, 300, 450};
  narrow.notices.push_back(MakeViewerNotice(kNoticeAlpha, "Alpha detected."));
  f = StackFrame(st, narrow, ImVec2(5, 5), false);
  ASSERT_TRUE(f.plan.collapsed);
  EXPECT_TRUE(f.plan.auto_collapsed);
  EXPECT_TRUE(st.attention);
  f = Click(st, narrow, Centre(f.plan.pill));
  EXPECT_TRUE(f.pill_clicked);
  EXPECT_TRUE(st.expanded);
  EXPECT_FALSE(st.attention);
  f = StackFrame(st, narrow, ImVec2(5, 5), false);
  EXPECT_FALSE(f.plan.collapsed);
  EXPECT_TRUE(f.plan.clipped);
  EXPECT_EQ(f.plan.cards.size(), 4u);

  // The facts for the status: the stack covers nothing, was not unfolded.
  const NoticeStackFacts facts = NoticeStackFactsOf(f, st, false, narrow);
  EXPECT_TRUE(facts.shown && facts.opened && facts.clipped);
  EXPECT_FALSE(facts.pill || facts.over_obstacles || facts.unfolded_by_new);
  ViewerNoticesModel covered = narrow;
  covered.headline = {150, 60, 290, 80};
  EXPECT_TRUE(NoticeStackFactsOf(f, st, false, covered).over_obstacles);
  NoticeStackFrame reopened = f;
  reopened.any_new = true;
  EXPECT_TRUE(NoticeStackFactsOf(reopened, st, true, narrow).unfolded_by_new);
}

}  // namespace
