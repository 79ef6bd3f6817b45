// Which frames the strip jobs make, what they are known by while they run,
// and which row the watcher starts next. Pure rules, no threads.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace PreGenPlan {

// Sequences and track-B movies: every frame up to 399, else every (n / 200)-th.
int32_t EveryFrameStep(int32_t n);
std::vector<int32_t> SequenceFrames(int32_t n);

// Movie rows: every third frame up to 399, else every (n / 100)-th; the last
// frame always ends the list.
std::vector<int32_t> MovieFrames(int64_t n);

// The key a sequence job enters into g_generating_paths.
std::string SequenceJobKey(const std::string& clip_path, int32_t track, int32_t layer);
// The key the watcher looks for: a movie job's path, else the layer-0 key.
std::string WatcherJobKey(const std::string& path, bool is_video);

struct RowRecord {
  std::string path;
  bool is_video = false;
  bool done = false;
};

// The first row with a path, not done, whose job is not running and which
// was not passed over; -1 when none.
int32_t ChooseRow(const std::vector<RowRecord>& rows, const std::set<std::string>& generating,
                  const std::set<std::string>& passed_over);

}  // namespace PreGenPlan
