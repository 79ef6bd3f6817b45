// What a line typed into the console means: a bare command, a command and
// its arguments as one JSON object, or a whole request object; the question
// asked before commands that write, delete, publish or quit; and the Tab
// completion and Up/Down history of the input line.
#pragma once

#include <string>
#include <vector>

#include "ui/shell/console_model.h"

struct ConsoleRequest {
  std::string command;
  std::string request;  // compact JSON, always with "cmd"
  bool force = false;   // "!" in front: sent without the question
};

struct ConsolePrompt {
  bool pending = false;
  std::string command;
  std::string request;
};

inline constexpr std::size_t kConsoleInputBytes = 8192;

// The reason a command is confirmed first, or null.
const char* ConsoleConfirmReason(const std::string& command);

// 0 blank, 1 `request` filled, 2 refused (`error` says why).
int ConsoleParseLine(const std::string& line, ConsoleRequest& request, std::string& error);

ConsoleStep ConsoleSubmit(ConsolePrompt& prompt, const std::string& line);

// The input line's edits, without the interface library: the text after an
// Up or Down key, or a Tab. `jump_to_end` is set when a note was appended.
// Return whether `text` changed.
bool ConsoleHistoryKey(ConsoleModel& model, bool up, std::string& text);
bool ConsoleComplete(ConsoleModel& model, std::string& text, bool& jump_to_end);
