/*
 * Counts layer-0 entries per clip in one pass over the RAM cache, adds the frames a clip can
 * borrow through an alias, then looks up each requested path by its normalised form. The result
 * keeps the caller's own spelling as key, with 0 for a clip that has nothing cached.
 */
#include "media/rows_resident.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "app/core/text.h"
#include "media/ram_cache.h"

namespace PrefetchBudget {

std::map<std::string, int> RowsResidentFrames(const std::vector<std::string>& paths, RAMCache& cache) {
  std::unordered_map<std::string, int> counts;
  {
    std::lock_guard<std::mutex> lock(cache.mutex());
    std::unordered_map<std::string, std::vector<std::int32_t>> frames;
    cache.visit_entries_locked([&](const FrameID& key, const SharedFrame&) {
      if (key.layer == 0) frames[key.path].push_back(key.frame);
    });
    for (const auto& [clip, list] : frames) counts[clip] = int(list.size());
    // Frames held under both names count once: with 1, 2 under `from` and 2, 3, 4 under `to`, the
    // count is 2 + 2 = 4.
    for (const auto& [from, to] : cache.aliases_locked()) {
      auto standing = frames.find(to);
      if (standing == frames.end()) continue;
      std::unordered_set<std::int32_t> own;
      auto mine = frames.find(from);
      if (mine != frames.end()) own.insert(mine->second.begin(), mine->second.end());
      int shared = 0;
      for (std::int32_t f : standing->second)
        if (!own.count(f)) ++shared;
      counts[from] += shared;
    }
  }
  std::map<std::string, int> out;
  for (const std::string& p : paths) {
    auto it = counts.find(NormalizePath(p));
    out[p] = it == counts.end() ? 0 : it->second;
  }
  return out;
}

}  // namespace PrefetchBudget
