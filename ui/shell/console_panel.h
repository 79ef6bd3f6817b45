// The content of one console window: the kind toggles, the filter box,
// "Copy" and "Clear", the scrolling log of the shared buffer, the "Follow"
// control, the confirmation question and the command line. Everything that
// belongs to one window lives in its ConsoleViewState; the application is
// reached only through ConsoleHooks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/shell/console_command_line.h"
#include "ui/shell/console_model.h"

struct ConsoleRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct ConsoleViewState {
  bool shown[5] = {true, true, true, true, true};
  std::string filter;
  char filter_buf[256] = {};
  bool follow = true;
  std::uint64_t new_lines = 0;
  std::uint64_t sel_anchor = 0, sel_first = 0, sel_last = 0;
  std::uint64_t cleared_before = 0;
  std::uint64_t last_seen = 0;
  std::vector<char> input_buf = std::vector<char>(kConsoleInputBytes, '\0');
  ConsolePrompt prompt;
  bool focus_input = true;
  bool jump_to_end = false;
  bool close_requested = false;
  std::uint64_t shown_count = 0;
  ConsoleKindCounter counter;
  ConsoleRect pill_rects[5];
  ConsoleRect filter_rect;
};

// Whether a line passes a view's filters (cleared point, kind, filter text).
bool ConsoleLineVisible(const ConsoleViewState& view, const ConsoleLine& line);
// The text "Copy" hands over: the selected visible lines, or every visible
// line when nothing is selected, each followed by a newline.
std::string ConsoleCopyText(const ConsoleBuffer& buffer, const ConsoleViewState& view);
// "Clear": hides the lines shown so far in this window only.
void ConsoleClearView(const ConsoleBuffer& buffer, ConsoleViewState& view);
// A click on a line (Shift extends from the anchor).
void ConsoleClickLine(ConsoleViewState& view, std::uint64_t id, bool shift);
// Enter in the command line with `text`: the echo (masked), the history and
// the step. Returns the step applied.
ConsoleStep ConsoleEnter(ConsoleModel& model, ConsoleViewState& view, const ConsoleHooks& hooks,
                         const std::string& text);

void DrawConsolePanel(ConsoleModel& model, ConsoleViewState& view, const ConsoleHooks& hooks);
bool DrawConsoleFollowPill(std::uint64_t count, float scale);
