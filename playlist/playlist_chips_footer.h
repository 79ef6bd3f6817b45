// The skinned views around the playlist rows: the status filter chips with
// their layout plan, and the footer with its status bar, counts and RAM line.
// The planners are pure (text widths come through a measure function); the
// views draw with Dear ImGui at the cursor and return what they drew.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "playlist/playlist_ui_last.h"

struct ImFont;

// The width of a text at a pixel size.
using PlaylistTextMeasure = std::function<float(const std::string& text, float px)>;

struct PlaylistChipsModel {
  float scale = 1.0f;  // 0 or less reads as 1
  ImFont* font = nullptr;
  ImFont* label_font = nullptr;
  int32_t filter = 0;
  int32_t shown = 0;
  int32_t total = 0;
};

struct PlaylistChipsPlan {
  bool inline_row = false;  // the chips stand on the search field's line
  float search_width = 0.0f;
  std::vector<float> chip_x;
  std::vector<int32_t> chip_row;
  float label_x = 0.0f;
  int32_t label_row = 0;
  int32_t row_count = 0;
};

// "All", "Pending", "Not Approved", "Approved".
extern const char* const kPlaylistChipLabels[4];

std::array<float, 4> PlaylistChipWidths(const PlaylistChipsModel& model, const PlaylistTextMeasure& measure);
// The shown label's planned width: 0 with the filter All.
float PlaylistChipLabelWidth(const PlaylistChipsModel& model, const PlaylistTextMeasure& measure);
PlaylistChipsPlan PlanPlaylistChips(const std::array<float, 4>& widths, float label_width, float avail, float scale);
// Draws at `origin` (the search field's left edge, the top of the chips).
PlaylistChipsOutput DrawPlaylistChips(const PlaylistChipsModel& model, const PlaylistChipsPlan& plan, float origin_x,
                                      float origin_y);

struct PlaylistFooterModel {
  float scale = 1.0f;
  ImFont* font = nullptr;
  ImFont* label_font = nullptr;
  int32_t counts[3] = {0, 0, 0};  // pending, approved, not approved
  double need_gb = 0.0;
  double available_gb = 0.0;
  bool over = false;
  std::string ceiling = "no ceiling";
  int32_t unmeasured = 0;
  int32_t stream_after_seconds = 120;
};

// The RAM text of the footer: "Needs 1.2 GB · 8.0 GB available" and the
// not-measured note when there is one.
std::string PlaylistFooterRamText(const PlaylistFooterModel& model);
int32_t PlaylistFooterLines(const PlaylistFooterModel& model, float width, const PlaylistTextMeasure& measure);
// Widths of the bar's three segments (0 for a zero count) sharing `width`
// less a gap between drawn neighbours; they fill it exactly.
std::array<float, 3> PlaylistBarSegmentWidths(const int32_t counts[3], float width, float gap);
// The hover texts of the footer.
std::string PlaylistRamBudgetTip(int32_t stream_after_seconds);
std::string PlaylistUnmeasuredTip(int32_t unmeasured);
PlaylistFooterOutput DrawPlaylistFooter(const PlaylistFooterModel& model, float width);
