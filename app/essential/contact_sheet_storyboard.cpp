/*
 * Works out which frames a clip's slices show, how they are captioned and where they lie. The
 * functions keep no state: frames and captions follow from counts and rates, rectangles from the
 * grid's origin, pan and zoom. Frame choice and both layouts use at least two slices, so their
 * results match by index.
 */
#include "app/essential/contact_sheet_storyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Canvas units, before zoom, as is the caption band below.
constexpr float kHeaderW = 175.0f;
constexpr float kCaptionBand = 38.0f;
}  // namespace

const std::vector<int>& CsSliceCounts() {
  static const std::vector<int> counts = {3, 5, 8, 12, 16};
  return counts;
}

int CsValidSlices(int slices) {
  const auto& c = CsSliceCounts();
  return std::find(c.begin(), c.end(), slices) != c.end() ? slices : 3;
}

// 100 frames in 5 slices give 0, 24, 49, 74, 99. A clip shorter than its slice count repeats
// frames. The 64-bit product cannot overflow for long clips.
std::vector<int> CsSliceFrames(int count, int slices) {
  const int n = std::max(2, slices);
  std::vector<int> frames(static_cast<std::size_t>(n), 0);
  if (count <= 1) return frames;
  // Whole numbers: the last slice lands on the last frame exactly.
  for (int k = 0; k < n; ++k)
    frames[static_cast<std::size_t>(k)] =
        static_cast<int>(static_cast<long long>(k) * (count - 1) / (n - 1));
  return frames;
}

const char* CsSliceWord(int k, int n) {
  if (k <= 0) return "In (Head)";
  if (k >= n - 1) return "Out (Tail)";
  return "Mid";
}

std::string CsStripSliceCaption(int k, int n, int frame) {
  char b[64];
  std::snprintf(b, sizeof b, "%s  F:%d", CsSliceWord(k, n), frame);
  return b;
}

std::string CsActiveSliceCaption(int frame, double rate) {
  // 23.976 counts as 24, so frame 36 reads 01:12. At least 1, as it divides below.
  const int fps = std::max(1, static_cast<int>(std::lround(rate > 0 ? rate : 24)));
  char b[64];
  std::snprintf(b, sizeof b, "F: %d (%02d:%02d)", frame, frame / fps, frame % fps);
  return b;
}

CsStoryboardStrip LayoutStoryboardStrip(const CsGridInput& g, int row, int slices) {
  CsStoryboardStrip s;
  const float z = g.zoom > 0 ? g.zoom : 1.0f;
  const float W = g.card_w, G = g.gap;
  // A 16:9 picture of 0.95 card widths: a 200 wide card gives 190 x 106.875.
  const float h = 0.95f * 0.5625f * W;
  s.pitch = h + kCaptionBand;
  const float ox = g.origin_x + g.pan_x, oy = g.origin_y + g.pan_y;
  const float y = row * s.pitch + g.top;
  auto rect = [&](float x0, float y0, float x1, float y1) {
    return CsRect{std::round(x0 * z + ox), std::round(y0 * z + oy), std::round(x1 * z + ox), std::round(y1 * z + oy)};
  };
  s.header = rect(G, y, G + kHeaderW, y + h);
  const float sw = 0.95f * W, step = sw + G / 2;
  const int n = std::max(2, slices);
  for (int k = 0; k < n; ++k) {
    const float x = G + kHeaderW + G / 2 + k * step;
    s.slices.push_back(rect(x, y, x + sw, y + h));
  }
  return s;
}

std::vector<CsCellLayout> LayoutActiveClipSlices(const CsGridInput& grid, int columns, int slices) {
  std::vector<CsCellLayout> out;
  const int n = std::max(2, slices);
  for (int k = 0; k < n; ++k) {
    const auto [x, y] = CsGridSlot(k, std::max(1, columns), grid.card_w, grid.gap, grid.top, grid.label);
    out.push_back(LayoutContactSheetCell(grid, x, y));
  }
  return out;
}
