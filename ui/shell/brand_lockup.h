// The product's mark and its word lockup, drawn with vector shapes and the
// two brand fonts, and the layout rule of empty panels (lockup over a hint).
#pragma once

#include <imgui.h>

#include "ui/shell/theme_fonts.h"

struct EmptyStateSize {
  float w = 0, h = 0;
};

// Positions relative to the available area's top-left corner.
struct EmptyStatePlan {
  bool show_first = false;
  bool show_second = false;
  float first_cx = 0, first_cy = 0;
  float first_top = 0;
  float second_left = 0, second_top = 0;
  float block_top = 0;
  float block_h = 0;
};
EmptyStatePlan EmptyStateLayout(EmptyStateSize avail, EmptyStateSize first, EmptyStateSize second, float gap_units,
                                float scale);

// The frame-and-divider mark in a size x size square.
void DrawBrandMark(ImDrawList* dl, ImVec2 top_left, float size, ImU32 colour);

struct BrandLockupLayout {
  bool mark_only = false;
  float x = 0, y = 0, w = 0, h = 0;
  float mark_x = 0, mark_y = 0;
  float m = 0;  // mark size
  float t = 0;  // word size
  float word_top = 0;
  float word1_x = 0, word2_x = 0;
  float product_w = 0, blank_w = 0, review_w = 0;
};
BrandLockupLayout MeasureBrandLockup(ImVec2 centre, float mark_size, const BrandLockupFonts& fonts, float max_width);
// Measures and, with a draw list, draws. `palette` indexes the theme tables
// (0 classic, 1 dark, 2 light, 3 neon), -1 the current mode's.
BrandLockupLayout DrawBrandLockup(ImDrawList* dl, ImVec2 centre, float mark_size, float alpha,
                                  const BrandLockupFonts& fonts, float max_width, int palette);

// The alpha byte of an alpha: 0 or less 0, 1 or more 255, else round(255 a).
int BrandAlphaByte(float alpha);

// The empty viewer: the lockup at 56 S in the dark palette at 0.35, over the
// drop hint, centred in the rectangle.
inline constexpr const char* kEmptyViewerHint = "Drag & drop media, folders or playlists here";
void DrawEmptyViewerState(ImDrawList* dl, ImVec2 min, ImVec2 max, float scale);
