// The playback toolbar's view: its pure rules, and the row drawn in a
// window-less interface frame (what it reports drawn and what a click on
// the A/B switch or the counter picks).
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <functional>

#include "ui/timeline/toolbar_view.h"

namespace {

using C = TlControl;
using namespace timeline_view_detail;

// Every status code but 1 and 2 reads as Pending, so 3 and -4 must match 0. Loop modes past either
// end, 4 and -1, fall back to Off in the same way.
TEST(ToolbarViewRules, LabelsIconsAndRates) {
  struct Case {
    int code;
    const char* icon;
    const char* menu;
  };
  for (const Case& c : {Case{0, "clock", "Pending"}, Case{1, "check", "Approved"}, Case{2, "cross", "Not Approved"},
                        Case{3, "clock", "Pending"}, Case{-4, "clock", "Pending"}}) {
    EXPECT_STREQ(StatusIconName(c.code), c.icon) << c.code;
    EXPECT_STREQ(StatusMenuLabel(c.code), c.menu) << c.code;
  }
  const char* const loops[] = {"Off", "Shot", "Playlist", "Ping-Pong", "Off"};
  for (int m = 0; m <= 4; ++m) EXPECT_STREQ(LoopModeLabel(m), loops[m]) << m;
  EXPECT_STREQ(LoopModeLabel(-1), "Off");

  struct Rate {
    int idx;
    float custom;
    float shown;
  };
  // Indices 0 to 5 are fixed rates, and the custom value 7 passed with them must not show. Index 6
  // shows the custom rate, but a custom rate of 0 gives 24 instead, as does index 9 with -3.
  for (const Rate& r : {Rate{0, 7, 23.976f}, Rate{1, 7, 24}, Rate{2, 7, 25}, Rate{3, 7, 30}, Rate{4, 7, 50},
                        Rate{5, 7, 60}, Rate{6, 12.5f, 12.5f}, Rate{6, 0, 24}, Rate{9, -3, 24}}) {
    EXPECT_FLOAT_EQ(FpsFieldValue(r.idx, r.custom), r.shown) << r.idx << " " << r.custom;
  }
  // Three notches down from 24; the range ends hold.
  EXPECT_FLOAT_EQ(FpsAfterWheel(24, -3), 22.5f);
  // A notch is half a frame per second: 1.2 less two notches would be 0.2, and the lower end holds
  // it at 1. One notch up from 239.9 would be 240.4, held at 240.
  EXPECT_FLOAT_EQ(FpsAfterWheel(1.2f, -2), 1.0f);
  EXPECT_FLOAT_EQ(FpsAfterWheel(239.9f, 1), 240.0f);
}

// The four segments are checked as a chain: padding, then each segment starting one gap after the
// end of the one before, then padding again. Scale 0 has to lay out like scale 1, hence the
// repeated fallback.
TEST(ToolbarViewRules, AbSwitchSegmentsFillTheBox) {
  for (float s : {1.0f, 1.5f, 2.0f, 0.0f}) {
    const float w = 144 * (s > 0 ? s : 1);
    const auto seg = AbViewSegments(w, s);
    // Padding and gap are rounded to whole pixels before the widths are shared out. At scale 1.5
    // the box is 216 wide, the padding rounds from 4.5 to 5 and the gap is 3.
    const float p = std::round(3 * (s > 0 ? s : 1)), g = std::round(2 * (s > 0 ? s : 1));
    EXPECT_FLOAT_EQ(seg[0].x, p) << s;
    for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(seg[size_t(i)].x, seg[size_t(i - 1)].x + seg[size_t(i - 1)].w + g) << s;
    EXPECT_FLOAT_EQ(seg[3].x + seg[3].w, w - p) << "the last segment ends p from the right at scale " << s;
    // The second segment takes 30% of what padding and gaps leave: at scale 1 that is 144 - 6 - 6
    // = 132, and 39.6 rounds to 40.
    EXPECT_FLOAT_EQ(seg[1].w, std::round((w - 2 * p - 3 * g) * 0.3f));
  }
  // A box too small still gives every segment a pixel.
  for (const AbSegment& a : AbViewSegments(4, 1)) EXPECT_GE(a.w, 1.0f);
}

// StatusLit gives a position in status_codes, not a code: with the codes {2, 0, 1}, current code 1
// lights box 2. The flags are switched on step by step so that each missing condition is seen to
// give -1, and so is a current code that is not in the list.
TEST(ToolbarViewRules, StatusLitAndMoreSeparators) {
  TimelineToolbarModel m;
  m.status_codes = {2, 0, 1};
  m.status_current = 1;
  EXPECT_EQ(StatusLit(m), -1) << "not the one-line layout";
  m.one_line = m.status_shown = true;
  EXPECT_EQ(StatusLit(m), -1) << "boxes disabled";
  m.status_enabled = true;
  EXPECT_EQ(StatusLit(m), 2);
  m.status_current = 5;
  EXPECT_EQ(StatusLit(m), -1);

  // A separator marks the start of a new group in the "More" list. Here only draw and fps start
  // one; the first entry has nothing above it to be parted from.
  const std::vector<C> more = {C::selection, C::zoom, C::draw, C::fps, C::paint_bar, C::status, C::px};
  const bool want[] = {false, false, true, true, false, false, false};
  for (size_t i = 0; i < more.size(); ++i) EXPECT_EQ(MoreSeparatorBefore(more, i), want[i]) << i;
}

// One interface frame without a window system: the toolbar in a window.
class ToolbarFrame : public ::testing::Test {
 protected:
  // ImGui needs a context, a display size and a built font atlas before its first NewFrame. Asking
  // for the texture data builds the atlas; the pixels themselves are not used. With no ini file
  // name, no window layout is read from or written to disk, so runs do not affect each other.
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1600, 400);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // Runs one whole ImGui frame, from NewFrame to Render, and returns what the toolbar reported in
  // it. The window keeps its name and place from call to call, so ImGui's hover and press state
  // carries over and a click can be played over several calls.
  TimelineToolbarOut Frame(const TimelineToolbarModel& m, float width, const TimelineToolbarHooks& hooks = {}) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    // The window is wider than the widest row tested, 1500, so the width argument sets the row's
    // size and the window does not.
    ImGui::SetNextWindowSize(ImVec2(1600, 400));
    ImGui::Begin("toolbar", nullptr, ImGuiWindowFlags_NoDecoration);
    const TimelineToolbarOut out = DrawTimelineToolbar(m, hooks, width);
    ImGui::End();
    ImGui::Render();
    return out;
  }

  static TimelineToolbarModel Model() {
    TimelineToolbarModel m;
    m.ab_mode = true;
    m.ab_view = 1;
    m.counter_text = "1012";
    m.counter_detail = "frame 1012 \xC2\xB7 12 / 240";
    m.counter_compact = "1012 \xC2\xB7 12 / 240";
    return m;
  }
};

