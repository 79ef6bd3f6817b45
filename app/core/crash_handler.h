// The fatal-signal handler: on SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT it
// writes a short report (signal, fault address, code, backtrace) into the
// profile's "crashes" folder and one line into "player_debug.log", then lets
// the signal end the process as it would have without it. Everything it
// needs is prepared at installation; the handler allocates nothing and takes
// no lock.
#pragma once

#include <cstdint>
#include <string>

using CrashLogFlush = void (*)();

// Once per process (later calls do nothing). Keeps the 5 newest reports.
// `flush` runs inside the signal handler, so it must be async-signal-safe
// (the player gives FlushLogFromSignal: write(2) alone).
void InstallCrashHandler(const std::string& profile_dir, const std::string& version, CrashLogFlush flush);

// The value of VESTRELPLAYER_NO_CRASH_HANDLER (null when unset) leaves the
// handler installed: unset, empty or "0".
bool CrashHandlerWanted(const char* no_crash_handler);

// Makes the process receive SIGSEGV (for testing the crash path).
void TriggerSelfCrash();

namespace crash_detail {
struct CivilTime {
  std::int64_t year;
  int month, day, hour, minute, second;
};
// UTC date and time of a time_t, by arithmetic alone.
CivilTime CivilFromSeconds(std::int64_t seconds);
// "crash-YYYYMMDD-HHMMSS-<version>.txt" with unsafe characters as "_"; false
// when it does not fit in `size` - 1 bytes.
bool ReportName(char* out, std::size_t size, const CivilTime& t, const char* version);
// "SIGSEGV" ... for the five signals, else "signal".
const char* SignalName(int sig);
// Deletes all but the `keep` newest "crash-" reports of the folder.
void PruneReports(const std::string& dir, std::size_t keep);
}  // namespace crash_detail
