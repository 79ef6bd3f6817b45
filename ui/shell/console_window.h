// The "Console" window: the player's log as it is written and a command
// line that is a second automation client inside the process. Once per
// frame it drains the log inbox and the automation server's console replies
// into the shared buffer, then draws the window when it is shown. The
// server's queues are reached through ConsoleWindowServices, which the
// application installs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/shell/console_panel.h"

// The console views by window title ("Console" and its copies).
extern std::map<std::string, ConsoleViewState> g_console_views;
extern bool g_show_console;
extern bool g_console_focus_request;
// The console was opened at the essential level (a change of level clears it).
extern bool g_console_opened_at_essential;

inline constexpr std::size_t kConsoleRequestLimit = 64;
inline constexpr std::size_t kConsoleReplyLinesShown = 2000;

struct ConsoleWindowServices {
  // Queues a request for the dispatcher; false when it cannot take it.
  std::function<bool(const std::string& request)> submit;
  // Every reply waiting for the console, oldest first.
  std::function<std::vector<std::string>()> take_replies;
  // The automation command names (any order, duplicates allowed).
  std::function<std::vector<std::string>()> command_names;
  std::function<void(const std::string& text)> copy;
  std::function<void()> save_history;
  std::function<bool()> essential_level;
  std::function<bool()> presentation;
  std::function<float()> scale;
  int toggle_key = 0;
  bool toggle_ctrl = false, toggle_shift = false, toggle_alt = false;
};

void InstallConsoleWindowServices(ConsoleWindowServices services);

// The kind of a log line: error, warning or information (whole words, a
// word after "0", "no", "zero", "never" or "without" not examined).
ConsoleKind ClassifyConsoleLogLine(const std::string& text);

// One reply to a console request into the buffer: JSON indented by 2, at
// most 2,000 lines, in the error kind when its "status" is "error".
void AppendConsoleReply(ConsoleBuffer& buffer, const std::string& reply);

// The per-frame drain of the log inbox and the replies, without drawing.
void DrainConsoleInputs(ConsoleModel& model);

// Called by the main loop once per frame, shown or not.
void DrawConsoleWindow();
void DrawConsoleContent(const std::string& title);
void ToggleConsoleWindow();
