// The "density_ui" block of the status reply: the metrics that set how
// dense the skinned interface is, and what the three docked panels (media,
// inspector, timeline) looked like in the last frame drawn, with the panel
// chip and the enlarge, put-back and splitter-reset counters.
#pragma once

#include <nlohmann/json.hpp>

struct StatusBlockBuilders;

// The essential transport panel's timeline close notice is open.
extern bool g_timeline_close_notice_open;

// The skin's sizes from the style, without a window.
struct DensityMetricsInputs {
  bool skinned = false;
  float scale = 1.0f;  // the interface scale, 0 or less when not set
  float font_size = 13.0f;
  float frame_height = 19.0f;
  float frame_padding_x = 4.0f;
  float item_spacing_y = 4.0f;
  float item_inner_spacing_x = 4.0f;
  float window_padding_y = 8.0f;
  float window_border_size = 1.0f;
  float work_h = 0.0f;  // the main viewport's work-area height
  bool essential = false;
};

// The themed tab bar's and section header's height.
float DensityHeaderHeight(const DensityMetricsInputs& in);
// The share of the dock space the factory layout gives the bottom row.
float DensityFactoryBottomSplit(const DensityMetricsInputs& in);
// The least content height of the timeline panel at a level and scale.
float DensityTimelineContentPx(bool essential, float window_padding_y, float scale);
// "skinned", "tab_bar", "section_header", "factory_bottom_split",
// "timeline_content_px".
nlohmann::json DensityMetricsJson(const DensityMetricsInputs& in);

// The whole block, from the current style, the dock layer and the windows.
nlohmann::json DensityUiStatusBlock();

// Places the block under "density_ui".
void RegisterDensityStatusBlock(StatusBlockBuilders& blocks);
