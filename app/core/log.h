// The process-wide log: one finished line to standard output, "player_debug.log"
// in the profile folder and the console window's inbox. Callable from any thread.
#pragma once

#include <string>

// Writes `text` whole to standard output and the log file, and a copy (cut at
// 2,048 bytes) to the console inbox. Never throws.
void LogMsg(const std::string& text);

// Same as LogMsg, marked as a trace line, only when verbose logging is on.
void LogTrace(const std::string& text);

// True when VESTRELPLAYER_VERBOSE is set, not empty and not "0" (read once).
bool LogVerboseEnabled();

// Flushes the file and standard output unless another thread holds the log
// lock; never blocks.
void FlushLog();

// Blocking flush, for the normal end of the process.
void FlushLogBlocking();

namespace logdetail {

// The console inbox lives in ui/; it registers itself here so the log can
// append to it under the log lock (log lock first, then the inbox's own).
// The sink receives the cut copy, the trace flag and "HH:MM:SS".
using ConsoleSink = void (*)(std::string&& copy, bool trace, const char* hhmmss);
void SetConsoleSink(ConsoleSink sink);

// The console copy of a line: a trailing "\r" dropped, longer than 2,048
// bytes cut at a character boundary at most 2,045 bytes in, plus "...".
std::string ConsoleCopyOf(const std::string& text);

// For tests: forget the opened file so the next line resolves the profile
// folder and rotation again.
void ResetForTests();

}  // namespace logdetail
