/*
 * Merges a shot's versions from two sources, the matrix and the playlist rows, into an ordered
 * list of steps, each with sorted versions and a default. FindAll builds the full list, Select
 * cuts it to the steps to show and marks the current one, and ToJson writes that result out.
 * Defaults and the current step are kept as indices, so reordering the lists afterwards would make
 * them point at other entries.
 */
#include "compare/steps/shot_steps.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace ShotSteps {

namespace detail {

// Expects numbered versions first, ascending, so a scan from the back meets the highest number
// first. With prefer_available the choice falls from numbered and available to numbered, then
// available, then the last entry. If v1 and v2 are available and v3 is not, the result is index 1;
// without the preference it is 2. An empty list gives -1.
std::int32_t LatestIndex(const std::vector<StepVersion>& v, bool prefer_available) {
  auto last = [&v](auto&& test) -> std::int32_t {
    for (std::size_t i = v.size(); i-- > 0;)
      if (test(v[i])) return static_cast<std::int32_t>(i);
    return -1;
  };
  if (v.empty()) return -1;
  std::int32_t i = -1;
  if (prefer_available) {
    i = last([](const StepVersion& s) { return s.number >= 0 && s.available; });
    if (i < 0) i = last([](const StepVersion& s) { return s.number >= 0; });
    if (i < 0) i = last([](const StepVersion& s) { return s.available; });
  } else {
    i = last([](const StepVersion& s) { return s.number >= 0; });
  }
  return i < 0 ? static_cast<std::int32_t>(v.size()) - 1 : i;
}

}  // namespace detail

namespace {

std::int32_t DefaultVersionOf(const ShotStep& step, const Params& p) {
  const auto& v = step.versions;
  const std::int32_t latest = detail::LatestIndex(v, p.prefer_available);
  // Rule 0 favours what is in the playlist: the highest numbered version with a row, then the last
  // one with a row, then the latest.
  if (p.default_version_rule == 0) {
    for (std::size_t i = v.size(); i-- > 0;)
      if (v[i].playlist_row >= 0 && v[i].number >= 0) return static_cast<std::int32_t>(i);
    for (std::size_t i = v.size(); i-- > 0;)
      if (v[i].playlist_row >= 0) return static_cast<std::int32_t>(i);
    return latest;
  }
  // Rule 2 takes the board's active version; other rules, or no active version, fall to the
  // latest.
  if (p.default_version_rule == 2) {
    for (std::size_t i = 0; i < v.size(); ++i)
      if (v[i].board_active) return static_cast<std::int32_t>(i);
    return latest;
  }
  return latest;
}

// The first list that is not empty is used whole; the lists are not merged.
const std::vector<std::string>& OrderList(const Params& p) {
  if (!p.order.empty()) return p.order;
  if (!p.step_order.empty()) return p.step_order;
  return p.default_order;
}

}  // namespace

