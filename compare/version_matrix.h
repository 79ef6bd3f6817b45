// The version matrix: sequence -> shot -> department -> versions, with the
// operations that file rows into it, relink them, take a department's board
// versions and forget a path elsewhere. Written over any row type that has
// `path`, `display_name`, `version_tag`, `is_video` and `duration_frames`;
// the player's one matrix (of playlist rows) lives in app/version_matrix_state.
//
// Lock order: the matrix lock is taken before the playlist lock and never
// while the playlist lock is held.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compare/naming_rules.h"
#include "trackers/tracking_metadata.h"

// One entry in a department's list. `item` is a copy of a row, not a link to it, so a later change
// to the playlist row shows here only once something files or relinks it again.
template <class Row>
struct BasicMatrixVersion {
  std::string id;    // the tracker's version id; empty for versions from disk or the playlist
  std::string name;  // the label shown
  Row item{};
  bool available = true;
};

template <class Row>
struct BasicMatrixDepartment {
  // Set from a board spec's `id` when that is not empty; the map key, not this, is what the code
  // here looks a department up by.
  std::string id;
  std::vector<BasicMatrixVersion<Row>> versions;
  int32_t active = 0;  // outside the list reads as 0 to the board
};

template <class Row>
struct BasicMatrixShot {
  std::string id;
  std::map<std::string, BasicMatrixDepartment<Row>> departments;
};

template <class Row>
struct BasicMatrixSequence {
  std::string id;
  std::map<std::string, BasicMatrixShot<Row>> shots;
};

// Ordered maps, so scans visit places in key order and the first hit is repeatable. References to
// a place also survive inserting or erasing other places, which the filing code relies on.
template <class Row>
using BasicMatrix = std::map<std::string, BasicMatrixSequence<Row>>;

// One version of a department as board data describes it.
struct BoardVersionSpec {
  std::string version = "v01";
  std::string path;
  std::string version_id;
  std::string id;
  bool available = true;
  bool playlist = true;
  bool active = false;
  TrackingMetadata x_tracking;
};

namespace VersionRequestDetail {
std::string Text(const nlohmann::json& obj, const char* key, const std::string& fallback);
bool Flag(const nlohmann::json& obj, const char* key, bool fallback);
}  // namespace VersionRequestDetail

// False for a value that is not an object, or an available spec without a path.
bool BoardVersionSpecFromJson(const nlohmann::json& value, BoardVersionSpec& out);
std::vector<BoardVersionSpec> BoardVersionSpecsFromJson(const nlohmann::json& value);

// The "media-request" event sent for a version asked of the pipeline.
nlohmann::json MediaRequestEvent(const std::string& sequence, const std::string& shot, const std::string& department,
                                 const std::string& version, const std::string& version_id, int track,
                                 const TrackingMetadata& tracking);

// The way TakeDepartmentVersions reaches the playlist without knowing its type. The hooks it
// reaches are called unchecked, so they must be set. `add_row` has to append at the end or leave
// the count alone, because the new row's index is taken to be the old count.
template <class Row>
struct BoardRowsHooks {
  std::function<std::string(const std::string&)> normalize_path;
  std::function<int()> row_count;
  std::function<std::string(int)> row_path;
  std::function<void(const std::string&)> add_row;
  std::function<bool(int)> row_has_tracking;
  std::function<void(int, const TrackingMetadata&)> set_row_tracking;
  std::function<Row(int)> row_copy;
  // Builds the row for a spec that stays off the playlist; its second argument is the shot key.
  std::function<Row(const BoardVersionSpec&, const std::string&)> board_only_row;
  std::function<void(const std::string&, const std::string&, const std::string&, const std::string&)>
      forget_path_elsewhere;
};

