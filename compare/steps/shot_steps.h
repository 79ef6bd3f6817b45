// The steps of one shot: every department and version known for it (from
// the version matrix and from the playlist's own rows), mapped onto the
// step vocabulary, ordered for display, and the few chosen for one row.
// Pure functions; the player calls them on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compare/naming_rules.h"

namespace ShotSteps {

// Synonyms, Params, Fold, CanonicalName and VersionNumber come from the
// naming rules.

// The least of the version matrix the finder reads: a shot's departments by
// key, each with its versions in board order and the one the board shows.
struct MatrixVersion {
  std::string name;
  std::string path;
  bool available = true;
};
struct MatrixDepartment {
  std::vector<MatrixVersion> versions;
  std::int32_t active = -1;
};
struct MatrixShot {
  std::map<std::string, MatrixDepartment> departments;
};

struct Row {
  std::string path;
  std::string shot;
  std::string step;
  std::string version;
};

struct StepVersion {
  std::string department;
  std::int32_t index = -1;
  std::string name;
  std::int32_t number = -1;
  std::string path;
  bool available = false;
  bool board_active = false;
  std::int32_t playlist_row = -1;
};

struct ShotStep {
  std::string name;
  std::vector<StepVersion> versions;
  std::int32_t default_version = -1;
};

using Found = std::vector<ShotStep>;

struct Result {
  std::vector<ShotStep> steps;
  std::int32_t found = 0;
  std::int32_t hidden = 0;
  std::int32_t current_step = -1;
};

struct Cache {
  std::uint64_t params_generation = 0;
  std::uint64_t rows_generation = 0;
  std::uint64_t matrix_generation = 0;
  std::string key;
  Found found;
  bool valid = false;
  std::int32_t builds = 0;
};

Found FindAll(const MatrixShot* shot, const std::string& shot_name, const std::vector<Row>& rows,
              const Params& params);
Result Select(const Found& found, std::int32_t row, const std::string& path, const Params& params);
nlohmann::json ToJson(const Result& result);

namespace detail {
// The last version meeting the first test any version meets; -1 for none.
std::int32_t LatestIndex(const std::vector<StepVersion>& versions, bool prefer_available);
}  // namespace detail

}  // namespace ShotSteps