TEST_F(ToolbarFrame, DrawsWhatThePlanPlacesAndFoldsTheRest) {
  int drawn = 0;
  TimelineToolbarHooks hooks;
  // The hook must submit an item of the size it is given, as a real control would; the count shows
  // how many controls the view handed over.
  hooks.draw = [&](C, ImVec2 size) {
    ++drawn;
    ImGui::InvisibleButton("##hooked", size);
  };
  for (float width : {1500.0f, 700.0f, 200.0f}) {
    drawn = 0;
    const TimelineToolbarOut out = Frame(Model(), width, hooks);
    // The sizes are asserted, not just expected, because the loop below indexes both lists with
    // one counter.
    ASSERT_EQ(out.items.size(), out.plan.placed.size()) << width;
    ASSERT_EQ(out.faces.size(), out.plan.placed.size());
    for (size_t i = 0; i < out.items.size(); ++i) {
      EXPECT_EQ(out.items[i].control, out.plan.placed[i].control);
      EXPECT_FLOAT_EQ(out.items[i].rect.x0 - out.row.x0, out.plan.placed[i].x) << width;
      EXPECT_FLOAT_EQ(out.items[i].rect.x1 - out.items[i].rect.x0, out.plan.placed[i].width);
    }
    EXPECT_FLOAT_EQ(out.row.x1 - out.row.x0, width);
    EXPECT_EQ(out.more.drawn, !out.plan.more_items.empty()) << width;
    // Every placed control but the five the view draws itself went to the hook.
    int own = 0;
    for (const TlPlanItem& it : out.plan.placed)
      own += it.control == C::play || it.control == C::loop || it.control == C::ab_view || it.control == C::counter ||
             it.control == C::status;
    EXPECT_EQ(drawn, int(out.plan.placed.size()) - own) << width;
    // No mouse input was given, so a frame that is only drawn must report no pick and no toggle.
    EXPECT_EQ(out.ab_view_pick, -1);
    EXPECT_FALSE(out.counter_toggled);
    EXPECT_TRUE(out.counter.drawn);
    EXPECT_FALSE(out.scrub.drawn);
  }
  // The fold level rises as the row narrows: 1 at 1500 pixels and 7 at 200.
  EXPECT_EQ(Frame(Model(), 1500, hooks).plan.fold, 1);
  EXPECT_EQ(Frame(Model(), 200, hooks).plan.fold, 7);
}