namespace matrix_detail {

// Name of the folder directly holding the file. For "/show/sh010/a.mov" the last slash is at 11
// and the one before at 5, so characters 6 to 10 give "sh010". A bare file name, or one right
// under the root, gives an empty string.
inline std::string FolderOf(const std::string& path) {
  const size_t last = path.find_last_of("/\\");
  if (last == std::string::npos || last == 0) return std::string();
  const size_t before = path.find_last_of("/\\", last - 1);
  const size_t from = before == std::string::npos ? 0 : before + 1;
  return path.substr(from, last - from);
}

// Removing index `at` from a department keeps `active` on the same version;
// true when the active version itself went.
inline bool ActiveAfterRemoval(int32_t& active, size_t at) {
  // A negative index names no version, so there is nothing to shift or lose.
  if (active < 0) return false;
  // `active` is left as it was here; the caller has to choose a new one.
  if (size_t(active) == at) return true;
  // With active 3 and index 1 removed, the same version now sits at 2.
  if (size_t(active) > at) --active;
  return false;
}

}  // namespace matrix_detail

// Compares paths as exact strings over the whole matrix, so callers must pass the spelling the
// rows are stored with.
template <class Row>
bool MatrixContainsPathIn(const BasicMatrix<Row>& m, const std::string& path) {
  for (const auto& [sk, seq] : m)
    for (const auto& [hk, shot] : seq.shots)
      for (const auto& [dk, dept] : shot.departments)
        for (const auto& v : dept.versions)
          if (v.item.path == path) return true;
  return false;
}

// The pointer leads into a department's vector: adding or removing versions there can invalidate
// it. The key outputs are written on a hit only and keep their old values otherwise.
template <class Row>
BasicMatrixVersion<Row>* MatrixLocateVersionIn(BasicMatrix<Row>& m, const std::string& version_id,
                                               std::string* seq_key = nullptr, std::string* shot_key = nullptr,
                                               std::string* dept_key = nullptr) {
  // Versions from disk or the playlist have an empty id, so an empty search would match the first
  // of those.
  if (version_id.empty()) return nullptr;
  for (auto& [sk, seq] : m)
    for (auto& [hk, shot] : seq.shots)
      for (auto& [dk, dept] : shot.departments)
        for (auto& v : dept.versions)
          if (v.id == version_id) {
            if (seq_key) *seq_key = sk;
            if (shot_key) *shot_key = hk;
            if (dept_key) *dept_key = dk;
            return &v;
          }
  return nullptr;
}

// Removes the versions `drop` accepts from every place `keep` refuses, keeps
// each department's active version where it survives, and prunes what the
// pass emptied (places empty before stay). Returns the number removed.
template <class Row, class VersionPred, class PlacePred>
int MatrixForgetPathIn(BasicMatrix<Row>& m, VersionPred drop, PlacePred keep) {
  // The removal counts climb from department to shot to sequence, so each level can tell whether
  // this pass emptied it or it was empty already.
  int total = 0;
  for (auto s = m.begin(); s != m.end();) {
    int seq_removed = 0;
    for (auto h = s->second.shots.begin(); h != s->second.shots.end();) {
      int shot_removed = 0;
      for (auto d = h->second.departments.begin(); d != h->second.departments.end();) {
        if (keep(s->first, h->first, d->first)) {
          ++d;
          continue;
        }
        auto& dept = d->second;
        int removed = 0;
        bool active_lost = false;
        // Runs from the back so that an erase does not move the entries still to be checked.
        for (size_t i = dept.versions.size(); i-- > 0;) {
          if (!drop(dept.versions[i])) continue;
          // The call stands before the `||` because it must run for each removal to shift
          // `active`, even once the active version is lost.
          active_lost = matrix_detail::ActiveAfterRemoval(dept.active, i) || active_lost;
          dept.versions.erase(dept.versions.begin() + std::ptrdiff_t(i));
          ++removed;
        }
        shot_removed += removed;
        // The check on `removed` spares departments that had no versions before the pass. Erasing
        // returns the next iterator, so the loop continues without a step.
        if (removed > 0 && dept.versions.empty()) {
          d = h->second.departments.erase(d);
          continue;
        }
        if (removed > 0) {
          // With versions a, b, c and active 2, dropping a gives active 1, still c; dropping c
          // instead falls back to 0, which is a.
          if (active_lost) dept.active = 0;
          // Also pulls an index that was already outside the list back into it, but only in
          // departments that lost something.
          dept.active = std::clamp<int32_t>(dept.active, 0, int32_t(dept.versions.size()) - 1);
        }
        ++d;
      }
      seq_removed += shot_removed;
      // A shot goes only if this pass took its last department; the same test follows for the
      // sequence.
      if (shot_removed > 0 && h->second.departments.empty()) {
        h = s->second.shots.erase(h);
        continue;
      }
      ++h;
    }
    total += seq_removed;
    if (seq_removed > 0 && s->second.shots.empty()) {
      s = m.erase(s);
      continue;
    }
    ++s;
  }
  return total;
}

