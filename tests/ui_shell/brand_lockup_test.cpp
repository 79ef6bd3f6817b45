#include "ui/shell/brand_lockup.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "ui_shell/headless_ui.h"

namespace {

TEST(EmptyState, WhatFitsAndWhere) {
  const EmptyStateSize lockup{200, 56}, hint{300, 20};
  // Room for both: lockup over the hint, the block centred.
  EmptyStatePlan p = EmptyStateLayout({800, 600}, lockup, hint, 10, 1);
  EXPECT_TRUE(p.show_first && p.show_second);
  EXPECT_FLOAT_EQ(p.block_h, 86);
  EXPECT_FLOAT_EQ(p.block_top, 257);
  EXPECT_FLOAT_EQ(p.first_cx, 400);
  EXPECT_FLOAT_EQ(p.first_cy, 257 + 28);
  EXPECT_FLOAT_EQ(p.second_left, 250);
  EXPECT_FLOAT_EQ(p.second_top, 257 + 56 + 10);
  // Too short for lockup, gap and hint: the hint alone, centred.
  p = EmptyStateLayout({800, 80}, lockup, hint, 10, 1);
  EXPECT_FALSE(p.show_first);
  EXPECT_TRUE(p.show_second);
  EXPECT_FLOAT_EQ(p.second_top, 30);
  // Too narrow for the hint: the lockup alone.
  p = EmptyStateLayout({250, 600}, lockup, hint, 10, 1);
  EXPECT_TRUE(p.show_first);
  EXPECT_FALSE(p.show_second);
  EXPECT_FLOAT_EQ(p.block_h, 56);
  // Nothing fits.
  p = EmptyStateLayout({100, 10}, lockup, hint, 10, 1);
  EXPECT_FALSE(p.show_first || p.show_second);
  EXPECT_FLOAT_EQ(p.block_h, 0);
  // The gap scales: 10 units at 1.5 is 15 pixels.
  p = EmptyStateLayout({800, 600}, lockup, hint, 10, 1.5f);
  EXPECT_FLOAT_EQ(p.second_top - p.first_top, 56 + 15);
}

TEST(BrandLockup, AlphaBytes) {
  EXPECT_EQ(BrandAlphaByte(0.35f), 89);
  EXPECT_EQ(BrandAlphaByte(0), 0);
  EXPECT_EQ(BrandAlphaByte(-1), 0);
  EXPECT_EQ(BrandAlphaByte(2), 255);
}

struct Frame {
  Frame() {
    ctx = uitest::CreateHeadlessContext(ImVec2(400, 400));
    ImGui::NewFrame();
    dl = ImGui::GetForegroundDrawList();
  }
  ~Frame() {
    ImGui::EndFrame();
    ImGui::DestroyContext(ctx);
  }
  ImGuiContext* ctx;
  ImDrawList* dl;
};

TEST(BrandLockup, MarkGeometryAtTwentySix) {
  Frame f;
  const int before = f.dl->VtxBuffer.Size;
  DrawBrandMark(f.dl, ImVec2(100, 100), 26, 0xFFFFFFFFu);
  ASSERT_GT(f.dl->VtxBuffer.Size, before);
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (int i = before; i < f.dl->VtxBuffer.Size; ++i) {
    const ImDrawVert& v = f.dl->VtxBuffer[i];
    if ((v.col >> 24) == 0) continue;  // anti-aliasing fringe
    x0 = std::min(x0, v.pos.x);
    x1 = std::max(x1, v.pos.x);
    y0 = std::min(y0, v.pos.y);
    y1 = std::max(y1, v.pos.y);
  }
  // A 26-wide frame 20 high centred in the square (top 103), with the
  // divider reaching 2 pixels above and below it.
  // (the outline's anti-aliasing reaches half a pixel further)
  EXPECT_NEAR(x0, 100, 0.51f);
  EXPECT_NEAR(x1, 126, 0.51f);
  EXPECT_NEAR(y0, 103 - 2, 0.01f);
  EXPECT_NEAR(y1, 123 + 2, 0.01f);

  const int n = f.dl->VtxBuffer.Size;
  DrawBrandMark(f.dl, ImVec2(0, 0), 0, 0xFFFFFFFFu);
  DrawBrandMark(nullptr, ImVec2(0, 0), 26, 0xFFFFFFFFu);
  EXPECT_EQ(f.dl->VtxBuffer.Size, n);
}

TEST(BrandLockup, CollapsesToTheMarkWhenTooWide) {
  Frame f;
  const BrandLockupFonts fonts;  // the current font for both words
  const BrandLockupLayout full = MeasureBrandLockup(ImVec2(200, 100), 56, fonts, 0);
  EXPECT_FALSE(full.mark_only);
  EXPECT_FLOAT_EQ(full.m, 56);
  EXPECT_FLOAT_EQ(full.t, 0.65f * 56);
  EXPECT_FLOAT_EQ(full.w, 56 + 0.55f * 56 + full.product_w + full.blank_w + full.review_w);
  EXPECT_FLOAT_EQ(full.word1_x, full.x + 56 + 0.55f * 56);
  EXPECT_FLOAT_EQ(full.word2_x, full.word1_x + full.product_w + full.blank_w);
  EXPECT_FLOAT_EQ(full.mark_y, 72);

  const BrandLockupLayout small = MeasureBrandLockup(ImVec2(200, 100), 56, fonts, full.w - 1);
  EXPECT_TRUE(small.mark_only);
  EXPECT_FLOAT_EQ(small.x, 172);
  EXPECT_FLOAT_EQ(small.w, 56);
  // Drawing gives the same layout, and colours carry the alpha byte.
  const int before = f.dl->VtxBuffer.Size;
  const BrandLockupLayout drawn = DrawBrandLockup(f.dl, ImVec2(200, 100), 56, 0.35f, fonts, 0, 1);
  EXPECT_FLOAT_EQ(drawn.word_top, full.word_top);
  bool alpha_seen = false;
  for (int i = before; i < f.dl->VtxBuffer.Size; ++i) alpha_seen |= (f.dl->VtxBuffer[i].col >> 24) == 89;
  EXPECT_TRUE(alpha_seen);
  EXPECT_GE(MeasureBrandLockup(ImVec2(0, 0), 0.2f, fonts, 0).m, 1);
}

}  // namespace
