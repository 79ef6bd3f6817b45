// What the interface-level views drew in their latest drawing, for the
// automation status: the first-launch level question, the level switch and
// the six Essential views. Each part carries the interface frame of that
// drawing (-1 before the first); the views overwrite their part as they
// draw, nothing else clears it. UI thread only.
#pragma once

#include <array>

#include <nlohmann/json.hpp>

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