// Drops a path from all places but the given one, so that a file filed by the board is not listed
// twice.
template <class Row>
int MatrixForgetPathElsewhereIn(BasicMatrix<Row>& m, std::string path, const std::string& seq,
                                const std::string& shot, const std::string& dept) {
  // Only the argument is converted, which is why it is taken by value; stored paths are compared
  // as they are and match when written with forward slashes.
  std::replace(path.begin(), path.end(), '\\', '/');
  return MatrixForgetPathIn(
      m, [&](const BasicMatrixVersion<Row>& v) { return v.item.path == path; },
      [&](const std::string& s, const std::string& h, const std::string& d) {
        return s == seq && h == shot && d == dept;
      });
}

// Files `row` under "DefaultSeq"/"Base"; returns the shot key used.
template <class Row>
std::string FileInMatrixFallback(BasicMatrix<Row>& m, const Row& row) {
  // Creates the sequence on first use. The reference stays good below because later inserts go
  // into its own shots map.
  auto& seq = m["DefaultSeq"];
  std::string key = row.display_name;
  const auto holds = [&](const BasicMatrixDepartment<Row>& d) {
    for (const auto& v : d.versions)
      if (v.item.path == row.path) return true;
    return false;
  };
  // True when the row and the versions already there could not be told apart by label: either the
  // row has no tag or some version in the list has no name.
  const auto unnamed = [&](const BasicMatrixDepartment<Row>& d) {
    if (row.version_tag.empty()) return true;
    for (const auto& v : d.versions)
      if (v.name.empty()) return true;
    return false;
  };
  const auto base_of = [&](const std::string& k) -> const BasicMatrixDepartment<Row>* {
    const auto sh = seq.shots.find(k);
    if (sh == seq.shots.end()) return nullptr;
    const auto d = sh->second.departments.find("Base");
    if (d == sh->second.departments.end() || d->second.versions.empty()) return nullptr;
    return &d->second;
  };
  // Rows sharing a display name normally become versions of one shot. An untagged clash gets its
  // own shot instead: with untagged files all shown as "plate", the first takes "plate", one from
  // folder b takes "plate (b)", and another from a different folder named b takes "plate (b) 2".
  if (const auto* base = base_of(key); base && !holds(*base) && unnamed(*base)) {
    const std::string folder = matrix_detail::FolderOf(row.path);
    const std::string stem = folder.empty() ? row.display_name : row.display_name + " (" + folder + ")";
    key = stem;
    for (int n = 2;; ++n) {
      const auto* b = base_of(key);
      // Stops at a key that is free, already holds this path, or whose versions can be told apart
      // by name from this row.
      if (!b || holds(*b) || !unnamed(*b)) break;
      key = stem + " " + std::to_string(n);
    }
  }
  auto& dept = seq.shots[key].departments["Base"];
  // Filing the same path again adds nothing and returns the shot it is in.
  if (holds(dept)) return key;
  BasicMatrixVersion<Row> v;
  v.name = row.version_tag;
  v.item = row;
  dept.versions.push_back(std::move(v));
  return key;
}

