// The interface's draw callback that draws the picture quad with the viewer
// grading program, and the per-frame copy of the view state into gdata.
#pragma once

#include "render/grading_shader.h"

#include <cstdint>
#include <functional>
#include <vector>

struct ImDrawList;
struct ImDrawCmd;

// The Before/After switches of the interface (the colour panel at the
// complete level, the essential toolbar at the essential level).
extern std::function<bool()> g_grading_before_after;
// Decides the CDL fields of gdata before a draw; CdlRefreshLive when unset.
extern std::function<void()> g_grading_cdl_refresh;

void CustomGradingCallback(const ImDrawList* list, const ImDrawCmd* cmd);

// The viewer's view state of this frame.
struct ViewerViewState {
  bool ab_mode = false;
  bool track_b_shown = false;
  GLuint track_b_texture = 0;
  int ab_view = 1;  // 0 A alone, 1 wipe, 2 B alone
  float ab_swipe = 0.5f;
  float ab_angle = 0.0f;
  bool flip_h = false;
  bool flip_v = false;
  int rotation = 0;
  int channel_a = 0;
  int channel_b = 0;
};
void SyncViewportGradeState(const ViewerViewState& view);

// The bytes of everything the viewer's grading draw reads besides the
// interface's draw data (the grades, CDLs, view LUT, compare and view state,
// the programs), for telling whether a turn would draw the same picture.
void ViewerStateBytes(std::vector<std::uint8_t>& out);