// A first frame without input finds where the switch and the counter are; the clicks are then
// aimed at those rectangles, so the test does not depend on fixed positions.
TEST_F(ToolbarFrame, ClicksPickTheAbSegmentAndCtrlClickTogglesTheCounter) {
  const TimelineToolbarModel m = Model();
  TimelineToolbarOut out = Frame(m, 1500);
  SessionUiRect ab, counter = out.counter;
  for (const TlItemRect& f : out.faces)
    if (f.control == C::ab_view) ab = f.rect;
  ASSERT_TRUE(ab.drawn);
  const auto segs = AbViewSegments(ab.x1 - ab.x0, 1);
  ImGuiIO& io = ImGui::GetIO();
  // A press and release on the segment already selected (the wipe).
  const auto click = [&](float x, float y, bool ctrl) {
    TimelineToolbarOut got;
    // Step 0 only moves the mouse there, so that the item is hovered before the press; steps 1 and
    // 2 hold the button and step 3 releases it. A pick or toggle may show in just one of the four
    // frames, so the results are gathered over all of them.
    for (int step = 0; step < 4; ++step) {
      io.MousePos = ImVec2(x, y);
      io.MouseDown[0] = step == 1 || step == 2;
      io.KeyCtrl = ctrl;
      const TimelineToolbarOut o = Frame(m, 1500);
      if (o.ab_view_pick >= 0) got.ab_view_pick = o.ab_view_pick;
      got.counter_toggled = got.counter_toggled || o.counter_toggled;
    }
    // The key state lives in ImGui's shared IO, so it is put back before the next click.
    io.KeyCtrl = false;
    return got;
  };
  const float y = (ab.y0 + ab.y1) / 2;
  // The model already has ab_view 1, yet the click must still be reported: the view passes on the
  // pick and does not compare it with the current choice.
  EXPECT_EQ(click(ab.x0 + segs[1].x + segs[1].w / 2, y, false).ab_view_pick, 1);
  EXPECT_EQ(click(ab.x0 + segs[3].x + segs[3].w / 2, y, false).ab_view_pick, 3);
  const float cx = (counter.x0 + counter.x1) / 2, cy = (counter.y0 + counter.y1) / 2;
  EXPECT_FALSE(click(cx, cy, false).counter_toggled);
  EXPECT_TRUE(click(cx, cy, true).counter_toggled);
}

}  // namespace