// Files one row by the naming rule, else by the fallback. True when the path
// already was in the matrix or the rule placed it.
template <class Row>
bool IngestRowIntoMatrix(BasicMatrix<Row>& m, const Row& row, const NamingRules& rules,
                         ShotSteps::CompiledRegex& re, std::atomic<uint64_t>& generation,
                         void (*log)(const std::string&)) {
  if (row.path.empty()) return false;
  // Keeps a path from being filed twice, whatever place it has; the generation stays as it was.
  if (MatrixContainsPathIn(m, row.path)) return true;
  const size_t slash = row.path.find_last_of("/\\");
  const std::string file = slash == std::string::npos ? row.path : row.path.substr(slash + 1);
  // Read before Get runs, so that a bad pattern is logged when it is new and not again for each
  // row.
  const bool first_try = !re.tried || re.pattern != rules.regex;
  const std::regex* rx = re.Get(rules.regex);
  if (!rx && first_try && log) log("[Playlist] Shot-name regex failed: " + re.error);
  if (rx && ShotSteps::NameFitsRuleSearch(file)) {
    try {
      std::smatch sm;
      if (std::regex_search(file, sm, *rx)) {
        // The count includes the whole match as group 0, so four groups give 5 and the default
        // highest group 4 fits. A pattern with three groups gives 4, fails the test and sends the
        // row to the fallback.
        const int n = int(sm.size());
        const int top = std::max({rules.sequence, rules.shot, rules.department, rules.version});
        if (top < n) {
          // A negative group number means the rule has no such part, and its key becomes an empty
          // string.
          const auto group = [&](int g) { return g < 0 ? std::string() : sm.str(size_t(g)); };
          // Missing levels are created on the way, so this must come after the group check or a
          // refused match would leave empty places behind.
          auto& dept = m[group(rules.sequence)].shots[group(rules.shot)].departments[group(rules.department)];
          for (const auto& v : dept.versions)
            if (v.item.path == row.path) return true;
          BasicMatrixVersion<Row> v;
          // The captured text is used as is: "012" becomes "v012".
          v.name = "v" + group(rules.version);
          v.item = row;
          dept.versions.push_back(std::move(v));
          // Tells caches that compare this counter, such as the essential facts, to rebuild.
          generation.fetch_add(1);
          return true;
        }
      }
    } catch (const std::regex_error& e) {
      // Searching can throw even when the pattern compiled, for example when it grows too complex;
      // the row then still gets filed by the fallback.
      if (log) log(std::string("[Playlist] Shot-name regex failed: ") + e.what());
    }
  }
  // The row is filed here too; the false result only says that the rule did not place it.
  FileInMatrixFallback(m, row);
  generation.fetch_add(1);
  return false;
}

// Points the versions of `old_path` at `row`'s path, or removes them when the
// new path is already held. True when the old path was found.
template <class Row>
bool RelinkVersionTable(BasicMatrix<Row>& m, const std::string& old_path, const Row& row) {
  // Raises no generation counter itself, unlike the filing functions, as it is handed none.
  if (old_path.empty() || row.path.empty()) return false;
  // Both lookups run before any change, since relinking would make the new path appear as already
  // held.
  const bool found_old = MatrixContainsPathIn(m, old_path);
  const bool found_new = MatrixContainsPathIn(m, row.path);
  if (!found_old) return false;
  if (old_path == row.path) return true;
  // Relinks in place: id, label, availability and position stay, and so does `active`. Only the
  // five fields below are taken from the row.
  if (!found_new) {
    for (auto& [sk, seq] : m)
      for (auto& [hk, shot] : seq.shots)
        for (auto& [dk, dept] : shot.departments)
          for (auto& v : dept.versions)
            if (v.item.path == old_path) {
              v.item.path = row.path;
              v.item.display_name = row.display_name;
              v.item.version_tag = row.version_tag;
              v.item.is_video = row.is_video;
              v.item.duration_frames = row.duration_frames;
            }
    return true;
  }
  // Both paths are in the matrix, so relinking would list the file twice; the old entries are
  // removed instead.
  for (auto s = m.begin(); s != m.end();) {
    bool seq_lost = false;
    for (auto h = s->second.shots.begin(); h != s->second.shots.end();) {
      bool shot_lost = false;
      for (auto d = h->second.departments.begin(); d != h->second.departments.end();) {
        auto& dept = d->second;
        bool lost = false;
        int removed = 0;
        for (size_t i = dept.versions.size(); i-- > 0;) {
          if (dept.versions[i].item.path != old_path) continue;
          lost = matrix_detail::ActiveAfterRemoval(dept.active, i) || lost;
          dept.versions.erase(dept.versions.begin() + std::ptrdiff_t(i));
          ++removed;
        }
        // Moves the choice to the version that now stands for the file. With old, x, new and
        // active 0, removal leaves x at 0 and this sets active to 1. If the new path is in another
        // department, the index is only clamped.
        if (lost && !dept.versions.empty())
          for (size_t i = 0; i < dept.versions.size(); ++i)
            if (dept.versions[i].item.path == row.path) {
              dept.active = int32_t(i);
              break;
            }
        // Only a department emptied here is erased, and the flags pass that up so a shot or
        // sequence that was already empty stays.
        if (removed > 0 && dept.versions.empty()) {
          d = h->second.departments.erase(d);
          shot_lost = true;
          continue;
        }
        // Needed when the active version was the last one: with x, old and active 1, one version
        // remains and active becomes 0.
        if (removed > 0) dept.active = std::clamp<int32_t>(dept.active, 0, int32_t(dept.versions.size()) - 1);
        ++d;
      }
      if (shot_lost && h->second.departments.empty()) {
        h = s->second.shots.erase(h);
        seq_lost = true;
        continue;
      }
      ++h;
    }
    if (seq_lost && s->second.shots.empty()) {
      s = m.erase(s);
      continue;
    }
    ++s;
  }
  return true;
}

