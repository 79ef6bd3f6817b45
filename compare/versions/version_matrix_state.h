// The player's version matrix (of playlist rows), its lock and change
// counter, the versions asked of the pipeline, and the operations the board,
// track B and the automation commands share. UI thread unless said.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compare/version_matrix.h"
#include "playlist/playlist_item.h"

using MatrixVersion = BasicMatrixVersion<PlaylistItem>;
using MatrixDepartment = BasicMatrixDepartment<PlaylistItem>;
using MatrixShot = BasicMatrixShot<PlaylistItem>;
using MatrixSequence = BasicMatrixSequence<PlaylistItem>;
using VersionMatrix = BasicMatrix<PlaylistItem>;

// Lock order: g_matrix_mut before the playlist lock, never while it is held.
extern std::mutex g_matrix_mut;
extern VersionMatrix g_matrix;
extern std::atomic<uint64_t> g_matrix_generation;

struct VersionRequests {
  struct Request {
    int32_t track = 0;
    double asked_at = 0.0;
    std::string view;
  };
  std::map<std::string, Request> pending;
  uint64_t generation = 0;
};
extern VersionRequests g_version_requests;

// Reads or writes "naming_rules.json" of the profile; once, at start-up.
void LoadNamingRules();

// Files a playlist row's media into the matrix (takes g_matrix_mut).
bool IngestMediaToMatrix(const PlaylistItem& row);
// Files the row that holds `path` now; the playlist's hook after an add.
void IngestPlaylistPathToMatrix(const std::string& path);
// Caller holds g_matrix_mut.
bool MatrixContainsPath(const std::string& path);
MatrixVersion* MatrixLocateVersion(const std::string& version_id, std::string* seq = nullptr,
                                   std::string* shot = nullptr, std::string* dept = nullptr);
int MatrixForgetPathElsewhere(const std::string& path, const std::string& seq, const std::string& shot,
                              const std::string& dept);
void MatrixTakeDepartmentVersions(const std::string& seq, const std::string& shot, const std::string& dept,
                                  const nlohmann::json& value);
// Each department's version paths, keyed sequence/shot/department; the
// caller holds g_matrix_mut.
std::map<std::string, std::vector<std::string>> MatrixPathsByDepartment();
// Takes the locks itself.
void RelinkMediaInMatrix(const std::string& old_path, const PlaylistItem& row);

PlaylistItem BoardOnlyMedia(const BoardVersionSpec& spec, const std::string& fallback_name);
void GiveRowTheIdsOfBoardVersion(const std::string& version_id);

// What a track shows now, for a request's view. Never with g_matrix_mut held.
std::string VersionRequestView(int track);
// Asks the pipeline for a board version; false for an unknown id.
bool RequestBoardVersion(const std::string& version_id, int track);

// What putting a board version on a track needs of the main loop.
struct VersionPlayHooks {
  std::function<void(int32_t row)> load_row;
  std::function<void(const std::string& path)> put_on_b;
  // False, with the reason, while this seat may not change the row on screen
  // (a follower of a live session).
  std::function<bool(std::string& why)> may_switch_rows;
  std::function<void(const std::string& line)> send_event;
};
void InstallVersionPlayHooks(VersionPlayHooks hooks);
const VersionPlayHooks& CurrentVersionPlayHooks();

// Shows a board version on track A (0) or B (1), or asks the pipeline for
// it. False with `why` set when nothing was done.
bool PlayBoardVersion(const std::string& version_id, int track, bool& requested, std::string* why = nullptr);

// What the RAM prefetch should warm beside the media `shown`: the active
// versions of the shown shot's other departments, then those of the shots
// before and after it in the order the playlist shows its sequence. Paths
// compare with backslashes as slashes. `row_paths` are the playlist's rows.
std::vector<std::string> MatrixNeighbourPathsIn(const VersionMatrix& matrix, const std::string& shown,
                                                const std::vector<std::string>& row_paths);
// The same over g_matrix and the playlist; takes g_matrix_mut itself.
std::vector<std::string> MatrixNeighbourPaths(const std::string& shown);

// The "get-matrix" reply.
nlohmann::json MatrixReplyJson();
// Runs "build-matrix" on an object request under g_matrix_mut.
void BuildMatrixFromRequest(const nlohmann::json& request);
// Drops requests older than an hour (each frame).
void KeepVersionRequestsCurrent(double now);
// Empties the matrix and the requests (clearing the playlist).
void ForgetVersionMatrix();
double VersionsNowSeconds();
