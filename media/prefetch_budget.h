// Which playlist rows take part in prefetching and in which order: the rows
// turn built from the playlist's facts, the rotating slice of it served each
// frame, and the per-clip residency counts of the RAM-fit figures.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class RAMCache;

namespace PrefetchBudget {

// One playlist row, in row order.
struct RowFacts {
  std::string path;  // normalised; empty for a row without media
  std::int32_t frames = 0;
  bool is_video = false;
};

struct RelatedEntry {
  std::string path;
  bool is_video = false;
};

struct RowsTurn {
  std::set<std::string> rows;                       // every row path and related path
  std::map<std::string, std::int32_t> frames_by_path;  // row path -> frame count
  std::map<std::string, std::int32_t> kept;         // other rows with frames
  std::vector<RelatedEntry> order;                  // each path once
  std::uint64_t head = 0;                           // counted entries that are not movies
};

// The movie test for paths no row marks as a movie (the main loop's test asks
// the extension).
using IsVideoTest = std::function<bool(const std::string& path)>;

// `current_index` is -1 when track A shows a movie: no neighbours then.
RowsTurn BuildRowsTurn(const std::vector<RowFacts>& rows, const std::vector<std::string>& related,
                       const std::string& current_key, std::int32_t current_index, const IsVideoTest& is_video);

// One frame's share of `items`: the first `head` always, then `slice` of the
// rest in rotation from `cursor`, which moves on by the slice. A rest that fits
// in the slice is taken whole and leaves the cursor alone.
template <class T>
void TickSliceInto(const std::vector<T>& items, std::uint64_t head, std::uint64_t slice, std::uint64_t& cursor,
                   std::vector<T>& out) {
  out.clear();
  const std::uint64_t n = items.size();
  const std::uint64_t h = head < n ? head : n;
  const std::uint64_t rest = n - h;
  if (slice < rest) {
    out.reserve(h + slice);
    out.insert(out.end(), items.begin(), items.begin() + static_cast<std::ptrdiff_t>(h));
    cursor %= rest;
    for (std::uint64_t j = 0; j < slice; ++j) out.push_back(items[h + (cursor + j) % rest]);
    cursor = (cursor + slice) % rest;
  } else {
    out = items;
  }
}

// Layer-0 frames the cache holds per path, counting for an alias the frames of
// the clip standing in for it that it lacks under its own key. Keys are the
// paths as given; they are looked up with backslashes turned into slashes.
std::map<std::string, std::int32_t> RowsResidentFrames(const std::vector<std::string>& paths, RAMCache& cache);

}  // namespace PrefetchBudget