// Files one department's board versions (`value`: one spec or an array).
template <class Row>
void TakeDepartmentVersions(BasicMatrix<Row>& m, const std::string& seq_key, const std::string& shot_key,
                            const std::string& dept_key, const nlohmann::json& value, const BoardRowsHooks<Row>& hooks,
                            std::atomic<uint64_t>& generation) {
  // Specs are filed one by one and add to the department; versions it already holds that are not
  // in `value` stay.
  for (const BoardVersionSpec& spec : BoardVersionSpecsFromJson(value)) {
    BasicMatrixVersion<Row> cand;
    cand.id = spec.version_id;
    cand.name = spec.version;
    cand.available = spec.available;
    if (spec.playlist) {
      // Rows are compared by normalized path, while add_row below is given the path as the board
      // wrote it.
      const std::string p = hooks.normalize_path(spec.path);
      int row = -1;
      const int count = hooks.row_count();
      for (int i = 0; i < count; ++i)
        if (hooks.row_path(i) == p) {
          row = i;
          break;
        }
      if (row < 0) {
        hooks.add_row(spec.path);
        // The count did not grow, so the playlist took no row and there is nothing to file for
        // this spec.
        if (hooks.row_count() <= count) continue;
        row = count;
      }
      // Tracking the row already has wins over the board's. This runs before the copy so that the
      // matrix entry carries the record too.
      if (spec.x_tracking.IsSet() && !hooks.row_has_tracking(row)) hooks.set_row_tracking(row, spec.x_tracking);
      cand.item = hooks.row_copy(row);
    } else {
      cand.item = hooks.board_only_row(spec, shot_key);
    }
    // Runs before `dept` is taken, because forgetting can erase places and would put a held
    // reference at risk. An empty path is skipped, as it would match other versions without one.
    if (!cand.item.path.empty()) hooks.forget_path_elsewhere(cand.item.path, seq_key, shot_key, dept_key);
    auto& dept = m[seq_key].shots[shot_key].departments[dept_key];
    if (!spec.id.empty()) dept.id = spec.id;
    int at = -1;
    for (size_t i = 0; i < dept.versions.size() && at < 0; ++i) {
      const auto& v = dept.versions[i];
      // Empty ids and paths do not count as equal, or unrelated versions would replace each other.
      const bool same_id = !cand.id.empty() && v.id == cand.id;
      const bool same_path = !cand.item.path.empty() && v.item.path == cand.item.path;
      if (same_id || same_path) at = int(i);
    }
    if (at >= 0) {
      // Replacing in place keeps the list order, so `active` still points at the same entry.
      dept.versions[size_t(at)] = std::move(cand);
    } else {
      dept.versions.push_back(std::move(cand));
      at = int(dept.versions.size()) - 1;
    }
    // When several specs are marked active, the last one filed wins; when none is, the earlier
    // choice stays.
    if (spec.active) dept.active = at;
    generation.fetch_add(1);
  }
}
