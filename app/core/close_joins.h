// Joining worker threads at the close: every owner of a long-lived thread
// (the loop, the strip and thumbnail workers, the playlist writers) waits for
// it the same way, with slow joins logged and media readers bounded.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace CloseFast {

// Joins `thread` when joinable; a join longer than 2 s is logged.
void JoinForClose(std::thread& thread, const std::string& what);
// Joins a thread that reads media: one sitting in the open of a file that
// never answers (a hung share, a pipe) is left behind once `deadline` has
// passed, logged; the process then ends through _exit, so nothing it touches
// is destroyed under it. False when it was left.
bool JoinReaderForClose(std::thread& thread, const std::string& what, std::chrono::steady_clock::time_point deadline);
// The same with the one deadline all readers share: 5 s after the first call.
bool JoinReaderForClose(std::thread& thread, const std::string& what);
// "[Close] slow: <what> took <ms> ms" for a join over 2 s, else none.
std::optional<std::string> SlowJoinLogLine(const std::string& what, double ms);

}  // namespace CloseFast
