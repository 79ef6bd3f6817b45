// Finding media that moved: by file name in a folder tree, or by replacing
// the start of the missing paths; the findings are applied on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "playlist/playlist_manager.h"

// A missing entry: (row index, path); a kept-notes entry without a row has
// kRelinkNoRow as its index.
inline constexpr uint64_t kRelinkNoRow = std::numeric_limits<uint64_t>::max();
using RelinkMissing = std::vector<std::pair<uint64_t, std::string>>;

struct RelinkFind {
  uint64_t row = 0;
  std::string old_path;
  std::string new_path;
  MediaProbe probe;
};

struct RelinkJob {
  std::atomic<bool> done{false};
  std::vector<RelinkFind> found;
  int32_t missing_count = 0;
};

using RelinkSearch = std::function<std::vector<RelinkFind>(const RelinkMissing& missing)>;

std::string RelinkNameKey(const std::string& name, bool collapse, bool fold);
std::string FindRelinkTarget(const std::string& missing_path, const std::vector<std::string>& candidates,
                             bool is_movie, bool windows_paths);
std::vector<RelinkFind> FindMissingMediaInFolder(const RelinkMissing& missing, const std::string& folder,
                                                 size_t limit);
std::vector<RelinkFind> FindMissingMediaByStart(const RelinkMissing& missing, const std::string& from,
                                                const std::string& to);
// Runs the search on a detached "vp-relink" thread over the missing list of
// the one playlist; the job is done once its findings are in.
std::shared_ptr<RelinkJob> StartRelinkSearch(RelinkSearch search);
