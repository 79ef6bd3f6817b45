// The cache inspector's layout planner: from the measured widths it picks how
// compact the window must be (six levels, widest first) and stacks every
// element to predict the height and whether the tab will scroll. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct CacheInspectorMetrics {
  float tier_height = 36;
  float card_padding_y = 20;
  float card_gap = 14;
  float row_gap = 6;
  float section_gap = 10;
  float bar_thickness = 8;
  float bar_row_height = 14;
  float pill_padding_y = 2;
  float footer_padding_y = 12;
  float card_padding_x = 22;
  float outer_margin = 0;
  float inline_gap = 10;
  float meter_gap = 24;
  float pill_padding_x = 10;
  float fold_arrow_width = 12;
};

struct CiPlanInput {
  float avail_w = 0, avail_h = 0;
  float scale = 1;
  bool track_b = false;
  std::vector<float> notice_widths;
  std::vector<float> reserved_widths;
  bool has_in_effect = false;
  float in_effect_w = 0;
  float line_h = 0, small_line_h = 0, frame_h = 0;
  float title_w = 0, health_w = 0, decode_label_w = 0, decode_value_w = 0, cadence_w = 0, resolution_w = 0;
  float pills_w = 0, combo_w = 0;
  float memory_title_w = 0, meter_row_w = 0, meter_col_w = 0;
  float footer_w = 0, computer_w = 0, gpu_w = 0;
  bool has_gpu = false;
  float free_w = 0, held_w = 0, close_w = 0, swap_w = 0;
  float auto_w = 0, minus_w = 0, plus_w = 0, value_w = 0;
  float global_w = 0, summary_w = 0;
  bool complete = false;
  bool settings_open = false;
  float settings_body_h = 0;
  bool details_open = false;
  float detail_label_w = 0, detail_value_w = 0;
};

struct CiPlanItem {
  std::int32_t element = 0;  // CiElement
  std::int32_t card = 0;     // 0 clip, 1 Memory, 2 Global settings button
  float x = 0, y = 0, w = 0, h = 0;
};

struct CiPlan {
  std::int32_t level = 0;
  bool meters_side_by_side = false;
  bool summary_under = false;
  bool values_under = false;
  bool pill_under = false;
  bool tier_combo = false;
  bool overflows = false;
  std::vector<CiPlanItem> items;
  std::array<float, 5> card_top{};
  std::array<float, 5> card_bottom{};
  bool has_lower_cards = false;
  float head_h = 0;
  bool detail_values_under = false;
  std::array<float, 7> detail_row_y{};
  float detail_row_h = 0;
  float total_h = 0;
  bool scrolls = false;
};

// A metric times the scale, rounded half away from zero.
float CiScaled(float metric, float scale);

CiPlan PlanCacheInspector(const CiPlanInput& in, const CacheInspectorMetrics& metrics);
