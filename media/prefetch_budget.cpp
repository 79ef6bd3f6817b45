/*
 * Turns playlist facts into a prefetch order without repeats, and counts how many frames of given
 * clips sit in RAM. The order is worked out from the arguments alone, while the count reads the
 * cache under its mutex and then finishes on local copies. The two functions share no state, so
 * neither has to run before the other.
 */
#include "media/prefetch_budget.h"

#include <climits>
#include <mutex>
#include <utility>

#include "app/core/text.h"
#include "media/ram_cache.h"

namespace PrefetchBudget {

RowsTurn BuildRowsTurn(const std::vector<RowFacts>& rows, const std::vector<std::string>& related,
                       const std::string& current_key, std::int32_t current_index, const IsVideoTest& is_video) {
  RowsTurn t;
  std::set<std::string> seen;
  std::set<std::string> videos;

  // The first mention of a path fixes its place. With rows A, B, C, current index 1 and related X,
  // none of them movies, the order is X, A, C, B and head is 3.
  auto add = [&](const std::string& path, bool counted) {
    if (path.empty() || !seen.insert(path).second) return;
    const bool movie = videos.count(path) > 0 || (is_video && is_video(path));
    t.order.push_back({path, movie});
    if (counted && !movie) ++t.head;
  };

  // Movie rows must be collected before add first runs, because add looks in that set before it
  // falls back on is_video.
  for (const RowFacts& r : rows) {
    if (r.path.empty()) continue;
    t.rows.insert(r.path);
    t.frames_by_path[r.path] = r.frames;
    if (r.is_video) videos.insert(r.path);
    if (r.path != current_key && r.frames >= 1) t.kept[r.path] = r.frames;
  }
  for (const std::string& p : related) {
    if (!p.empty()) t.rows.insert(p);
    add(p, true);
  }
  const auto valid = [&](std::int64_t i) { return i >= 0 && i < std::int64_t(rows.size()); };
  if (current_index >= 1 && valid(std::int64_t(current_index) - 1)) add(rows[size_t(current_index) - 1].path, true);
  if (current_index >= 0 && valid(std::int64_t(current_index) + 1)) add(rows[size_t(current_index) + 1].path, true);
  for (const RowFacts& r : rows) add(r.path, false);
  return t;
}

std::map<std::string, std::int32_t> RowsResidentFrames(const std::vector<std::string>& paths, RAMCache& cache) {
  std::map<std::string, std::int32_t> counts;
  {
    std::lock_guard<std::mutex> lock(cache.mutex());
    std::set<std::pair<std::string, std::int32_t>> held;  // layer-0 frames by clip
    cache.visit_entries_locked([&](const FrameID& key, const SharedFrame&) {
      if (key.layer != 0) return;
      ++counts[key.path];
      held.insert({key.path, key.frame});
    });
    // An alias gains just the frames its own key lacks: if it holds 0 and 1 while the clip
    // standing in holds 1, 2 and 3, extra is 2.
    for (const auto& [alias, standing] : cache.aliases_locked()) {
      const std::string own = NormalizePath(alias);
      std::int32_t extra = 0;
      for (auto it = held.lower_bound({standing, INT32_MIN}); it != held.end() && it->first == standing; ++it) {
        if (!held.count({own, it->second})) ++extra;
      }
      if (extra > 0) counts[alias] += extra;
    }
  }
  std::map<std::string, std::int32_t> out;
  for (const std::string& p : paths) {
    auto it = counts.find(NormalizePath(p));
    out[p] = it == counts.end() ? 0 : it->second;
  }
  return out;
}

}  // namespace PrefetchBudget
