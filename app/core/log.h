// app/core holds the application core: log, profile, atomic files, text, launch
// arguments, HTTP, credentials, crash handling. It uses only the C++ library
// and the outside libraries; every other folder may use it.
//
// The process-wide log: one finished line to standard output, "player_debug.log"
// in the profile folder and the console window's inbox. Callable from any thread.
#pragma once

#include <string>

// Writes `text` whole to standard output and the log file (written through,
// so a crash loses no line of it), and a copy (cut at 2,048 bytes) to the
// console inbox. Never throws.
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

// Every line reaches the log file as it is logged; standard output is
// gathered and written at the flush pace. This installs handlers for SIGSEGV,
// SIGABRT, SIGBUS, SIGFPE and SIGILL that write what standard output still
// holds (async-signal-safe calls only) and then hand the signal to the action
// it had before. Called once by main, early; later calls do nothing.
void InstallLogCrashFlush();

namespace logdetail {

// The console inbox lives in ui/; it registers itself here so the log can
// append to it under the log lock (log lock first, then the inbox's own).
// The sink receives the cut copy, the trace flag and "HH:MM:SS"; it keeps at
// most 10,000 lines, dropping (and counting) the oldest.
using ConsoleSink = void (*)(std::string&& copy, bool trace, const char* hhmmss);
// Adds lines the log had to drop to the inbox's dropped count.
using ConsoleDropSink = void (*)(unsigned long long dropped);

// Lines logged before a sink is registered are kept (at most 10,000, the
// oldest dropped and counted) and handed to the sink when it is registered:
// first the dropped count, then the lines in order. A null sink detaches the
// console; later lines are kept again until the next registration.
void SetConsoleSink(ConsoleSink sink, ConsoleDropSink drops = nullptr);

// The console copy of a line: a trailing "\r" dropped, longer than 2,048
// bytes cut at a character boundary at most 2,045 bytes in, plus "...".
std::string ConsoleCopyOf(const std::string& text);

// The verbose switch's rule for one value of VESTRELPLAYER_VERBOSE (null when
// unset): set, not empty and not exactly "0".
bool VerboseValueEnabled(const char* value);

// The local time of `t` as "HH:MM:SS" (leap second shown as 59);
// "00:00:00" when it cannot be computed.
std::string ClockText(long long unix_seconds);

// For tests: close the file and forget its path, the counters and the lines
// kept for the console, so the next line resolves the profile folder and the
// start rotation again. The registered sink stays.
void ResetForTests();

// For tests: make the next line flush as if the 250 ms interval had passed.
void ExpireFlushIntervalForTests();

}  // namespace logdetail
