/*
 * Checks the calculations behind the contact sheet against numbers worked out by hand: cell and
 * grid geometry, resolution tiers, which frames to fetch and show, labels, request parsing, the
 * two bars and the saved view. The tests share no state; each fills an input struct or literal,
 * calls one or two functions and compares the plan they return. Grid() and WideBar() supply base
 * inputs that single cases then alter. Most geometry rests on two conventions: a grid column is
 * card plus gap wide, and the first card starts half a gap in.
 */
#include "app/essential/contact_sheet_model.h"

#include <gtest/gtest.h>

namespace {

CsGridInput Grid() {
  CsGridInput g;
  g.card_w = 220;
  g.gap = 24;
  g.top = 24;
  g.label = 60;
  return g;
}

TEST(ContactSheetCell, SlotsOnAndOffTheGrid) {
  const CsGridInput g = Grid();
  const float B = 244, D = 0.5625f * 220 + 60 + 24;
  // Exactly on slot column 2, row 1.
  const CsCellLayout on = LayoutContactSheetCell(g, 12 + 2 * B, 24 + D);
  // The slot reaches half a gap (12) beyond the card: the card is at x 500, so the slot runs from
  // 488 to 732. Its top is 231.75 - 12 = 219.75, rounded to 220.
  EXPECT_FLOAT_EQ(on.slot.x0, std::round(2 * B));
  EXPECT_FLOAT_EQ(on.slot.x1, std::round(3 * B));
  EXPECT_FLOAT_EQ(on.slot.y0, std::round(D + 24 - 12));
  // Moved by half a unit: the slot is the box around the card itself.
  const CsCellLayout off = LayoutContactSheetCell(g, 12 + 2 * B + 0.5f, 24 + D);
  // 500.5 - 12 = 488.5 rounds to 489, where snapping to the column would have given 488.
  EXPECT_FLOAT_EQ(off.slot.x0, std::round(2 * B + 0.5f));
  EXPECT_FLOAT_EQ(off.slot.x1, std::round(2 * B + 0.5f + B));
}

TEST(ContactSheetCell, PictureFitsTheCardAndIsCentred) {
  // The picture fits inside a 16:9 card 220 wide. At 2.39 the width limits it: 220 / 2.39 = 92.05,
  // so 92 high; at 1.0 the height does. An aspect of 0 is laid out as 16:9.
  struct Case {
    float aspect, w, h;
  } cases[] = {{1.0f, 124, 124}, {16.0f / 9.0f, 220, 124}, {2.39f, 220, 92}, {0.0f, 220, 124}};
  for (const Case& c : cases) {
    CsGridInput g = Grid();
    g.aspect = c.aspect;
    const CsCellLayout l = LayoutContactSheetCell(g, 12, 24);
    EXPECT_FLOAT_EQ(l.picture.x1 - l.picture.x0, c.w) << c.aspect;
    EXPECT_FLOAT_EQ(l.picture.y1 - l.picture.y0, c.h) << c.aspect;
    const float cw = l.card.x1 - l.card.x0, ch = l.card.y1 - l.card.y0;
    // Flooring puts the odd pixel on the far side. For the square picture the left margin is (220
    // - 124) / 2 = 48.
    EXPECT_FLOAT_EQ(l.picture.x0 - l.card.x0, std::floor((cw - c.w) / 2)) << c.aspect;
    EXPECT_FLOAT_EQ(l.picture.y0 - l.card.y0, std::floor((ch - c.h) / 2)) << c.aspect;
  }
}

TEST(ContactSheetCell, ZoomPanAndOuterFrame) {
  // Screen position is grid position * zoom + pan + origin. Pan is not scaled by the zoom, so the
  // offsets are 10 + 100 = 110 across and -5 + 50 = 45 down.
  CsGridInput g = Grid();
  g.zoom = 2;
  g.pan_x = 10;
  g.pan_y = -5;
  g.origin_x = 100;
  g.origin_y = 50;
  const CsCellLayout l = LayoutContactSheetCell(g, 12, 24);
  EXPECT_FLOAT_EQ(l.card.x0, 2 * 12 + 110);
  EXPECT_FLOAT_EQ(l.card.y0, 2 * 24 + 45);
  EXPECT_FLOAT_EQ(l.card.x1, 2 * 232 + 110);
  EXPECT_FLOAT_EQ(l.label.y1, std::round((24 + 123.75f + 60) * 2 + 45));
  // e = floor(min(24 * 0.25 * 2, 4)) = 4
  EXPECT_FLOAT_EQ(l.outer.x0, l.card.x0 - 4);
  EXPECT_FLOAT_EQ(l.outer.y1, l.label.y1 + 4);
}

TEST(ContactSheetGrid, ColumnsSlotsAndLayoutFit) {
  // Four columns take 4 * 244 = 976 of the 1000; a fifth would need 1220. A viewer narrower than
  // one card still gets one column.
  EXPECT_EQ(CsGridColumns(1000, 220, 24), 4);
  EXPECT_EQ(CsGridColumns(100, 220, 24), 1);
  // The fifth row of a four-column grid goes to column 0 of the second row.
  const auto s = CsGridSlot(4, 4, 220, 24, 24, 60);
  EXPECT_FLOAT_EQ(s.first, 12);
  EXPECT_FLOAT_EQ(s.second, 24 + 0.5625f * 220 + 60 + 24);
  // Seven rows in 1600 x 900: the column count giving the widest card wins.
  const CsLayoutFit f = FitContactSheetLayout(7, 1600, 900, 24, 60);
  // Recomputes the best width by trying each column count. Three columns give three rows and
  // min(384, 509) = 384; four columns give two rows but only 1600 / 4 - 24 = 376. The 84 is gap
  // plus label height.
  float best = 0;
  for (int j = 1; j <= 7; ++j) {
    const int r = (7 + j - 1) / j;
    best = std::max(best, std::floor(std::min((900.0f / r - 84) * 16 / 9, 1600.0f / j - 24)));
  }
  EXPECT_FLOAT_EQ(f.card_w, best);
  EXPECT_EQ(f.rows, (7 + f.columns - 1) / f.columns);
  EXPECT_GE(f.margin_x, 0);
  // Too small a viewer: 48-pixel cards, as many columns as 72 pixels allow.
  const CsLayoutFit tiny = FitContactSheetLayout(20, 300, 100, 24, 60);
  EXPECT_FLOAT_EQ(tiny.card_w, 48);
  EXPECT_EQ(tiny.columns, 4);
}

TEST(ContactSheetTier, RatioAndMemoryShare) {
  // A ratio is rounded up to the next halving step, so 0.51 needs the full size while exactly 0.5
  // stays at a half.
  struct Case {
    float q, tier;
  } cases[] = {{1.0f, 1}, {0.51f, 1}, {0.5f, 0.5f}, {0.3f, 0.5f}, {0.25f, 0.25f}, {0.2f, 0.25f}, {0.1f, 0.125f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(CsTierForRatio(c.q), c.tier) << c.q;
  // 1920 x 1080 at full size needs 48 x 2 Mpx = 99.5 MB: a 32 MiB share
  // allows a quarter (6.2 MB at 0.25 ... 24.9 MB at 0.5 fits too).
  EXPECT_FLOAT_EQ(CsTierWithinShare(1, 1920, 1080, 32ull << 20), 0.5f);
  // Each halving of the tier quarters the memory: 24.9 MB at 0.5 is over 8 MiB, 6.2 MB at 0.25
  // fits. Below that 0.125 is the floor, returned for 1 MiB although it needs about 1.6 MB.
  EXPECT_FLOAT_EQ(CsTierWithinShare(1, 1920, 1080, 8ull << 20), 0.25f);
  EXPECT_FLOAT_EQ(CsTierWithinShare(1, 1920, 1080, 1ull << 20), 0.125f);
  // The share can only lower a tier: a large one does not raise 0.25, and a tier already under the
  // floor is left as it is.
  EXPECT_FLOAT_EQ(CsTierWithinShare(0.25f, 1920, 1080, 1ull << 30), 0.25f);
  EXPECT_FLOAT_EQ(CsTierWithinShare(0.0625f, 1920, 1080, 1), 0.0625f);
}

TEST(ContactSheetWanted, PlayingPausedAndScrub) {
  CsWantInput in;
  in.count = 100;
  in.wanted = 10;
  in.playhead = 10;
  in.in = 0;
  in.out = 99;
  // Paused: the row's own next frames, wrapping at the end.
  in.wanted = 98;
  std::vector<int> w = CsWantedFrames(in);
  // The wanted frame comes first in the list, and past frame 99 the count of 100 wraps it to 0.
  ASSERT_EQ(w.size(), 12u);
  EXPECT_EQ(w[0], 98);
  EXPECT_EQ(w[1], 99);
  EXPECT_EQ(w[2], 0);
  // Playing backwards from 2 inside 0..99.
  in.wanted = 2;
  in.playhead = 2;
  in.playing = true;
  in.reverse = true;
  w = CsWantedFrames(in);
  EXPECT_EQ(w[0], 2);
  EXPECT_EQ(w[1], 1);
  EXPECT_EQ(w[2], 0);
  // Going backwards, the frame before the in point is the out point, 99.
  EXPECT_EQ(w[3], 99);
  // Playing at 24 while the row runs at 48: twice the frame number.
  in.reverse = false;
  in.playhead = 10;
  in.wanted = 20;
  in.row_rate = 48;
  w = CsWantedFrames(in);
  // The next playhead frame is 11, and 11 * 48 / 24 = 22. Stepping the row's own frames would give
  // 21 and fall behind.
  EXPECT_EQ(w[1], 22);
  // Scrub pattern of a short movie: steps of 3 either side, never below 0.
  CsWantInput s;
  s.count = 100;
  s.wanted = 3;
  s.scrub = true;
  w = CsWantedFrames(s);
  ASSERT_GE(w.size(), 4u);
  EXPECT_EQ(w[0], 3);
  EXPECT_EQ(w[1], 6);
  EXPECT_EQ(w[2], 0);
  // The order alternates above and below the wanted frame. After 6 and 0 comes 9, because its
  // partner 3 - 6 = -3 is below 0 and is left out.
  EXPECT_EQ(w[3], 9);
  // The frame count alone does not set the step: the same 1000 frames step by 10 or by 1 depending
  // on the flag.
  EXPECT_EQ(CsScrubStep(1000, true), 10);
  EXPECT_EQ(CsScrubStep(1000, false), 1);
}

TEST(ContactSheetFrameChoice, StatesOfACard) {
  // slots lists the frames held, with -1 for an empty slot, and missing runs parallel to it. Lag
  // is counted around the loop: wanted 2 with 99 held gives 2 - 99 + 100 = 3. While scrubbing, the
  // nearest frame on either side counts as exact with no lag, so 24 beats 15 and 26 for a wanted
  // 20. A failed card shows no frame even when the wanted one is held.
  struct Case {
    const char* name;
    int wanted, count;
    std::vector<int> slots, missing;
    bool failed, stuck, scrub;
    int frame, state, lag;
  } cases[] = {
      {"exact", 40, 100, {31, 40, 38}, {0, 0, 0}, false, false, false, 40, kCsExact, 0},
      {"late by 2", 40, 100, {31, 38}, {0, 0}, false, false, false, 38, kCsLate, 2},
      {"late across the loop", 2, 100, {97, 99}, {0, 0}, false, false, false, 99, kCsLate, 3},
      {"missing files before", 5, 10, {5}, {3}, false, false, false, 5, kCsMissing, 0},
      {"unreadable wins", 12, 20, {12}, {0}, true, false, false, -1, kCsUnreadable, 0},
      {"waiting", 5, 10, {-1, -1}, {0, 0}, false, false, false, -1, kCsWaiting, 0},
      {"stuck turns missing", 5, 10, {-1}, {0}, false, true, false, -1, kCsMissing, 0},
      {"scrub takes the nearest", 20, 100, {15, 24, 26}, {0, 0, 0}, false, false, true, 24, kCsExact, 0},
      {"scrub tie goes low", 20, 100, {18, 22}, {0, 0}, false, false, true, 18, kCsExact, 0},
  };
  for (const Case& c : cases) {
    const CsFrameChoice r = ChooseCardFrame(c.wanted, c.count, c.slots, c.missing, c.failed, c.stuck, c.scrub);
    EXPECT_EQ(r.frame, c.frame) << c.name;
    EXPECT_EQ(r.state, c.state) << c.name;
    EXPECT_EQ(r.lag, c.lag) << c.name;
  }
  // A state outside the known range is named "missing".
  EXPECT_STREQ(CsCardStateName(9), "missing");
}

TEST(ContactSheetProducer, EveryRingsFirstFrameBeforeAnySecond) {
  const std::vector<std::vector<int>> batches = {{10, 11, 12}, {50, 51}};
  std::set<std::pair<int, int>> claimed;
  std::vector<std::pair<int, int>> picks;
  // Five frames are on offer; the sixth round shows that {-1, -1} comes back once all are claimed.
  // The caller records each claim, and the guard keeps that end marker out of the set.
  for (int n = 0; n < 6; ++n) {
    const auto p = CsPickJob(batches, claimed);
    picks.push_back(p);
    if (p.first >= 0) claimed.insert(p);
  }
  // Pairs are batch index and frame. Picks go by depth, the first of each batch and then the
  // second, so a long batch cannot hold up a short one.
  const std::vector<std::pair<int, int>> want = {{0, 10}, {1, 50}, {0, 11}, {1, 51}, {0, 12}, {-1, -1}};
  EXPECT_EQ(picks, want);
}

TEST(ContactSheetLabel, NameAndVersion) {
  // The version is cut out of the name together with one underscore, even from the middle, and put
  // back after the dot. A sequence also loses its frame number, and a shot name replaces the file
  // name. A name that is only a version stands alone, and ".final" is not taken for an extension.
  struct Case {
    const char *file, *version;
    bool movie;
    const char *shot, *expect;
  } cases[] = {
      {"sh010_comp_v003.mov", "v003", true, "", "sh010_comp \xC2\xB7 v003"},
      {"sh020_plate.1001.exr", "", false, "", "sh020_plate"},
      {"sh030_v2_grade.mov", "v2", true, "", "sh030_grade \xC2\xB7 v2"},
      {"clip.mov", "", true, "Opening", "Opening"},
      {"v004.mov", "v004", true, "", "v004"},
      {"take.final", "", true, "", "take.final"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ContactSheetCellLabel(c.file, c.version, c.movie, c.shot, ""), c.expect) << c.file;
}

TEST(ContactSheetRequestParse, AcceptsClampsAndRefuses) {
  using nlohmann::json;
  ContactSheetRequest r;
  std::string err;
  // Numbers out of range are clamped, not refused: 20 becomes 80, 9 becomes 5, and 100 x 100
  // becomes 200 x 150.
  ASSERT_TRUE(ParseContactSheetRequest(json{{"card_w", 20}, {"zoom", 9}, {"size", {100, 100}}, {"mode", "free"}}, r, err));
  EXPECT_FLOAT_EQ(r.card_w, 80);
  EXPECT_FLOAT_EQ(r.zoom, 5);
  EXPECT_FLOAT_EQ(r.width, 200);
  EXPECT_FLOAT_EQ(r.height, 150);
  EXPECT_TRUE(r.has_mode);
  EXPECT_FALSE(r.synced);
  ASSERT_TRUE(ParseContactSheetRequest(json{{"trace", {{"max_events", 10}}}}, r, err));
  EXPECT_EQ(r.trace, 1);
  // The limit of 10 is raised to the minimum of 1000. An object sets trace to 1, and false sets it
  // to 2.
  EXPECT_EQ(r.trace_max_events, 1000);
  ASSERT_TRUE(ParseContactSheetRequest(json{{"trace", false}}, r, err));
  EXPECT_EQ(r.trace, 2);
  struct Bad {
    json req;
    const char* reason;
  } bad[] = {
      {{{"open", "yes"}}, "open must be true or false"},
      {{{"open", nullptr}}, "open must be true or false"},
      {{{"trace", true}}, "trace must be an object {\"points\": [[u, v], ...], \"max_events\": n} or false"},
      {{{"type_text", std::string(257, 'a')}}, "type_text must be a string of at most 256 bytes"},
      {{{"mode", "sync"}}, "mode must be \"synced\" or \"free\""},
      {{{"size", {1, 2, 3}}}, "size must be [width, height], two numbers"},
      {{{"press_key", "edit"}}, "press_key must be \"layout\""},
  };
  for (const Bad& b : bad) {
    ContactSheetRequest out;
    // A marker value: finding 123 afterwards shows that the refused request did not write to out.
    out.card_w = 123;
    EXPECT_FALSE(ParseContactSheetRequest(b.req, out, err)) << b.req.dump();
    EXPECT_EQ(err, b.reason);
    EXPECT_FLOAT_EQ(out.card_w, 123);  // nothing of a refused request counts
  }
  json many = json::array();
  for (int i = 0; i < 65; ++i) many.push_back({0.5, 0.5});
  EXPECT_FALSE(ParseContactSheetRequest(json{{"trace", {{"points", many}}}}, r, err));
  EXPECT_EQ(err, "trace.points: at most 64 points");
}

}  // namespace

namespace {

CsBarInput WideBar(float available) {
  CsBarInput in;
  in.available = available;
  in.scale = 1;
  // The index is the item's id. Items 0 to 3 form the left group with gaps of 12, items 4 to 7 the
  // right group with gaps of 6.
  const float w[8] = {420, 190, 110, 120, 90, 80, 120, 70};
  for (int i = 0; i < 8; ++i) in.widths[i] = w[i];
  return in;
}

TEST(ContactSheetBar, CollapsesIntoMoreInItsOrder) {
  // Level 0 needs 2*14 + (420+190+110+120 + 3*12) + (90+80+120+70 + 3*6) + 12 = 1294.
  struct Case {
    // Items leave in the order 6, 7, 3, while the more list is sorted by id. The More button's
    // room counts too: without item 6 the rest needs 1294 - 126 = 1168, under 1180, but the
    // 32-wide button pushes it over, so item 7 goes as well.
    float available;
    int level;
    std::vector<int> more;
  } cases[] = {{2000, 0, {}},          {1294, 0, {}},          {1293, 1, {6}},
               {1180, 2, {6, 7}},      {1000, 3, {3, 6, 7}},   {100, 8, {0, 1, 2, 3, 4, 5, 6, 7}}};
  for (const Case& c : cases) {
    const ContactSheetBarPlan p = PlanContactSheetBar(WideBar(c.available));
    EXPECT_EQ(p.level, c.level) << c.available;
    EXPECT_EQ(p.more, c.more) << c.available;
  }
  const ContactSheetBarPlan full = PlanContactSheetBar(WideBar(2000));
  ASSERT_EQ(full.items.size(), 8u);
  EXPECT_FLOAT_EQ(full.items[0].x, 14);
  EXPECT_FLOAT_EQ(full.items[1].x, 14 + 420 + 12);
  // The right group ends at the right padding.
  const CsBarItem& last = full.items.back();
  EXPECT_EQ(last.id, 7);
  EXPECT_FLOAT_EQ(last.x + last.width, 2000 - 14);
  EXPECT_FLOAT_EQ(full.bar_h, 56);
  EXPECT_FLOAT_EQ(full.items[0].height, 36);
  EXPECT_FLOAT_EQ(full.items[1].height, 32);
  // Items 32 high are centred in the 36-high line, 2 below its top at 10.
  EXPECT_FLOAT_EQ(full.items[1].y, 10 + 2);
  // Everything collapsed: the More button at the right edge, never left of the padding.
  const ContactSheetBarPlan none = PlanContactSheetBar(WideBar(100));
  EXPECT_TRUE(none.items.empty());
  EXPECT_FLOAT_EQ(none.more_x, 100 - 14 - 32);
  // 20 - 14 - 32 would be -26, so the button is held at the left padding.
  EXPECT_FLOAT_EQ(PlanContactSheetBar(WideBar(20)).more_x, 14);
  // Scale 2 doubles the constants.
  CsBarInput big = WideBar(4000);
  big.scale = 2;
  EXPECT_FLOAT_EQ(PlanContactSheetBar(big).bar_h, 112);
}

TEST(ContactSheetOrder, ReadingOrderKeepsRowsWithinTenUnits) {
  // Two cards at y 100 and 105 form one row ordered by x.
  const std::vector<std::pair<float, float>> pos = {{500, 105}, {12, 100}, {12, 300}, {256, 299}, {900, 0}};
  // Card 4 at y 0 is a row of its own. In the last row card 2 comes before card 3 although it lies
  // one unit lower, since within a row only x decides.
  EXPECT_EQ(CsReadingOrder(pos), (std::vector<int>{4, 1, 0, 2, 3}));
}

}  // namespace

namespace {

TEST(ContactSheetSelectionBar, FlowsOntoLinesWithDeselectAtTheRight) {
  // Widths by item: index 4 is the apply button and index 5 is "Deselect All".
  const float natural[6] = {120, 90, 80, 120, 180, 90};
  // Wide: one line, "Deselect All" right-aligned.
  CsSelectionPlan p = PlanContactSheetSelectionBar(1200, 1, natural);
  EXPECT_EQ(p.lines, 1);
  EXPECT_FLOAT_EQ(p.items[0].x, 14);
  EXPECT_FLOAT_EQ(p.items[1].x, 14 + 120 + 10);
  EXPECT_FLOAT_EQ(p.items[5].x, 1200 - 14 - 90);
  EXPECT_FLOAT_EQ(p.bar_h, 26 + 16);
  // Narrow: items wrap; the bar grows by a row and a gap per extra line.
  p = PlanContactSheetSelectionBar(400, 1, natural);
  EXPECT_GT(p.lines, 1);
  EXPECT_FLOAT_EQ(p.bar_h, p.lines * 26 + 16 + (p.lines - 1) * 6);
  for (const CsSelPlanItem& it : p.items) {
    EXPECT_LE(it.x + it.width, 400 - 14 + 0.01f) << it.kind;
    EXPECT_FLOAT_EQ(it.y, it.line * 32 + 8) << it.kind;
  }
  EXPECT_FLOAT_EQ(p.items[5].x + p.items[5].width, 400 - 14);
  // Very narrow: the apply button is clipped to the line's room.
  p = PlanContactSheetSelectionBar(150, 1, natural);
  EXPECT_TRUE(p.items[4].clipped);
  // The natural 180 is cut to the line's room of 122.
  EXPECT_FLOAT_EQ(p.items[4].width, 150 - 28);
  EXPECT_EQ(CsSelectionText(1), "1 shot selected");
  EXPECT_EQ(CsSelectionText(3), "3 shots selected");
}

}  // namespace

namespace {

TEST(ContactSheetSavedView, ReadRulesAndPositions) {
  using nlohmann::json;
  // Numbers are clamped to 80 through 960; a value that is not a number gives the default of 220,
  // not a limit.
  struct Case {
    json card_w;
    float expect;
  } widths[] = {{50, 80}, {2000, 960}, {"wide", 220}, {300.5, 300.5f}, {nullptr, 220}};
  for (const Case& c : widths)
    EXPECT_FLOAT_EQ(CsReadSavedView(json{{"contact_sheet_card_w", c.card_w}}).card_w, c.expect) << c.card_w.dump();
  EXPECT_FLOAT_EQ(CsReadSavedView(json::object()).card_w, 220);
  // The mode must be the integer 1; the floating-point 1.0 does not count.
  EXPECT_FALSE(CsReadSavedView(json{{"contact_sheet_storyboard_mode", 1.0}}).storyboard_mode_1);
  EXPECT_TRUE(CsReadSavedView(json{{"contact_sheet_storyboard_mode", 1}}).storyboard_mode_1);
  EXPECT_FALSE(CsReadSavedView(json{{"contact_sheet_storyboard_mode", 2}}).storyboard_mode_1);
  EXPECT_TRUE(CsReadSavedView(json{{"contact_sheet_labels", "no"}}).labels);
  EXPECT_FALSE(CsReadSavedView(json{{"contact_sheet_badges", false}}).badges);
  EXPECT_TRUE(CsReadSavedView(json::array()).labels);

  const json pos = {{"/a.mov", {{"x", 100}, {"y", 40}}}, {"/b.mov", {{"x", "bad"}}}};
  auto old = CsReadSavedPositions(json{{"contact_sheet_positions", pos}});
  // The entry with a bad x is dropped by itself and the other one is kept.
  ASSERT_EQ(old.size(), 1u);
  // Without the centred flag, x is moved left by 12 on reading, so 100 becomes 88; with the flag
  // it is taken as it stands.
  EXPECT_EQ(old["/a.mov"], (std::pair<float, float>{88, 40}));
  auto centred = CsReadSavedPositions(json{{"contact_sheet_positions", pos}, {"contact_sheet_layout_centered", true}});
  EXPECT_EQ(centred["/a.mov"], (std::pair<float, float>{100, 40}));
  // What is written reads back the same.
  CsSavedView v;
  v.card_w = 320;
  v.badges = false;
  const json written = CsSavedViewMembers(v, true, centred);
  EXPECT_FLOAT_EQ(CsReadSavedView(written).card_w, 320);
  EXPECT_FALSE(CsReadSavedView(written).badges);
  // This holds only if the written members carry the centred flag; without it each save and load
  // would move the cards another 12 to the left.
  EXPECT_EQ(CsReadSavedPositions(written), centred);
  EXPECT_EQ(written["contact_sheet_reflow_grid"], true);
}

}  // namespace
