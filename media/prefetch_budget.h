// The rows turn: which clips belong to the review, their frame counts, the
// rows whose first frames the RAM cache keeps, and the ordered list of image
// sequences the prefetch feeds, with the head that is served every pass; and
// the rotating slice of that list taken each pass.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace PrefetchBudget {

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
  std::set<std::string> rows;
  std::map<std::string, std::int32_t> frames_by_path;
  std::map<std::string, std::int32_t> kept;
  std::vector<RelatedEntry> order;
  std::uint64_t head = 0;
};

RowsTurn BuildRowsTurn(const std::vector<RowFacts>& rows, const std::vector<std::string>& related,
                       const std::string& current_key, std::int32_t current_index,
                       const std::function<bool(const std::string&)>& is_video);

// The head of `items` plus a slice of the rest in rotation from `cursor`.
void TickSliceInto(const std::vector<std::string>& items, std::uint64_t head, std::uint64_t slice,
                   std::uint64_t& cursor, std::vector<std::string>& out);

}  // namespace PrefetchBudget
