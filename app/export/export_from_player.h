// Export jobs completed from what the player shows: the clip on screen (or
// the row a job names), its grade, CDL and colour transform, drawings,
// burn-in facts and numbering, or one job per playlist row.
#pragma once

#include <string>
#include <vector>

#include "export/export_job.h"

struct PlaylistItem;

// Completes `job` from the row on screen (an empty source) or from the
// playlist row with the job's source; false with `error` when there is no
// clip to export.
bool FillExportJobFromPlayer(ExportJob& job, std::string& error);

// One job per playlist row built from `job` (its output must give each clip
// its own files); `rows` empty means every row. False with `error` when
// the playlist is empty, a row is out of range or the output would be shared.
bool BuildPlaylistExportJobsFor(const ExportJob& job, const std::vector<int>& rows, std::vector<ExportJob>& jobs,
                                std::string& error);

namespace exportdetail {

// What a row gives a job: source, grade and CDL for the colour mode,
// spaces, version, burn-in facts and spec, numbering. `on_screen` takes
// the live grade of track A in place of the row's kept one.
struct PlayerRowFacts {
  bool on_screen = false;
  int first_number = 1001;
  int in_point = -1;
  int out_point = -1;
};
void FillExportJobFromRow(ExportJob& job, const PlaylistItem& row, const PlayerRowFacts& facts);

// The reason a playlist export's output cannot give each clip its own
// files; empty when it can.
std::string PlaylistOutputProblem(const ExportJob& job);

}  // namespace exportdetail