Found FindAll(const MatrixShot* shot, const std::string& shot_name, const std::vector<Row>& rows,
              const Params& params) {
  std::unordered_map<std::string, std::int32_t> row_of_path;
  // emplace keeps the first entry, so a path on several rows maps to the lowest row.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!rows[i].path.empty()) row_of_path.emplace(rows[i].path, static_cast<std::int32_t>(i));
  auto row_of = [&row_of_path](const std::string& path) {
    const auto it = row_of_path.find(path);
    return it == row_of_path.end() ? -1 : it->second;
  };

  Found steps;
  std::unordered_map<std::string, std::size_t> step_of_fold;
  // The first spelling seen names the step. The reference points into `steps`, and adding another
  // step may move the storage, so it must be used before the next call.
  auto step_named = [&](const std::string& name) -> ShotStep& {
    const std::string f = Fold(name);
    const auto it = step_of_fold.find(f);
    if (it != step_of_fold.end()) return steps[it->second];
    step_of_fold.emplace(f, steps.size());
    steps.push_back(ShotStep{name, {}, -1});
    return steps.back();
  };

  std::unordered_set<std::string> matrix_paths;
  if (shot) {
    for (const auto& [key, dept] : shot->departments) {
      if (dept.versions.empty()) continue;
      // Several departments can share a step: "lgt" and "Lighting" both land in Lighting. That is
      // why each version records its own department and its index there.
      const std::string name = CanonicalName(key, params.synonyms);
      if (name.empty()) continue;
      ShotStep& step = step_named(name);
      for (std::size_t i = 0; i < dept.versions.size(); ++i) {
        const MatrixVersion& mv = dept.versions[i];
        StepVersion v;
        v.department = key;
        v.index = static_cast<std::int32_t>(i);
        v.name = mv.name;
        v.number = VersionNumber(mv.name);
        v.path = mv.path;
        v.available = mv.available;
        v.board_active = static_cast<std::int32_t>(i) == dept.active;
        v.playlist_row = mv.path.empty() ? -1 : row_of(mv.path);
        step.versions.push_back(std::move(v));
        if (!mv.path.empty()) matrix_paths.insert(mv.path);
      }
    }
  }

  const std::string shot_fold = Fold(shot_name);
  if (!shot_fold.empty()) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      // A row whose path the matrix already gave is skipped, as that version carries its playlist
      // row. Empty paths are not in the set, so rows without a path still count.
      if (Fold(r.shot) != shot_fold || matrix_paths.count(r.path)) continue;
      const std::string name = CanonicalName(r.step, params.synonyms);
      if (name.empty()) continue;
      StepVersion v;
      v.name = r.version;
      v.number = VersionNumber(r.version);
      v.path = r.path;
      v.available = !r.path.empty();
      v.playlist_row = static_cast<std::int32_t>(i);
      step_named(name).versions.push_back(std::move(v));
    }
  }

  for (ShotStep& s : steps) {
    // Numbered versions come first, ascending. Equal numbers and unnumbered ones keep their
    // arrival order, matrix before playlist.
    std::stable_sort(s.versions.begin(), s.versions.end(), [](const StepVersion& a, const StepVersion& b) {
      const bool an = a.number >= 0, bn = b.number >= 0;
      if (an != bn) return an;
      return an && a.number < b.number;
    });
    // Must follow the sort, because the choice scans from the back and is stored as an index.
    s.default_version = DefaultVersionOf(s, params);
  }

  const std::vector<std::string>& order = OrderList(params);
  std::vector<std::string> order_folds;
  // Order entries pass through the same synonyms as the steps, so "lgt" in the order ranks
  // Lighting.
  for (const std::string& e : order) order_folds.push_back(Fold(CanonicalName(e, params.synonyms)));
  auto rank = [&order_folds](const std::string& fold) {
    for (std::size_t i = 0; i < order_folds.size(); ++i)
      if (order_folds[i] == fold) return i;
    // Unlisted steps share the rank past the end, so they follow the listed ones, sorted by folded
    // name.
    return order_folds.size();
  };
  std::vector<std::pair<std::size_t, std::string>> keys;
  for (const ShotStep& s : steps) {
    const std::string f = Fold(s.name);
    keys.emplace_back(rank(f), f);
  }
  std::vector<std::size_t> idx(steps.size());
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  std::sort(idx.begin(), idx.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  Found out;
  out.reserve(steps.size());
  for (std::size_t i : idx) out.push_back(std::move(steps[i]));
  return out;
}

Result Select(const Found& found, std::int32_t row, const std::string& path, const Params& params) {
  Result r;
  r.found = static_cast<std::int32_t>(found.size());
  if (found.empty()) return r;
  // At least 1, so `chosen` holds an entry when its last one is replaced below.
  const std::size_t limit = static_cast<std::size_t>(std::clamp(params.max_steps, 1, 16));
  std::int32_t cur_step = -1, cur_version = -1;
  // Without a row no step is current, even if the path would match.
  if (row >= 0) {
    for (std::size_t s = 0; s < found.size() && cur_step < 0; ++s)
      for (std::size_t v = 0; v < found[s].versions.size(); ++v) {
        const StepVersion& sv = found[s].versions[v];
        // The path test finds a clip that sits on several rows, since a matrix version records
        // just the lowest of them.
        if (sv.playlist_row == row || (!path.empty() && sv.path == path)) {
          cur_step = static_cast<std::int32_t>(s);
          cur_version = static_cast<std::int32_t>(v);
          break;
        }
      }
  }
  std::vector<std::size_t> chosen;
  for (std::size_t s = 0; s < found.size() && chosen.size() < limit; ++s) chosen.push_back(s);
  // A current step beyond the limit takes the last place: with a limit of 4 and current step 6,
  // the steps shown are 0, 1, 2 and 6.
  if (cur_step >= 0 && static_cast<std::size_t>(cur_step) >= chosen.size()) chosen.back() = cur_step;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    r.steps.push_back(found[chosen[k]]);
    if (static_cast<std::int32_t>(chosen[k]) == cur_step) {
      r.current_step = static_cast<std::int32_t>(k);
      // Under rule 0 the version on screen becomes the default, in the copy alone; `found` is not
      // changed.
      if (params.default_version_rule == 0) r.steps.back().default_version = cur_version;
    }
  }
  r.hidden = r.found - static_cast<std::int32_t>(r.steps.size());
  return r;
}

nlohmann::json ToJson(const Result& result) {
  nlohmann::json steps = nlohmann::json::array();
  for (const ShotStep& s : result.steps) {
    nlohmann::json versions = nlohmann::json::array();
    for (const StepVersion& v : s.versions)
      versions.push_back({{"name", v.name},
                          {"number", v.number},
                          {"department", v.department},
                          {"available", v.available},
                          {"board_active", v.board_active},
                          {"playlist_row", v.playlist_row},
                          {"path", v.path}});
    // default_version is an index into the versions array written beside it, so both must keep the
    // same order.
    steps.push_back({{"name", s.name}, {"default_version", s.default_version}, {"versions", versions}});
  }
  return {{"steps", steps}, {"found", result.found}, {"hidden", result.hidden}, {"current_step", result.current_step}};
}

}  // namespace ShotSteps
