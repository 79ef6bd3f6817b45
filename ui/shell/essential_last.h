// What the interface-level views drew in their latest drawing, for the
// automation status: the first-launch level question, the level switch and
// the six Essential views. Each part carries the interface frame of that
// drawing (-1 before the first); the views overwrite their part as they
// draw, nothing else clears it. UI thread only.
#pragma once

#include <array>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/screen_rect.h"

struct EssentialRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool drawn = false;
};

struct EssentialLastFrame {
  struct Question {
    int frame = -1;
    bool shown = false;
    EssentialRect review, all_tools, name, email, skip;
  } question;
  struct LevelSwitch {
    int frame = -1;
    EssentialRect essential, complete, whole;
  } level_switch;
  // The Essential views in the order of the "essential" object: shots,
  // toolbar, context_line, transport, status_row, inspector; each with the
  // object its drawing describes itself by.
  struct View {
    int frame = -1;
    nlohmann::json described;
  };
  std::array<View, 6> views;
  // Where the viewer toolbar and its context line were drawn, for what
  // keeps clear of them over the picture.
  struct Obstacle {
    int frame = -1;
    bool shown = false;
    ScreenRect rect;
  };
  Obstacle toolbar, context_line;
};

extern EssentialLastFrame g_essential_last;

// The interface level's own state beside g_ui_level.
struct UiLevelState {
  int level = 1;  // 0 Essential, 1 Complete
  bool question_pending = false;
  bool opened_at_essential[5] = {false, false, false, false, false};
  bool before_after = false;
  int changes = 0;
};

// The level's bookkeeping (the level itself lives in g_ui_level).
extern UiLevelState g_ui_level_state;

// At the Essential level, appends the viewer toolbar's rectangle and then
// its context line's, each when drawn on this frame or the one before; the
// line is not looked at without the toolbar. Nothing at Complete.
void AddEssentialToolbarObstacle(std::vector<ScreenRect>& out);
// The same with the level and the interface frame given.
void AddEssentialToolbarObstacleFor(const EssentialLastFrame& last, int level, int frame, std::vector<ScreenRect>& out);

// Moves the box [x0, x1] x [y, y + height] down past every obstacle it
// overlaps (strictly), to that obstacle's bottom + gap, in passes over the
// list until one moves nothing (at most one more than the obstacles).
// Returns the box's new top.
float StackBelowObstacles(float x0, float x1, float y, float height, const std::vector<ScreenRect>& obstacles,
                          float gap);
