/*
 * Places and draws a vector mark with two words beside it, and a hint text under it for an empty
 * panel. Measuring is kept apart from drawing: MeasureBrandLockup turns a centre, a size and a
 * width limit into positions, and DrawBrandLockup draws from those same positions.
 * DrawEmptyViewerState measures the lockup and the hint, lets EmptyStateLayout choose which of
 * them fit, then draws the chosen ones at the planned offsets. No state is kept between calls.
 */
#include "ui/shell/brand_lockup.h"

#include <algorithm>
#include <cmath>

#include "ui/shell/theme_palette.h"

namespace {

float R(float v) { return std::floor(v + 0.5f); }

// A block of zero width or height counts as not fitting, so it takes no room in the plan.
bool Fits(EmptyStateSize part, EmptyStateSize avail) {
  return part.w > 0 && part.h > 0 && part.w <= avail.w && part.h <= avail.h;
}

ImFont* Or(ImFont* f) { return f ? f : ImGui::GetFont(); }

// Palettes 0 to 2 are theme modes 0 to 2, but palette 3 is mode 4; any other number, -1 included,
// takes the current theme. The colour's own alpha byte is replaced, so `alpha` must already be in
// 0..255, which BrandAlphaByte ensures.
ImU32 PaletteColour(ThemeRole role, int palette, int alpha) {
  const ThemePalette& p = palette >= 0 && palette <= 3 ? ThemeFor(static_cast<ThemeMode>(palette == 0   ? 0
                                                                                             : palette == 1 ? 1
                                                                                             : palette == 2 ? 2
                                                                                                            : 4))
                                                       : Theme();
  return (p.packed[static_cast<int>(role)] & 0x00FFFFFFu) | (static_cast<ImU32>(alpha) << 24);
}

}  // namespace

EmptyStatePlan EmptyStateLayout(EmptyStateSize avail, EmptyStateSize first, EmptyStateSize second, float gap_units,
                                float scale) {
  EmptyStatePlan p;
  const float gap = std::max(0.0f, std::floor(gap_units * scale + 0.5f));
  const bool f1 = Fits(first, avail), f2 = Fits(second, avail);
  // When both fit alone but not stacked, the second wins. With 56 and 16 high blocks and a gap of
  // 10, the stack needs 82: an area 100 high shows both (block_top 9, second_top 75), one 80 high
  // shows the second alone at 32.
  if (f1 && f2) {
    if (avail.h >= first.h + gap + second.h) {
      p.show_first = p.show_second = true;
    } else {
      p.show_second = true;
    }
  } else if (f1) {
    p.show_first = true;
  } else if (f2) {
    p.show_second = true;
  }
  p.block_h = (p.show_first ? first.h : 0) + (p.show_second ? second.h : 0) +
              (p.show_first && p.show_second ? gap : 0);
  p.block_top = std::max(0.0f, std::floor((avail.h - p.block_h) / 2 + 0.5f));
  p.first_cx = avail.w / 2;
  p.first_cy = p.block_top + first.h / 2;
  p.first_top = p.block_top;
  p.second_left = std::floor((avail.w - second.w) / 2 + 0.5f);
  p.second_top = p.block_top + (p.show_first ? first.h + gap : 0);
  return p;
}

void DrawBrandMark(ImDrawList* dl, ImVec2 tl, float x, ImU32 colour) {
  if (!dl || x <= 0) return;
  const float o = x / 26.0f;
  const float w = std::max(1.0f, R(1.5f * o));
  const float u = R(25.5f * o);
  // C - w is kept even so that B / 2 is whole and the divider splits the frame evenly. At x = 26:
  // w = 2, u = 26, so C = 26, B = 24 and the divider starts 12 from the left edge.
  float C = (static_cast<long>(u - w) % 2 == 0) ? u : u - 1;
  if (C - w < 2) C = w + 2;
  const float B = C - w;
  const float Hf = std::min(R(0.75f * B) + w, std::max(1.0f, std::floor(x) - 2 - w) + w);
  const float left = R(tl.x + (x - C) / 2), top = R(tl.y + (x - Hf) / 2), bottom = top + Hf;
  dl->AddRect(ImVec2(left + w / 2, top + w / 2), ImVec2(left + C - w / 2, bottom - w / 2), colour,
              std::max(w / 2, 2 * o), 0, w);
  const float free_above = top - tl.y, free_below = tl.y + x - bottom;
  // The ticks above and below the frame may not leave the square, so the smaller free margin
  // limits them, down to a minimum of 1. The 0.0001 stops a margin that is a hair under a whole
  // number from losing a pixel.
  const float e = std::max(1.0f, std::min(R(2.25f * o), std::floor(std::min(free_above, free_below) + 0.0001f)));
  const float bx = left + B / 2;
  auto bar = [&](float y0, float y1) {
    if (y1 - y0 > 0) dl->AddRectFilled(ImVec2(bx, y0), ImVec2(bx + w, y1), colour);
  };
  // The three pieces stop at the frame's stroke instead of crossing it; with a translucent colour
  // an overlap would show as a darker spot.
  bar(top + w, bottom - w);
  bar(top - e, top);
  bar(bottom, bottom + e);
}

