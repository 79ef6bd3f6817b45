/*
 * Draws pills into a draw list without a window or renderer and reads back what came out: the
 * returned rectangles, the colours in the vertices and the calls to the icon drawer. Headless
 * keeps a frame open for the drawing tests, while the lookups of words and roles need no context.
 */
#include "ui/shell/skin_pills.h"

#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "ui_shell/headless_ui.h"

namespace {

struct Headless {
  Headless() {
    ctx = uitest::CreateHeadlessContext(ImVec2(400, 300));
    ImGui::NewFrame();
    dl = ImGui::GetForegroundDrawList();
  }
  ~Headless() {
    ImGui::EndFrame();
    ImGui::DestroyContext(ctx);
  }
  ImGuiContext* ctx;
  ImDrawList* dl;
};

int g_icon_calls = 0;
void CountingIcon(ImDrawList*, int, ImVec2, float, ImU32) { ++g_icon_calls; }

TEST(SkinPills, StatusWordsAndRoles) {
  EXPECT_STREQ(SkinStatusWord(1), "Approved");
  EXPECT_STREQ(SkinStatusWord(2), "Not Approved");
  EXPECT_STREQ(SkinStatusWord(7), "Pending");
  EXPECT_EQ(SkinStatusFillRole(7), ThemeRole::review_pending_bg);
  EXPECT_EQ(SkinStatusInkRole(2), ThemeRole::review_not_approved_text);
}

// With a 13 px font, size is 10.66, so the icon adds round(8.528) + 4 = 13 px on the right.
TEST(SkinPills, AnIconWidensThePillByItsSizeAndGap) {
  Headless h;
  const float size = 0.82f * ImGui::GetFontSize();
  const SkinPillRect plain = DrawSkinPill(h.dl, ImVec2(10, 10), "Shot 12", 0xFF112233u, 0xFFFFFFFFu, 1.0f, -1);
  const SkinPillRect with = DrawSkinPill(h.dl, ImVec2(10, 10), "Shot 12", 0xFF112233u, 0xFFFFFFFFu, 1.0f, 1);
  EXPECT_FLOAT_EQ(with.max.x - plain.max.x, std::round(0.8f * size) + 4);
  EXPECT_FLOAT_EQ(plain.max.y, with.max.y);
  EXPECT_FLOAT_EQ(plain.min.x, 10);
}

TEST(SkinPills, StatusPillUsesTheStatusColoursAndTheIconDrawer) {
  Headless h;
  // The mode and the icon drawer outlive the test, so both are put back at its end.
  const ThemeMode before = CurrentThemeMode();
  SetCurrentThemeMode(ThemeMode::Dark);
  g_icon_calls = 0;
  SetSkinStatusIconDrawer(CountingIcon);
  const int first = h.dl->VtxBuffer.Size;
  DrawSkinStatusPill(h.dl, ImVec2(0, 0), ImVec2(140, 28), 7, true, nullptr, 14, 1.0f);
  std::set<ImU32> colours;
  for (int i = first; i < h.dl->VtxBuffer.Size; ++i) {
    // Antialiased edges carry vertices of zero alpha, which are not a visible colour of the pill.
    if (h.dl->VtxBuffer[i].col >> 24) colours.insert(h.dl->VtxBuffer[i].col);
  }
  EXPECT_TRUE(colours.count(ThemeU32(ThemeRole::review_pending_bg)));
  EXPECT_TRUE(colours.count(ThemeU32(ThemeRole::review_pending_text)));
  EXPECT_EQ(g_icon_calls, 1);
  SetSkinStatusIconDrawer(nullptr);
  SetCurrentThemeMode(before);
}

}  // namespace
