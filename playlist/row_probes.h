// The rows of a loaded playlist are listed at once and probed here, a few
// at a time on the clip probe threads, so that a playlist of thousands of
// rows never holds the interface; a progress line tells how far it is and
// a cancel stops it (rows left unprobed are probed when they are shown).
// Everything here runs on the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RowProbeProgress {
  int64_t total = 0;  // rows handed over since the batch began
  int64_t done = 0;   // rows whose facts landed (or that left the playlist)
  bool running = false;
  bool cancelled = false;
};

// The player playlist's probe_rows_later: the rows join the running batch,
// or begin a new one.
void ProbeListedRowsLater(const std::vector<int32_t>& rows);
// Once a frame: counts what landed and starts the next probes.
void PumpRowProbes();
// Starts no further probe; those running still land.
void CancelRowProbes();
RowProbeProgress RowProbesNow();
// "Reading clips: 1,234 of 10,000", or empty when no batch runs.
std::string RowProbeLine(const RowProbeProgress& p);
// A number with its thousands grouped by commas.
std::string GroupedCount(int64_t n);
// A probe of `path` landed and completed row `completed`: the other rows
// of the batch with the same media, which take the same facts.
std::vector<int32_t> TakeSameMediaRows(const std::string& path, int32_t completed);
// Probes running at once; the tests read it.
inline constexpr size_t kRowProbesAtOnce = 4;
