// The cache inspector's cards drawn without a display: what the output
// record holds for narrow and wide windows, the two interface levels and the
// folded cards.
#include "app/inspector/cache_inspector_view.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui_shell/headless_ui.h"

namespace {

// 20 ms per frame stays under the default budget of about 41.7 ms, so this model keeps up unless a
// test changes it. The limit of 8 out of 32 leaves room for the plus button.
CacheInspectorModel ClipModel(bool complete) {
  CacheInspectorModel m;
  m.has_clip = true;
  m.complete_level = complete;
  m.decode.a.valid = true;
  m.decode.a.ms_per_frame = 20.0;
  m.decode.a.scale = 1.0f;
  m.details.has_clip = true;
  m.details.frames_in_ram = 10;
  m.details.clip_frames = 48;
  m.ram_limit_gb = 8;
  m.ram_limit_max_gb = 32;
  return m;
}

// One frame of the view in a window `width` wide.
CacheInspectorOut Draw(CacheInspectorViewState& state, const CacheInspectorModel& m, float width) {
  ImGui::NewFrame();
  // Position and size are set before Begin on every frame, so the requested width holds from the
  // first one.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(width, 700));
  ImGui::Begin("Inspector & Tools");
  // ImGui wants EndChild and End called whatever BeginChild and Begin return, so both results are
  // left unused.
  ImGui::BeginChild("##TabBody");
  CacheInspectorOut out = DrawCacheInspector(state, m, CacheInspectorMetrics{});
  ImGui::EndChild();
  ImGui::End();
  ImGui::Render();
  return out;
}

TEST(CacheInspectorView, WideCompleteLevelDrawsEveryCard) {
  uitest::HeadlessUi ui(ImVec2(1600, 900));
  CacheInspectorViewState state;
  const CacheInspectorModel m = ClipModel(true);
  // Taken before any drawing, so the last check can show that the settings card added no rows to
  // this shared count.
  const std::size_t marked_before = PrefsViewDetail::MarkedRowCount();
  CacheInspectorOut out;
  // The state outlives each frame and stores the measured height of the settings body. Only the
  // second frame's output is checked, once the first has filled that state.
  for (int i = 0; i < 2; ++i) out = Draw(state, m, 1500);
  EXPECT_LE(out.plan.level, 1);
  EXPECT_FALSE(out.plan.tier_combo);
  EXPECT_EQ(out.health, kCiKeepsUp);
  for (std::int32_t e : {kCiClipTitle, kCiHealthPill, kCiDecodeA, kCiCadence, kCiTier, kCiMeterRam, kCiMeterDisk,
                         kCiMemoryLimitPlus, kCiGlobalSettings, kCiGlobalSummary})
    EXPECT_TRUE(out.rects[e].drawn) << CiElementKey(e);
  // The model is not in compare mode, so there is no row for track B.
  EXPECT_FALSE(out.rects[kCiDecodeB].drawn);
  EXPECT_FALSE(out.rects[kCiMemoryFooter].drawn);  // only below the complete level
  EXPECT_FALSE(out.rects[kCiInEffect].drawn);
  for (const SessionUiRect& t : out.tier_rects) EXPECT_TRUE(t.drawn);
  // Segments stand left to right inside the control.
  for (int i = 1; i < 5; ++i) EXPECT_GT(out.tier_rects[i].x0, out.tier_rects[i - 1].x1 - 0.5f);
  EXPECT_GE(out.tier_rects[0].x0, out.rects[kCiTier].x0);
  EXPECT_LE(out.tier_rects[4].x1, out.rects[kCiTier].x1 + 0.5f);
  for (int c = 0; c < kCiCardCount; ++c) EXPECT_TRUE(out.card_rects[c].drawn) << CiCardKey(c);
  EXPECT_TRUE(out.card_head_rects[kCiCardSettings].drawn);
  EXPECT_TRUE(out.card_head_rects[kCiCardDetails].drawn);
  // The settings card draws the cache rows and a measured body.
  EXPECT_FALSE(out.settings_rows.empty());
  EXPECT_GT(state.settings_body_h, 0.0f);
  for (int d = 0; d < kCiDetailCount; ++d) EXPECT_TRUE(out.detail_rects[d].drawn) << CiDetailKey(d);
  // 10 of 48 is 20.8 %, so the percentage is cut down and not rounded up to 21.
  EXPECT_EQ(out.detail_values[kCiClipInRam], "10 / 48 frames \xC2\xB7 20 %");
  // Nothing asked for without a click, and nothing left in the Preferences
  // window's own record of rows.
  EXPECT_EQ(out.tier_request, -1);
  EXPECT_EQ(out.fold_toggle, -1);
  EXPECT_FALSE(out.prefs_changed);
  EXPECT_FALSE(out.open_global_settings);
  EXPECT_EQ(PrefsViewDetail::MarkedRowCount(), marked_before);
}

TEST(CacheInspectorView, NarrowWindowUsesTheComboAndFoldedCardsKeepTheirHeads) {
  uitest::HeadlessUi ui(ImVec2(1600, 900));
  CacheInspectorViewState state;
  CacheInspectorModel m = ClipModel(true);
  // Folding is part of the model and not of the view state, so the caller has to set it.
  m.settings_folded = true;
  m.details_folded = true;
  CacheInspectorOut out;
  for (int i = 0; i < 2; ++i) out = Draw(state, m, 300);
  EXPECT_TRUE(out.plan.tier_combo);
  EXPECT_TRUE(out.rects[kCiTier].drawn);
  // The combo takes the control's place, so the control is drawn while its five segment rectangles
  // stay unused.
  for (const SessionUiRect& t : out.tier_rects) EXPECT_FALSE(t.drawn);
  EXPECT_TRUE(out.settings_rows.empty());
  EXPECT_FALSE(out.prefs_changed);
  EXPECT_TRUE(out.card_head_rects[kCiCardSettings].drawn);
  EXPECT_TRUE(out.card_head_rects[kCiCardDetails].drawn);
  for (int d = 0; d < kCiDetailCount; ++d) {
    EXPECT_FALSE(out.detail_rects[d].drawn);
    // A folded card leaves the value texts empty too, and not only the rectangles.
    EXPECT_TRUE(out.detail_values[d].empty());
  }
}

TEST(CacheInspectorView, EssentialLevelShowsTheFooterAndNoLowerCards) {
  uitest::HeadlessUi ui(ImVec2(1600, 900));
  CacheInspectorViewState state;
  CacheInspectorModel m = ClipModel(false);
  m.decode.ab_mode = true;
  m.decode.b.valid = true;
  m.decode.b.ms_per_frame = 90.0;  // over the 41.7 ms budget
  // Lowered with a speed tier of 0.25 and no event set gives exactly one notice, the tier line
  // checked below.
  m.decode.lowered = true;
  m.decode.fit_tier = 1.0f;
  m.decode.speed_tier = 0.25f;
  m.essential_decides = true;
  // The tier chosen and the tier in effect must differ for the "In effect" line to appear.
  m.tier_chosen = 1;
  m.tier_in_effect = 4;
  CacheInspectorOut out;
  for (int i = 0; i < 2; ++i) out = Draw(state, m, 900);
  // Track A still decodes in 20 ms, so track B alone causes this result.
  EXPECT_EQ(out.health, kCiFromRam);
  EXPECT_TRUE(out.rects[kCiDecodeB].drawn);
  EXPECT_TRUE(out.rects[kCiMemoryFooter].drawn);
  EXPECT_TRUE(out.rects[kCiInEffect].drawn);
  EXPECT_TRUE(out.rects[kCiNotices].drawn);
  ASSERT_EQ(out.notices.size(), 1u);
  EXPECT_EQ(out.notices[0].text, "Lowered to 1/4 for speed (Smart RAM-Fit: 1/1)");
  EXPECT_FALSE(out.card_rects[kCiCardSettings].drawn);
  EXPECT_FALSE(out.card_rects[kCiCardDetails].drawn);
  // The global card does not belong to the lower cards: it stays when the settings and details
  // cards are gone.
  EXPECT_TRUE(out.card_rects[kCiCardGlobal].drawn);
  EXPECT_FALSE(out.plan.has_lower_cards);
  // The cards stack: the Memory card starts under the clip card.
  EXPECT_GT(out.card_rects[kCiCardMemory].y0, out.card_rects[kCiCardClip].y1 - 0.5f);
  EXPECT_GT(out.card_rects[kCiCardGlobal].y0, out.card_rects[kCiCardMemory].y1 - 0.5f);
}

}  // namespace
