// The answer of a worker whose allocation was refused. The RAM cache lives
// above app/core (media/), so it reaches this hook by registering a handler:
//
//   SetMemoryReliefHandler(&MyRelief);   // at start, before workers run
//   SetMemoryReliefHandler(nullptr);     // back to the default, at shutdown
//
// The handler is called on the refused worker's thread, outside every lock of
// app/core, and must return only after its own pause. Until one is registered
// the default below runs.
#pragma once

#include <cstdint>
#include <string>

using MemoryReliefHandler = void (*)(const std::string& context, int frame, const std::string& detail,
                                     std::uint64_t bytes);

// `context`: the caller's tag ("vp-thumb", "[IntraFill]"); `frame`: -1 when
// none; `detail`: the media path or a note, may be empty; `bytes`: the size of
// the refused picture, 0 when unknown. Returns after the handler's pause.
void RelieveMemory(const std::string& context, int frame, const std::string& detail, std::uint64_t bytes);

// Registers the process's handler (null restores the default).
void SetMemoryReliefHandler(MemoryReliefHandler handler);

namespace MemoryRelief {

// Refusals seen by the default handler so far.
std::uint64_t DefaultRefusals();

// The default handler: counts the refusal, logs a "[Memory]" line at most
// once a second and pauses (ending early when the application stops) for a
// back-off that grows while this thread's refusals repeat.
void DefaultRelief(const std::string& context, int frame, const std::string& detail, std::uint64_t bytes);

namespace detail {

// One thread's run of refusals: a gap of 10 s or more starts a new run.
struct Streak {
  int count = 0;
  std::int64_t last_ms = 0;
};

// Records a refusal at `now_ms` and returns the pause it earns: none for the
// first of a run, then 250 ms doubling up to 2,000 ms.
int NextPauseMs(Streak& streak, std::int64_t now_ms);

// The default handler's log line.
std::string ReliefLine(const std::string& context, int frame, const std::string& detail, std::uint64_t bytes,
                       int pause_ms, std::uint64_t refusals);

// Tests only: the next default line is logged whatever the time of the last.
void ResetLinePaceForTests();

}  // namespace detail
}  // namespace MemoryRelief
