// What the Steps view shows for a playlist line: what track B and the
// compare picture should be, the panes of the grid with their labels, and
// the grid's cells. Pure: the stack is an argument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compare/steps/steps_stack.h"

namespace StepsView {

using Look = int;  // 0 plain, 1 wipe, 2 difference

struct Want {
  bool valid = false;
  int b_step = -1;
  std::string b_path;
  int paint = 0;  // 0 A alone, 1 B alone, 2 wipe, 3 difference
  bool has_b = false;
  bool audio_a = true;
  bool audio_b = false;
  bool missing = false;
};

Want WantFor(const StepsStack::Stack& stack, int line, Look look);
// The want while the grid is shown: step 0 on track B beside a later clock step.
Want GridWant(const StepsStack::Stack& stack, int line);

struct GridPane {
  int step = 0;
  int row = -1;
  bool has_frame = false;
  int frame = -1;
  bool shown = false;
  bool clock = false;
  bool loading = false;
  std::string label;
};

std::vector<GridPane> PanesAt(const StepsStack::Stack& stack, int line, int frame, int first,
                              std::int64_t label_number, int align);

struct Cell {
  float x = 0, y = 0, w = 0, h = 0;
};
std::vector<Cell> GridCells(int panes, float width, float height, float scale, float x0, float y0);

// A picture of ratio `aspect` fitted and centred in a cell; the whole cell
// for a ratio that is not positive and finite or a cell of no size.
Cell FitInCell(const Cell& cell, float aspect);

// The frame a pane shows from the frames it holds: `wanted` itself, else the
// nearest before it counting back around the clip's end; -1 for none.
int HeldFrame(const std::vector<int>& frames, int wanted, int frame_count);

// The clock row's next frame after `playhead` within the in and out points
// (the out point falls back to the row's last frame).
int NextGateFrame(int playhead, int in_point, int out_point, int frames, bool reverse);

}  // namespace StepsView

namespace StepsLayout {
std::string PaneLabel(const std::string& name, const std::string& a, const std::string& b, std::int64_t number,
                      bool has_frame);
}  // namespace StepsLayout
