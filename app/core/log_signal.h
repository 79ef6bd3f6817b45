// The log's side of the crash handler: what may run inside a signal handler.
#pragma once

// Writes what standard output still holds with write(2) alone (no stdio, no
// lock, no allocation), so it is safe inside a signal handler; skips when
// another flush is writing the same lines. The log file needs nothing: every
// line is written through as it is logged.
void FlushLogFromSignal();
