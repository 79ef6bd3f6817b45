// The version matrix: shots with their versions, filed from the media of the
// playlist by the naming rules; and the version token of a file name.
//
// Lock order: g_matrix_mut is taken before the playlist lock and never while
// the playlist lock is held. The playlist queues rows to file here and files
// them after its lock is released.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// "v"/"V" and digits at the start of the stem or after "-", "." or "_"; empty when none.
std::string ExtractVersion(const std::string& stem);

struct VersionMatrix {
  // shot name (stem without its version) -> version paths in filing order
  std::map<std::string, std::vector<std::string>> shots;
  bool Holds(const std::string& path) const;
};

extern std::mutex g_matrix_mut;
extern VersionMatrix g_matrix;
extern std::atomic<uint64_t> g_matrix_generation;

// Files one media path under its shot unless the matrix holds it already.
// Takes g_matrix_mut: never call with the playlist lock held.
void IngestMediaPathToMatrix(const std::string& path);
