// A rotated grid of watermark tiles over a region of the screen, and the
// cache that keeps it between frames while nothing changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct WatermarkBox {
  float x = 0, y = 0, w = 0, h = 0;
};

// Where the export watermark sits: 0..8 the row-major grid from top left
// (value % 3 the column, value / 3 the row); 9 tiled.
using WatermarkPosition = std::int32_t;
inline constexpr WatermarkPosition kWatermarkBottomRight = 8;
inline constexpr WatermarkPosition kWatermarkTiled = 9;

// The export watermark's boxes in a frame: one box at its cell, or upright
// brick rows for tiled. Empty when a size is not positive.
std::vector<WatermarkBox> WatermarkLayout(int frame_w, int frame_h, float box_w, float box_h,
                                          WatermarkPosition position);

struct WatermarkTileParams {
  WatermarkBox picture;  // the grid is centred on it
  WatermarkBox clip;     // the visible region; ignored unless w and h are positive
  float tile_w = 0, tile_h = 0;
  float angle = -30.0f;  // degrees
  float spacing = 2.0f;  // gap between tiles, in tile heights
};

struct WatermarkTile {
  float cx = 0, cy = 0;
  int32_t col = 0, row = 0;
};

struct WatermarkTileLayout {
  float cos = 1.0f, sin = 0.0f;
  float step_along = 0, step_across = 0;
  float tile_w = 0, tile_h = 0;
  WatermarkBox area;
  std::vector<WatermarkTile> tiles;
  bool truncated = false;
};

WatermarkTileLayout LayoutWatermarkTiles(const WatermarkTileParams& p);

struct WatermarkTileCache {
  std::string key;
  float font_size = -1.0f;
  float measured_w = 0, measured_h = 0;
  WatermarkTileParams params;
  WatermarkTileLayout layout;
  bool valid = false;
  int32_t measure_count = 0;
  int32_t layout_count = 0;
};

// Measures again only when the key or the font size changed, lays out again
// only when an input changed. `params` tile size is replaced by the measure.
void RefreshWatermarkTileCache(WatermarkTileCache& cache, const std::string& key, float font_size,
                               const std::function<void(const std::string&, float, float&, float&)>& measure,
                               WatermarkTileParams params);