BrandLockupLayout MeasureBrandLockup(ImVec2 centre, float size, const BrandLockupFonts& fonts, float max_width) {
  BrandLockupLayout L;
  L.m = std::max(1.0f, std::floor(size + 0.5f));
  L.t = 0.65f * L.m;
  ImFont* f1 = Or(fonts.semibold);
  ImFont* f2 = Or(fonts.light);
  L.product_w = f1->CalcTextSizeA(L.t, FLT_MAX, 0.0f, "Vestrel").x;
  L.blank_w = f1->CalcTextSizeA(L.t, FLT_MAX, 0.0f, " ").x;
  L.review_w = f2->CalcTextSizeA(L.t, FLT_MAX, 0.0f, "Review").x;
  const float W = L.m + 0.55f * L.m + L.product_w + L.blank_w + L.review_w;
  L.mark_y = std::floor(centre.y - L.m / 2 + 0.5f);
  // A max_width of 0 or less means no limit. When the words do not fit, the box shrinks to the
  // mark, centred on its own; the word positions are still filled in but not drawn.
  if (max_width > 0 && W > max_width) {
    L.mark_only = true;
    L.mark_x = std::floor(centre.x - L.m / 2 + 0.5f);
    L.x = L.mark_x;
    L.y = L.mark_y;
    L.w = L.h = L.m;
    L.word_top = std::floor(L.mark_y + L.m / 2 - L.t / 2 + 0.5f);
    L.word1_x = L.mark_x + L.m + 0.55f * L.m;
    L.word2_x = L.word1_x + L.product_w + L.blank_w;
    return L;
  }
  const float left = std::floor(centre.x - W / 2 + 0.5f);
  L.x = left;
  L.y = L.mark_y;
  L.w = W;
  L.h = L.m;
  L.mark_x = left;
  float c = L.t / 2;
  // Aligns the middle of the "V" with the middle of the mark, since half the font size would
  // include space above and below the letter. Glyph coordinates are for the font's own size and
  // are scaled to L.t; without a usable glyph, half of L.t stays.
  if (const ImFontGlyph* g = f1->FindGlyphNoFallback('V')) {
    const float k = L.t / f1->FontSize;
    const float mid = (g->Y0 + g->Y1) * 0.5f * k;
    if (g->Y1 > g->Y0 && mid > 0) c = mid;
  }
  L.word_top = std::floor(L.mark_y + L.m / 2 - c + 0.5f);
  L.word1_x = left + L.m + 0.55f * L.m;
  L.word2_x = L.word1_x + L.product_w + L.blank_w;
  return L;
}

int BrandAlphaByte(float alpha) {
  if (alpha <= 0) return 0;
  if (alpha >= 1) return 255;
  return static_cast<int>(std::lround(255.0f * alpha));
}

BrandLockupLayout DrawBrandLockup(ImDrawList* dl, ImVec2 centre, float size, float alpha, const BrandLockupFonts& fonts,
                                  float max_width, int palette) {
  const BrandLockupLayout L = MeasureBrandLockup(centre, size, fonts, max_width);
  if (!dl) return L;
  const int a = BrandAlphaByte(alpha);
  const ImU32 mark = PaletteColour(ThemeRole::brand_mark, palette, a);
  const ImU32 light = PaletteColour(ThemeRole::brand_light, palette, a);
  DrawBrandMark(dl, ImVec2(L.mark_x, L.mark_y), L.m, mark);
  if (!L.mark_only) {
    dl->AddText(Or(fonts.semibold), L.t, ImVec2(L.word1_x, L.word_top), mark, "Vestrel");
    dl->AddText(Or(fonts.light), L.t, ImVec2(L.word2_x, L.word_top), light, "Review");
  }
  return L;
}

void DrawEmptyViewerState(ImDrawList* dl, ImVec2 min, ImVec2 max, float scale) {
  if (!dl) return;
  const float s = scale > 0 ? scale : 1.0f;
  const EmptyStateSize avail{max.x - min.x, max.y - min.y};
  // Measured only for its size, so the centre does not matter. The same avail.w must go to
  // DrawBrandLockup below, or the plan could reserve room for the full lockup while the mark alone
  // is drawn.
  const BrandLockupLayout probe = MeasureBrandLockup(ImVec2(0, 0), 56 * s, DefaultBrandLockupFonts(), avail.w);
  ImFont* font = ImGui::GetFont();
  const float fs = ImGui::GetFontSize();
  const ImVec2 hint = font->CalcTextSizeA(fs, FLT_MAX, 0.0f, kEmptyViewerHint);
  const EmptyStatePlan p = EmptyStateLayout(avail, {probe.w, probe.h}, {hint.x, hint.y}, 10, s);
  if (p.show_first)
    DrawBrandLockup(dl, ImVec2(min.x + p.first_cx, min.y + p.first_cy), 56 * s, 0.35f, DefaultBrandLockupFonts(),
                    avail.w, 1);
  if (p.show_second)
    dl->AddText(font, fs, ImVec2(min.x + p.second_left, min.y + p.second_top),
                OverPictureU32A(ThemeRole::text_muted, 255), kEmptyViewerHint);
}
