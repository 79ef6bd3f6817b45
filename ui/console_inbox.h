// The console window's inbox of log lines. The log (app/core) appends to it
// from any thread through the sink registered by InstallConsoleLogInbox; the
// console window takes the whole queue once per drawn frame.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct ConsoleRawLine {
  std::string text;   // the console copy (cut at 2,048 bytes)
  bool trace = false; // logged by LogTrace
  std::string time;   // local time "HH:MM:SS"
};

struct ConsoleInbox {
  static constexpr size_t kCap = 10000;
  std::mutex mut;  // taken after the log lock, never before it
  std::deque<ConsoleRawLine> lines;
  std::uint64_t dropped = 0;  // lines dropped at the cap since the last take
};

// The process-wide inbox, created at first use.
ConsoleInbox& ConsoleLogInbox();

// Appends one line; at the cap the oldest goes and is counted.
void AppendConsoleLine(ConsoleRawLine line);

struct ConsoleInboxTake {
  std::vector<ConsoleRawLine> lines;
  std::uint64_t dropped = 0;
};

// The whole queue and the dropped count, both reset. Called by the console
// window once per drawn frame.
ConsoleInboxTake TakeConsoleInbox();

// The console's report of dropped lines; empty for 0.
std::string ConsoleDroppedReport(std::uint64_t dropped);

// Connects the log to the inbox: main calls it once at start. Lines logged
// before it are handed over (within the same cap), so none is lost from the
// console.
void InstallConsoleLogInbox();
