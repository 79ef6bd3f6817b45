// The dock host's process-wide state, shared by its drawing, its settings
// section and its status. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dock/dock_host.h"
#include "ui/dock/dock_layout_state.h"

namespace dock_detail {

// What the user chose in a panel's tab row or chip this frame, applied
// after every panel has been drawn so a frame never draws half a change.
struct DockIntent {
  enum Kind { Front, Move, Float, Enlarge, Close } kind;
  std::string id;
  DockRegion region;
};

struct DockHostData {
  std::vector<DockPanelSpec> specs;  // registration order
  DockLayoutState state;
  DockRects rects;
  float top_bar_px = 0.0f;
  bool overlay[5] = {};
  DockArea overlay_rect[5];
  bool reset_pending = false;
  std::string focus_next;  // a window that takes the focus at its next draw
  std::vector<DockIntent> intents;
  std::vector<DockPanelFacts> facts;  // the last frame drawn
  DockChipFacts chip;      // the last frame's
  DockChipFacts chip_now;  // being gathered this frame
  std::string drop_target_panel;  // a floating panel being dragged over a region
  DockRegion drop_region = DockRegion::Centre;
  std::uint32_t enlarges = 0, restores = 0, splitter_resets = 0, resets = 0;
};

DockHostData& Host();

}  // namespace dock_detail
