// Finding a shot's other versions on disk: where to look for one media path
// (the same folder, or sibling version folders), the listing itself, the
// background scanner that runs one listing at a time off the UI thread, and
// the merge of what it found into a matrix department.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "compare/naming_rules.h"
#include "compare/version_matrix.h"

namespace VersionDiscovery {

struct NamingRule {
  std::string regex;
  int32_t sequence = 1, shot = 2, department = 3, version = 4;
};
NamingRule RuleOf(const NamingRules& r);

struct ReadName {
  bool ok = false;
  std::string sequence, shot, department, version;
  int32_t number = -1;
  std::string tail;
};

struct Plan {
  bool ok = false;
  std::string path;
  std::string root;
  bool in_version_folder = false;
  std::string key;
  ReadName name;
  NamingRule rule;
};

struct FoundVersion {
  std::string version;
  int32_t number = -1;
  std::string path;
};

std::string JoinPath(const std::string& folder, const std::string& name);
int32_t FolderVersionNumber(const std::string& name);
ReadName ReadFileName(const std::string& file, const std::regex& re, const NamingRule& rule);
Plan PlanFor(const std::string& path, const std::regex& re, const NamingRule& rule);
// Ascending by number, the 256 highest at most.
std::vector<FoundVersion> ListVersions(const Plan& plan, const std::function<bool()>& stop);

// Every plain file name of one folder, listed off the UI thread for the
// "Versions" menu; `complete` false when the listing was cut short.
struct FolderListing {
  std::string folder;
  std::vector<std::string> names;
  bool complete = false;
};
FolderListing ListFolderNames(const std::string& folder, const std::function<bool()>& stop);

class Scanner {
 public:
  struct Job {
    Plan plan;
    std::vector<FoundVersion> found;
    FolderListing listing;  // the plan's own folder, for the "Versions" menu
    std::atomic<bool> done{false};
  };
  std::function<std::vector<FoundVersion>(const Plan&, const std::function<bool()>&)> list = ListVersions;
  std::function<FolderListing(const std::string&, const std::function<bool()>&)> list_folder = ListFolderNames;
  std::function<void()> on_done;
  double budget_seconds = 2.0;
  std::shared_ptr<std::atomic<int32_t>> running = std::make_shared<std::atomic<int32_t>>(0);
  std::shared_ptr<Job> job;
  Plan pending;
  double started_at = 0.0;
  std::unordered_set<std::string> done_keys;
  uint64_t forgets = 0;
  uint64_t starts = 0;
  uint64_t abandoned = 0;

  void Start(double now);
  // Empties what this run scanned (the playlist was cleared).
  void Forget();
};

// Files found versions into `dept` by number; nothing when the department
// holds board versions. Returns how many were filed.
template <class Row, class MakeRow>
int FileIntoDepartment(BasicMatrixDepartment<Row>& dept, const std::vector<FoundVersion>& found, MakeRow make_row) {
  for (const auto& v : dept.versions)
    if (!v.id.empty()) return 0;
  int filed = 0;
  for (const FoundVersion& f : found) {
    size_t at = dept.versions.size();
    bool skip = false;
    for (size_t i = dept.versions.size(); i-- > 0 && !skip;) {
      const auto& v = dept.versions[i];
      const int32_t n = ShotSteps::VersionNumber(v.name);
      if (n >= 0 && n == f.number) skip = true;
      else if (v.item.path == f.path) skip = true;
      else if (n >= 0 && f.number < n) at = i;
    }
    if (skip) continue;
    BasicMatrixVersion<Row> nv;
    nv.name = f.version;
    nv.item = make_row(f);
    nv.available = true;
    dept.versions.insert(dept.versions.begin() + std::ptrdiff_t(at), std::move(nv));
    if (dept.active >= 0 && size_t(dept.active) >= at) ++dept.active;
    ++filed;
  }
  return filed;
}

}  // namespace VersionDiscovery
