// Idle workers wait for the UI thread's next turn instead of polling: every
// input, automation request, wake or state change ends a turn, so a worker
// that found nothing to do has nothing new to look at before then.
#pragma once

#include <cstdint>

// UI thread, at the end of every turn of the render loop, and after a change
// a napping worker must act on before the turn ends.
void NoteLoopTurn();

// The number of turns ended so far; read it before looking for work.
std::uint64_t LoopTurnNow();

// Any thread: returns once a turn after `seen` has ended, the application
// stops, or max_ms have passed, whichever comes first.
void NapUntilTurnAfter(std::uint64_t seen, int max_ms);

// Any thread: sleeps ms (at least until the application stops); a stop
// announced by WakeSleepersToStop ends it at once, one that was not within
// 100 ms.
void SleepUntilStopOr(int ms);

// Call after clearing g_application_running: wakes every nap and sleep above.
void WakeSleepersToStop();
