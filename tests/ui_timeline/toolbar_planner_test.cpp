// The playback toolbar's planner: fold levels by width, group placement, the
// More list, the one-line form, the heights and the measured input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ui/timeline/timeline_counter.h"
#include "ui/timeline/toolbar_planner.h"

namespace {

using C = TlControl;

// Builds the standard toolbar that the tests below plan at different widths. The planner takes
// measured widths as numbers, so no font is needed, and it returns the placed controls, the folded
// ones for the More list and the chosen fold level. Annotation tools and A/B mode are on, which
// brings every optional control of the two-line bar into play. The counter is narrower over two
// lines (100) than on one (120), and the fold tests depend on that. Widths scale without rounding,
// while the planner rounds its own sizes.
TlPlanInput Input(float width, float s = 1) {
  TlPlanInput in;
  in.width = width;
  in.scale = s;
  in.paint_tools = true;
  in.ab_mode = true;
  in.loop_width = 90 * s;
  in.counter_width_two_lines = 100 * s;
  in.counter_width = 120 * s;
  in.fps_width = 80 * s;
  in.px_width = 70 * s;
  in.ab_view_width = 144 * s;
  in.status_width = 110 * s;
  return in;
}

bool Placed(const TimelineToolbarPlan& p, C c) {
  return std::any_of(p.placed.begin(), p.placed.end(), [c](const TlPlanItem& i) { return i.control == c; });
}
bool InMore(const TimelineToolbarPlan& p, C c) {
  return std::find(p.more_items.begin(), p.more_items.end(), c) != p.more_items.end();
}
// Gives -1 for a control that was not placed, so a position check on a folded control fails with a
// plain number.
float XOf(const TimelineToolbarPlan& p, C c) {
  for (const TlPlanItem& i : p.placed)
    if (i.control == c) return i.x;
  return -1;
}

TEST(ToolbarPlanner, GroupsAndKeys) {
  EXPECT_EQ(TlGroupControls(0), (std::vector<C>{C::draw, C::text, C::arrow, C::shape, C::laser}));
  EXPECT_EQ(TlGroupControls(1).size(), 4u);
  EXPECT_EQ(TlGroupControls(2).back(), C::counter);
  EXPECT_EQ(TlGroupControls(3), (std::vector<C>{C::ab, C::ab_view, C::fps, C::px, C::watermark, C::fullscreen}));
  EXPECT_TRUE(TlGroupControls(4).empty());
  // Group numbers outside 0..3 give an empty list, so callers may ask without checking the range
  // first.
  EXPECT_TRUE(TlGroupControls(-1).empty());
  EXPECT_STREQ(TlControlKey(C::reset_pan), "reset_pan");
  // A value past the known controls gives an empty key, not a null pointer, so it can be compared
  // or printed as text.
  EXPECT_STREQ(TlControlKey(static_cast<C>(26)), "");
  EXPECT_STREQ(TlControlDefaultLabel(C::ab_view), "A | A/B | B | Diff");
  EXPECT_STREQ(TlControlDefaultLabel(C::skip_back), "Previous Media / Go to Start");
}

TEST(ToolbarPlanner, FoldLevelByWidth) {
  // Totals at scale 1 of the input above: level 1 1316, 2 1336, 3 1222,
  // 4 1024, 5 862, 6 782, 7 584.
  const struct {
    float width;
    int fold;
    bool overflows;
    float total;
  } cases[] = {
      {4000, 1, false, 1316}, {1316, 1, false, 1316}, {1315.5f, 1, false, 1316}, {1315, 3, false, 1222},
      {1222, 3, false, 1222}, {1221, 4, false, 1024}, {1000, 5, false, 862},    {800, 6, false, 782},
      {700, 7, false, 584},   {584, 7, false, 584},   {500, 7, true, 584},      {0, 7, true, 584},
  };
  for (const auto& c : cases) {
    const TimelineToolbarPlan p = PlanTimelineToolbar(Input(c.width), TlToolbarMetrics{});
    SCOPED_TRACE(c.width);
    EXPECT_EQ(p.fold, c.fold);
    EXPECT_EQ(p.overflows, c.overflows);
    EXPECT_FLOAT_EQ(p.total_width, c.total);
    EXPECT_EQ(p.counter_two_lines, c.fold == 1);
    EXPECT_FALSE(p.captions);
    EXPECT_FALSE(p.one_line);
    // PLAYBACK never folds.
    for (C k : TlGroupControls(2)) EXPECT_TRUE(Placed(p, k)) << TlControlKey(k);
    // Painting order follows position, whatever order the groups were laid out in.
    EXPECT_TRUE(std::is_sorted(p.placed.begin(), p.placed.end(),
                               [](const TlPlanItem& a, const TlPlanItem& b) { return a.x < b.x; }));
    // The groups hold 5 + 4 + 9 + 6 = 24 controls. With every option on, the sum shows that
    // folding neither loses a control nor lists it twice.
    EXPECT_EQ(p.placed.size() + p.more_items.size(), 24u);
  }
}

TEST(ToolbarPlanner, WideRowPlacesEverything) {
  const TimelineToolbarPlan p = PlanTimelineToolbar(Input(2000), TlToolbarMetrics{});
  EXPECT_EQ(p.fold, 1);
  EXPECT_TRUE(p.more_items.empty());
  EXPECT_EQ(p.more_x, 0);
  EXPECT_EQ(p.more_width, 0);
  for (int g = 0; g < 4; ++g) EXPECT_TRUE(p.group_present[std::size_t(g)]);
  // The side groups at the margins, PLAYBACK centred in the whole row.
  EXPECT_FLOAT_EQ(p.group_x0[0], 8);
  EXPECT_FLOAT_EQ(p.group_x1[0], 192);
  EXPECT_FLOAT_EQ(p.group_x0[1], 206);
  EXPECT_FLOAT_EQ(p.group_x1[1], 354);
  // PLAYBACK is 500 wide and centred on the row, not on the space left between its neighbours:
  // (2000 - 500) / 2 = 750.
  EXPECT_FLOAT_EQ(p.group_x0[2], 750);
  EXPECT_FLOAT_EQ(p.group_x1[2], 1250);
  EXPECT_FLOAT_EQ(p.group_x1[3], 1992);
  EXPECT_FLOAT_EQ(p.group_x0[3], 1566);
  // Controls on the pill start past its padding; the counter after its gap.
  EXPECT_FLOAT_EQ(XOf(p, C::draw), 11);
  EXPECT_FLOAT_EQ(XOf(p, C::text), 47);
  EXPECT_FLOAT_EQ(XOf(p, C::laser), 155);
  EXPECT_FLOAT_EQ(XOf(p, C::play), 876);
  EXPECT_FLOAT_EQ(XOf(p, C::step_forward), 924);
  EXPECT_FLOAT_EQ(XOf(p, C::loop), 1008);
  EXPECT_FLOAT_EQ(XOf(p, C::counter), 1150);
  // This group has no pill padding, so its first control sits on the group's own edge. Its
  // controls are 6 apart: 1566 + 34 + 6 = 1606.
  EXPECT_FLOAT_EQ(XOf(p, C::ab), 1566);
  EXPECT_FLOAT_EQ(XOf(p, C::ab_view), 1606);
  EXPECT_FLOAT_EQ(XOf(p, C::fullscreen), 1958);
}

TEST(ToolbarPlanner, PlaybackSlidesClearOfTheSides) {
  // At the exact level-1 width the centre would overlap the right group.
  TimelineToolbarPlan p = PlanTimelineToolbar(Input(1316), TlToolbarMetrics{});
  // Centred it would run from 408 to 908, past the right group at 882. It moves left by 40 to end
  // at 868, a gap of 14 away, which is also the nearest it may come to VIEW: 354 + 14 = 368.
  EXPECT_FLOAT_EQ(p.group_x0[2], 368);
  EXPECT_FLOAT_EQ(p.group_x1[2], 868);
  EXPECT_FLOAT_EQ(p.group_x0[3], 882);
  // Level 3 at 1300: More button at the right edge, PLAYBACK pushed left.
  p = PlanTimelineToolbar(Input(1300), TlToolbarMetrics{});
  ASSERT_EQ(p.fold, 3);
  // The right side is laid out from the edge inwards: 1300 - 8 - 34 = 1258 for More, then 1258 -
  // 14 = 1244 for the end of the compare group.
  EXPECT_FLOAT_EQ(p.more_x, 1258);
  EXPECT_FLOAT_EQ(p.more_width, 34);
  EXPECT_FLOAT_EQ(p.group_x1[3], 1244);
  EXPECT_FALSE(p.group_present[1]);
  // The compare group starts at 1244 - 426 = 818, so PLAYBACK, now 520 wide, must end by 804 and
  // starts at 284.
  EXPECT_FLOAT_EQ(p.group_x0[2], 284);
  EXPECT_EQ(p.more_items, (std::vector<C>{C::selection, C::zoom, C::flip, C::reset_pan}));
}

TEST(ToolbarPlanner, NarrowestLevelFoldsAllButPlayback) {
  const TimelineToolbarPlan p = PlanTimelineToolbar(Input(300), TlToolbarMetrics{});
  EXPECT_EQ(p.fold, 7);
  EXPECT_TRUE(p.overflows);
  // More lists the folded controls in group order, whatever level folded each of them.
  EXPECT_EQ(p.more_items, (std::vector<C>{C::draw, C::text, C::arrow, C::shape, C::laser, C::selection, C::zoom,
                                          C::flip, C::reset_pan, C::ab, C::ab_view, C::fps, C::px, C::watermark,
                                          C::fullscreen}));
  EXPECT_FALSE(p.group_present[0]);
  EXPECT_FALSE(p.group_present[3]);
  EXPECT_EQ(p.placed.size(), 9u);
}

TEST(ToolbarPlanner, HiddenToolsAndCompareOff) {
  // One wide and one narrow row, because an unavailable control must be missing from the More list
  // as well as from the row.
  for (float width : {4000.0f, 300.0f}) {
    TlPlanInput in = Input(width);
    in.paint_tools = false;
    in.ab_mode = false;
    const TimelineToolbarPlan p = PlanTimelineToolbar(in, TlToolbarMetrics{});
    SCOPED_TRACE(width);
    for (C c : {C::draw, C::text, C::arrow, C::shape, C::ab_view}) {
      EXPECT_FALSE(Placed(p, c)) << TlControlKey(c);
      EXPECT_FALSE(InMore(p, c)) << TlControlKey(c);
    }
    // The laser does not depend on the paint tools, and the A/B button stays while the mode is
    // off, unlike the view switch that belongs to the mode.
    EXPECT_TRUE(Placed(p, C::laser) || InMore(p, C::laser));
    EXPECT_TRUE(Placed(p, C::ab) || InMore(p, C::ab));
  }
}

TEST(ToolbarPlanner, EachScaleFoldsAtItsOwnWidths) {
  // Each metric is rounded on its own: at 0.75 the 34-pixel buttons are 26.
  const struct {
    float s, total;
  } scales[] = {{0.75f, 1003}, {1.0f, 1316}, {1.25f, 1663}, {1.5f, 1976}, {2.0f, 2632}};
  // Because of the separate rounding a total cannot be had by scaling 1316: at 0.75 that would be
  // 987, but the row needs 1003.
  for (const auto& [s, total] : scales) {
    SCOPED_TRACE(s);
    const float t1 = PlanTimelineToolbar(Input(10000, s), TlToolbarMetrics{}).total_width;
    EXPECT_FLOAT_EQ(t1, total);
    // The reported total is itself wide enough for level 1, and one pixel less is not. The
    // planner's slack must therefore stay under a whole pixel.
    EXPECT_EQ(PlanTimelineToolbar(Input(t1, s), TlToolbarMetrics{}).fold, 1);
    const TimelineToolbarPlan folded = PlanTimelineToolbar(Input(t1 - 1, s), TlToolbarMetrics{});
    EXPECT_GT(folded.fold, 1);
    EXPECT_FLOAT_EQ(folded.more_width, std::round(34 * s));
    // More keeps to the right margin at every scale, with margin and button rounded one by one as
    // the planner does.
    EXPECT_FLOAT_EQ(folded.more_x, t1 - 1 - std::round(8 * s) - std::round(34 * s));
    const TimelineToolbarPlan last = PlanTimelineToolbar(Input(50, s), TlToolbarMetrics{});
    EXPECT_EQ(last.fold, 7);
    EXPECT_TRUE(last.overflows);
  }
  // A scale of 0 or less plans as 1.
  TlPlanInput zero = Input(2000);
  zero.scale = 0;
  EXPECT_FLOAT_EQ(PlanTimelineToolbar(zero, TlToolbarMetrics{}).total_width, 1316);
}

// The one-line bar shows either the status or the extra groups, so one argument sets both flags in
// opposite ways. The paint bar button is available in both forms.
TlPlanInput OneLineInput(float width, bool status) {
  TlPlanInput in = Input(width);
  in.status_shown = status;
  in.one_line_groups = !status;
  in.paint_bar = true;
  return in;
}

TEST(ToolbarPlanner, OneLineWithStatus) {
  TimelineToolbarPlan p = PlanTimelineToolbarOneLine(OneLineInput(1100, true), TlToolbarMetrics{});
  EXPECT_TRUE(p.one_line);
  // One-line planning begins at level 2, because level 1 is the one with the counter on two lines.
  EXPECT_EQ(p.fold, 2);
  EXPECT_FALSE(p.counter_two_lines);
  EXPECT_FALSE(p.overflows);
  EXPECT_FLOAT_EQ(p.total_width, 1002);
  EXPECT_FALSE(p.group_present[0]);
  EXPECT_FALSE(p.group_present[1]);
  // With the status shown, the pixel control folds although the row has room: 1002 of 1100 is
  // used.
  EXPECT_EQ(p.more_items, std::vector<C>{C::px});
  EXPECT_FLOAT_EQ(p.more_width, 26);
  std::vector<C> compare;
  for (const TlPlanItem& i : p.placed)
    if (i.group == 3) compare.push_back(i.control);
  EXPECT_EQ(compare, (std::vector<C>{C::paint_bar, C::ab, C::ab_view, C::fps, C::status, C::watermark, C::fullscreen}));
  // A one-line button of 26 plus the 8 px gap. The difference is compared, not the positions, so
  // this holds wherever PLAYBACK is centred.
  EXPECT_FLOAT_EQ(XOf(p, C::play) - XOf(p, C::play_reverse), 26 + 8);

  // Narrowest: More keeps the order it was filled in.
  p = PlanTimelineToolbarOneLine(OneLineInput(100, true), TlToolbarMetrics{});
  EXPECT_EQ(p.fold, 7);
  EXPECT_TRUE(p.overflows);
  EXPECT_EQ(p.more_items, (std::vector<C>{C::paint_bar, C::ab, C::ab_view, C::fps, C::status, C::px, C::watermark,
                                          C::fullscreen}));
}

TEST(ToolbarPlanner, OneLineWithoutStatusKeepsItsGroups) {
  const TimelineToolbarPlan p = PlanTimelineToolbarOneLine(OneLineInput(4000, false), TlToolbarMetrics{});
  // Even at 4000 px the level is 2, but with no status the pixel control keeps its place and
  // nothing goes to More.
  EXPECT_EQ(p.fold, 2);
  EXPECT_TRUE(p.group_present[0]);
  EXPECT_TRUE(p.group_present[1]);
  EXPECT_TRUE(Placed(p, C::px));
  EXPECT_FALSE(Placed(p, C::status));
  EXPECT_TRUE(p.more_items.empty());
  // Every one-line button is 26 wide, the play button too.
  for (const TlPlanItem& i : p.placed) {
    if (i.control == C::draw || i.control == C::play || i.control == C::zoom) {
      EXPECT_FLOAT_EQ(i.width, 26);
    }
  }
  // Without the groups flag the one-line row never builds ANNOTATE or VIEW.
  TlPlanInput in = OneLineInput(4000, false);
  in.one_line_groups = false;
  const TimelineToolbarPlan bare = PlanTimelineToolbarOneLine(in, TlToolbarMetrics{});
  // Groups that are not built must not turn up in More either, so both places are checked.
  EXPECT_FALSE(Placed(bare, C::laser) || InMore(bare, C::laser));
  EXPECT_FALSE(Placed(bare, C::selection) || InMore(bare, C::selection));
}

TEST(ToolbarPlanner, Heights) {
  const struct {
    bool captions;
    float scale;
    float caption_h, caption_gap, row_h, line, total;
  } cases[] = {
      {false, 1, 0, 0, 40, 1, 42},  {true, 1, 12, 2, 40, 1, 56},   {true, 2, 24, 4, 80, 2, 112},
      {true, 0, 12, 2, 40, 1, 56},  {false, -1, 0, 0, 40, 1, 42},  {true, 1.5f, 18, 3, 60, 2, 85},
  };
  for (const auto& c : cases) {
    const TimelineToolbarHeights h = TimelineToolbarHeightsFor(c.captions, c.scale);
    SCOPED_TRACE(c.scale);
    EXPECT_FLOAT_EQ(h.caption_h, c.caption_h);
    EXPECT_FLOAT_EQ(h.caption_gap, c.caption_gap);
    EXPECT_FLOAT_EQ(h.row_h, c.row_h);
    EXPECT_FLOAT_EQ(h.line, c.line);
    EXPECT_FLOAT_EQ(h.total_h, c.total);
  }
}

TEST(ToolbarPlanner, LoopButtonWidth) {
  const auto ten = [](const std::string& s) { return 10.0f * float(s.size()); };
  EXPECT_FLOAT_EQ(LoopButtonWidthFor(1, ten), 6 + 14 + 80 + 20);
  // The label's 80 comes from the measure, which ignores the scale here, so at scale 2 just the
  // other parts double: 12 + 28 + 40.
  EXPECT_FLOAT_EQ(LoopButtonWidthFor(2, ten), 12 + 28 + 80 + 40);
  EXPECT_FLOAT_EQ(LoopButtonWidthFor(0, ten), 120);  // text + 40
  EXPECT_FLOAT_EQ(LoopButtonWidthFor(0.03f, ten), 80);  // no icon at that size
}

TEST(ToolbarPlanner, MeasuredInput) {
  TimelineToolbarModel model;
  model.scale = 0;  // read as 1
  model.paint_tools_shown = false;
  model.ab_mode = true;
  model.counter_text = "1012";
  model.counter_detail = "frame 1012 \xC2\xB7 12 / 240";
  model.counter_compact = "1012 \xC2\xB7 12 / 240";
  model.fps_width = 55;
  model.status_shown = true;  // ignored without the one-line extras
  std::vector<float> sizes;
  const TlTextMeasure half = [&sizes](const std::string& t, ImFont*, float size) {
    sizes.push_back(size);
    return float(t.size()) * size * 0.5f;
  };
  TlPlanInput in = timeline_view_detail::MeasureToolbarWith(model, 900, half, 77);
  EXPECT_FLOAT_EQ(in.width, 900);
  EXPECT_FLOAT_EQ(in.scale, 1);
  EXPECT_FALSE(in.paint_tools);
  EXPECT_TRUE(in.ab_mode);
  EXPECT_FLOAT_EQ(in.loop_width, 77);
  // The digit templates are measured, so the widths do not follow the frame.
  EXPECT_FLOAT_EQ(in.counter_width_two_lines, std::round(34 * 11 * 0.5f));
  EXPECT_FLOAT_EQ(in.counter_width, 28 * 12 * 0.5f);
  EXPECT_FLOAT_EQ(in.fps_width, 55);
  // The label is 8 bytes at size 12, so 48, plus 16 around it. At scale 2 both parts double, to 96
  // + 32.
  EXPECT_FLOAT_EQ(in.px_width, 8 * 6 + 16);
  EXPECT_FLOAT_EQ(in.ab_view_width, 144);
  EXPECT_FALSE(in.status_shown);
  EXPECT_FALSE(in.one_line_groups);
  EXPECT_FLOAT_EQ(in.status_width, 106);
  model.counter_compact = "9999 \xC2\xB7 99 / 240";
  EXPECT_FLOAT_EQ(timeline_view_detail::MeasureToolbarWith(model, 900, half, 77).counter_width, in.counter_width);

  // One-line mode is what lets the status flag through. The model is reused, so the status set at
  // the start now counts, and because it is shown the extra groups stay off.
  model.one_line = true;
  model.scale = 2;
  model.paint_bar_available = true;
  in = timeline_view_detail::MeasureToolbarWith(model, 900, half, 77);
  EXPECT_TRUE(in.paint_bar);
  EXPECT_TRUE(in.status_shown);
  EXPECT_FALSE(in.one_line_groups);
  EXPECT_FLOAT_EQ(in.status_width, 3 * 52 + 8);
  EXPECT_FLOAT_EQ(in.ab_view_width, 288);
  // Still 55 at scale 2: this width comes in ready measured and must not be scaled again.
  EXPECT_FLOAT_EQ(in.fps_width, 55);
  EXPECT_FLOAT_EQ(in.px_width, 8 * 12 + 32);
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 52.0f), sizes.end());  // the big counter at 26 x 2
}

}  // namespace
