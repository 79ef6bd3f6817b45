// How many frames of each clip the RAM cache holds, for the residency figures
// of the playlist rows.
#pragma once

#include <map>
#include <string>
#include <vector>

class RAMCache;

namespace PrefetchBudget {

// Layer-0 frames per given path (looked up with slashes only), a clip whose
// frames stand in for another through an alias counting for both.
std::map<std::string, int> RowsResidentFrames(const std::vector<std::string>& paths, RAMCache& cache);

}  // namespace PrefetchBudget
