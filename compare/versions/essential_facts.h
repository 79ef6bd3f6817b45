// The version facts the Essential panels and the A/B label menus ask for,
// several times a frame: one record per department of the version matrix,
// an index from media path to (department, version), and the playlist rows
// resolved against it. Refreshed at most once per interface frame, and only
// when the matrix, the version requests or the playlist changed. UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compare/versions/version_matrix_state.h"

// One department: six parallel lists, entry i of each for version i.
struct EssentialMatrixFacts {
  std::string sequence;
  std::string shot;
  std::string department;
  std::vector<std::string> versions;
  std::vector<std::string> paths;
  std::vector<std::string> version_ids;
  // The label, " (downloading)" while asked of the pipeline, " (not here)"
  // when not on this computer.
  std::vector<std::string> menu_labels;
  std::vector<std::string> norm_paths;
  std::vector<bool> here;
};

struct EssentialFactsCache {
  struct Row {
    std::string path;
    std::string norm;
    std::int32_t fact = -1;
    std::int32_t version = -1;
    bool valid = false;
  };
  std::vector<EssentialMatrixFacts> facts;
  std::unordered_map<std::string, std::pair<std::int32_t, std::int32_t>> by_path;
  std::vector<Row> rows;
  std::unordered_map<std::string, std::int32_t> row_by_norm;
  std::uint64_t built_generation = 0;
  std::uint64_t requests_generation = 0;
  // Rises on every rebuild, relabel and row-index rebuild: menus compare it
  // with the value they saw to know their own lists are stale.
  std::uint64_t revision = 0;
  bool matrix_built = false;
  bool labels_current = false;
  bool rows_built = false;
  int refreshed_frame = -1;
  bool refreshed_once = false;

  // From g_matrix; the caller holds g_matrix_mut.
  void RebuildMatrix(std::uint64_t generation);
  void RebuildMatrixFrom(const VersionMatrix& matrix, std::uint64_t generation);
  void Relabel(const VersionRequests& requests);
  // The rows' step of the refresh, against the playlist's media paths.
  void RefreshRows(const std::vector<std::string>& row_paths);
};
extern EssentialFactsCache g_essential_facts;

// The facts of a playlist row and the row's index in their lists (-1 with
// null). The pointer holds until the next refresh.
const EssentialMatrixFacts* EssentialFactsOfRow(std::int32_t row, std::int32_t& version);
// The playlist row that shows version `index` of `facts`, or -1.
std::int32_t EssentialRowOfVersion(const EssentialMatrixFacts& facts, std::int32_t index);

// The playlist row that shows the version filed under `path`, through the
// facts; -1 when the facts do not know the path.
std::int32_t EssentialRowOfVersionPath(const std::string& path);

// Project, sequence, shot, version, department and artist of a row.
inline constexpr std::array<const char*, 6> kReviewContextKeys = {"project",    "sequence", "shot",
                                                                  "version",    "department", "artist"};
struct EssentialReviewContext {
  std::string project;
  std::string sequence;
  std::string shot;
  std::string version;
  std::string department;
  std::string artist;
};
EssentialReviewContext ReviewContextOf(std::int32_t row);
// The context derived from a row's facts, its names and its tracker record,
// before the stored one is laid over it (pure).
EssentialReviewContext DerivedReviewContext(const EssentialMatrixFacts* facts, std::int32_t version,
                                            const PlaylistItem& row);
// Each stored field that is not empty wins over the derived one.
EssentialReviewContext LayReviewContext(const EssentialReviewContext& stored, const EssentialReviewContext& derived);
