// The cache inspector's layout planner: the compaction level a width gets,
// and the stacked height that says whether the tab scrolls.
#include "app/inspector/cache_inspector_plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/inspector/cache_inspector_texts.h"

namespace {

// Widths of a typical font at scale 1; the inner width is avail_w - 44.
CiPlanInput Typical(float avail_w) {
  CiPlanInput in;
  in.avail_w = avail_w;
  in.avail_h = 2000;
  in.line_h = 16;
  in.small_line_h = 14;
  in.frame_h = 22;
  in.title_w = 60;
  in.health_w = 180;         // pill 200
  in.decode_label_w = 60;
  in.decode_value_w = 300;   // inline row 370
  in.cadence_w = 500;
  in.resolution_w = 250;
  in.pills_w = 320;
  in.combo_w = 250;
  in.memory_title_w = 55;
  in.meter_row_w = 300;      // side by side 948
  in.meter_col_w = 230;
  in.footer_w = 520;
  in.computer_w = 560;
  in.gpu_w = 380;
  in.free_w = 260;
  in.held_w = 400;
  in.close_w = 290;
  in.swap_w = 340;
  in.auto_w = 56;
  in.minus_w = 27;
  in.plus_w = 28;
  in.value_w = 50;
  in.global_w = 120;
  in.summary_w = 420;        // footer inline 572, under 142
  in.detail_label_w = 170;
  in.detail_value_w = 330;
  return in;
}

const CiPlanItem* Item(const CiPlan& p, std::int32_t e) {
  for (const CiPlanItem& i : p.items)
    if (i.element == e) return &i;
  return nullptr;
}

TEST(CacheInspectorPlan, LevelFollowsTheWidth) {
  const struct {
    float inner;  // the width lines may take, less the half pixel
    std::int32_t level;
    bool overflows;
  } cases[] = {
      {1200, 0, false},  // everything in one row
      {948, 0, false},   // the meters' row exactly fits
      {947, 1, false},   // meters stacked, the rest as wide
      {572, 1, false},
      {571, 2, false},   // the summary goes under the title
      {370, 2, false},
      {369, 3, false},   // decode values under their labels
      {320, 3, false},
      {319, 4, false},   // the tier segments no longer fit: combo
      {270, 4, false},   // the pill still fits beside the title
      {269, 5, false},   // the pill under the title
      {250, 5, false},
      {249, 5, true},    // not even the combo fits
      {1, 5, true},
  };
  for (const auto& c : cases) {
    // N = O + 0.5: a line exactly as wide as O fits.
    const CiPlan p = PlanCacheInspector(Typical(c.inner + 44), CacheInspectorMetrics{});
    EXPECT_EQ(p.level, c.level) << c.inner;
    EXPECT_EQ(p.overflows, c.overflows) << c.inner;
    EXPECT_EQ(p.meters_side_by_side, c.level == 0) << c.inner;
    EXPECT_EQ(p.summary_under, c.level > 1) << c.inner;
    EXPECT_EQ(p.values_under, c.level > 2) << c.inner;
    EXPECT_EQ(p.tier_combo, c.level > 3) << c.inner;
    EXPECT_EQ(p.pill_under, c.level == 5) << c.inner;
  }
}

TEST(CacheInspectorPlan, StacksTheCardsAndTellsWhetherItScrolls) {
  CiPlanInput in = Typical(1244);
  CiPlan p = PlanCacheInspector(in, CacheInspectorMetrics{});
  ASSERT_EQ(p.level, 0);
  // Clip card: padding 20, title 16 (pill 20 beside it), gap 10, decode row 16+6+14.
  const CiPlanItem* title = Item(p, kCiClipTitle);
  ASSERT_NE(title, nullptr);
  EXPECT_FLOAT_EQ(title->x, 22);
  EXPECT_FLOAT_EQ(title->y, 20);
  const CiPlanItem* pill = Item(p, kCiHealthPill);
  EXPECT_FLOAT_EQ(pill->x, 22 + 1200 - 200);
  EXPECT_FLOAT_EQ(pill->h, 20);
  const CiPlanItem* a = Item(p, kCiDecodeA);
  EXPECT_FLOAT_EQ(a->y, 20 + 20 + 10);
  EXPECT_FLOAT_EQ(a->h, 16 + 6 + 14);
  EXPECT_EQ(Item(p, kCiDecodeB), nullptr);
  EXPECT_EQ(Item(p, kCiNotices), nullptr);
  EXPECT_EQ(Item(p, kCiInEffect), nullptr);
  EXPECT_NE(Item(p, kCiMemoryFooter), nullptr);  // not on the complete level
  const CiPlanItem* ram = Item(p, kCiMeterRam);
  const CiPlanItem* disk = Item(p, kCiMeterDisk);
  EXPECT_FLOAT_EQ(ram->w, std::floor((1200 - 48) / 3.0f));
  EXPECT_FLOAT_EQ(disk->x + disk->w, 22 + 1200);
  EXPECT_FALSE(p.has_lower_cards);
  EXPECT_FLOAT_EQ(p.card_top[kCiCardSettings], 0);
  EXPECT_FLOAT_EQ(p.card_top[kCiCardMemory], p.card_bottom[kCiCardClip] + 14);
  EXPECT_FLOAT_EQ(p.total_h, p.card_bottom[kCiCardGlobal]);
  EXPECT_EQ(p.items.back().element, kCiGlobalSummary);

  // Exactly total_h + 0.5 does not scroll, a little less does.
  in.avail_h = p.total_h - 0.5f;
  EXPECT_FALSE(PlanCacheInspector(in, CacheInspectorMetrics{}).scrolls);
  in.avail_h = p.total_h - 0.6f;
  EXPECT_TRUE(PlanCacheInspector(in, CacheInspectorMetrics{}).scrolls);

  // Track B and the In effect line add their rows.
  in.track_b = true;
  in.has_in_effect = true;
  in.in_effect_w = 300;
  const CiPlan more = PlanCacheInspector(in, CacheInspectorMetrics{});
  ASSERT_NE(Item(more, kCiDecodeB), nullptr);
  ASSERT_NE(Item(more, kCiInEffect), nullptr);
  EXPECT_FLOAT_EQ(more.total_h, p.total_h + (6 + 36) + (6 + 16));
}

TEST(CacheInspectorPlan, NoticesReserveTheirSlots) {
  CiPlanInput in = Typical(1244);
  const float base = PlanCacheInspector(in, CacheInspectorMetrics{}).total_h;
  // A reserved slot without a notice keeps its lines, without an item.
  in.reserved_widths = {600, 2500};  // 1 + 3 lines at an inner width of 1200
  CiPlan p = PlanCacheInspector(in, CacheInspectorMetrics{});
  EXPECT_EQ(Item(p, kCiNotices), nullptr);
  EXPECT_FLOAT_EQ(p.total_h, base + 4 * 14 + 6);
  // Current notices longer than the reservation take their own lines.
  in.notice_widths = {5000};  // 5 lines
  p = PlanCacheInspector(in, CacheInspectorMetrics{});
  ASSERT_NE(Item(p, kCiNotices), nullptr);
  EXPECT_FLOAT_EQ(Item(p, kCiNotices)->h, 5 * 14);
  EXPECT_FLOAT_EQ(p.total_h, base + 5 * 14 + 6);
}

TEST(CacheInspectorPlan, LowerCardsOnTheCompleteLevel) {
  CiPlanInput in = Typical(1244);
  in.complete = true;
  in.settings_open = true;
  in.settings_body_h = 300;
  in.details_open = true;
  CiPlan p = PlanCacheInspector(in, CacheInspectorMetrics{});
  EXPECT_TRUE(p.has_lower_cards);
  EXPECT_FLOAT_EQ(p.head_h, 16);
  EXPECT_EQ(Item(p, kCiMemoryFooter), nullptr);
  EXPECT_FLOAT_EQ(p.card_top[kCiCardSettings], p.card_bottom[kCiCardMemory] + 14);
  EXPECT_FLOAT_EQ(p.card_bottom[kCiCardSettings] - p.card_top[kCiCardSettings], 20 + 16 + 300 + 10 + 20);
  EXPECT_FALSE(p.detail_values_under);  // 10 + 170 + 330 fits in 1200
  EXPECT_FLOAT_EQ(p.detail_row_h, 16);
  EXPECT_FLOAT_EQ(p.detail_row_y[1] - p.detail_row_y[0], 16 + 6);
  EXPECT_FLOAT_EQ(p.card_bottom[kCiCardDetails], p.detail_row_y[6] + 16 + 20);
  EXPECT_FLOAT_EQ(p.card_top[kCiCardGlobal], p.card_bottom[kCiCardDetails] + 14);

  // A negative remembered body counts as none; folded cards keep their heads.
  in.settings_body_h = -50;
  in.details_open = false;
  p = PlanCacheInspector(in, CacheInspectorMetrics{});
  EXPECT_FLOAT_EQ(p.card_bottom[kCiCardSettings] - p.card_top[kCiCardSettings], 20 + 16 + 10 + 20);
  EXPECT_FLOAT_EQ(p.card_bottom[kCiCardDetails] - p.card_top[kCiCardDetails], 20 + 16 + 20);
  EXPECT_FLOAT_EQ(p.detail_row_y[3], 0);

  // Narrow: detail values under their labels, on as many lines as they need.
  CiPlanInput narrow = Typical(344);  // inner 300
  narrow.complete = true;
  narrow.details_open = true;
  p = PlanCacheInspector(narrow, CacheInspectorMetrics{});
  EXPECT_TRUE(p.detail_values_under);
  EXPECT_FLOAT_EQ(p.detail_row_h, 16 + 2 * 14);
}

TEST(CacheInspectorPlan, NarrowWindowStillStacksEverything) {
  CiPlanInput in = Typical(10);  // inner width 1: every text one line
  const CiPlan p = PlanCacheInspector(in, CacheInspectorMetrics{});
  EXPECT_EQ(p.level, 5);
  EXPECT_TRUE(p.overflows);
  // Every element but the optional ones is planned.
  for (std::int32_t e = 0; e < kCiElementCount; ++e) {
    if (e == kCiDecodeB || e == kCiNotices || e == kCiInEffect) continue;
    EXPECT_NE(Item(p, e), nullptr) << CiElementKey(e);
  }
  EXPECT_FLOAT_EQ(Item(p, kCiCadence)->h, 14);
  EXPECT_GT(p.total_h, 0);
}

TEST(CacheInspectorPlan, ScaleRoundsTheMetrics) {
  EXPECT_FLOAT_EQ(CiScaled(22, 1.5f), 33);
  EXPECT_FLOAT_EQ(CiScaled(5, 1.5f), 8);  // 7.5 rounds away from zero
  EXPECT_FLOAT_EQ(CiScaled(10, 0.0f), 10);
  CiPlanInput in = Typical(1244);
  in.scale = 2.0f;
  const CiPlan p = PlanCacheInspector(in, CacheInspectorMetrics{});
  EXPECT_FLOAT_EQ(Item(p, kCiClipTitle)->x, 44);
  EXPECT_FLOAT_EQ(Item(p, kCiClipTitle)->y, 40);
}

}  // namespace
