#include "media/prefetch_budget.h"

#include <algorithm>

namespace PrefetchBudget {

RowsTurn BuildRowsTurn(const std::vector<RowFacts>& rows, const std::vector<std::string>& related,
                       const std::string& current_key, std::int32_t current_index,
                       const std::function<bool(const std::string&)>& is_video) {
  RowsTurn t;
  std::set<std::string> seen, videos;
  for (const RowFacts& r : rows) {
    if (r.path.empty()) continue;
    t.rows.insert(r.path);
    t.frames_by_path[r.path] = r.frames;
    if (r.is_video) videos.insert(r.path);
    if (r.path != current_key && r.frames >= 1) t.kept[r.path] = r.frames;
  }
  auto add = [&](const std::string& path, bool counted) {
    if (path.empty() || !seen.insert(path).second) return;
    const bool movie = videos.count(path) > 0 || (is_video && is_video(path));
    t.order.push_back({path, movie});
    if (counted && !movie) ++t.head;
  };
  for (const std::string& p : related) {
    if (!p.empty()) t.rows.insert(p);
    add(p, true);
  }
  const std::int64_t n = static_cast<std::int64_t>(rows.size());
  if (current_index >= 1 && current_index - 1 < n) add(rows[size_t(current_index - 1)].path, true);
  if (current_index >= 0 && current_index + 1 < n) add(rows[size_t(current_index + 1)].path, true);
  for (const RowFacts& r : rows) add(r.path, false);
  return t;
}

void TickSliceInto(const std::vector<std::string>& items, std::uint64_t head, std::uint64_t slice,
                   std::uint64_t& cursor, std::vector<std::string>& out) {
  out.clear();
  const std::uint64_t h = std::min<std::uint64_t>(head, items.size());
  const std::uint64_t rest = items.size() - h;
  if (slice < rest) {
    out.assign(items.begin(), items.begin() + std::ptrdiff_t(h));
    cursor %= rest;
    for (std::uint64_t j = 0; j < slice; ++j) out.push_back(items[size_t(h + (cursor + j) % rest)]);
    cursor = (cursor + slice) % rest;
  } else {
    out = items;
  }
}

}  // namespace PrefetchBudget
