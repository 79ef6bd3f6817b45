/*
 * Finds other versions of a file by comparing names on disk. PlanFor splits a path into a root
 * folder and the parts its naming rule reads; ListVersions walks that folder, or the version
 * folders in it, and keeps files that differ only in version. Scanner::Start hands the pending
 * plan to a detached thread, which runs the scanner's listing functions under one time budget and
 * publishes the result through the job's done flag.
 */
#include "compare/version_discovery.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "app/core/thread_names.h"

namespace fs = std::filesystem;

namespace VersionDiscovery {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A regular file, or a directory when `want_dir`; links and unknown types
// are resolved through the file's status.
bool EntryIs(const fs::directory_entry& e, bool want_dir) {
  std::error_code ec;
  const fs::file_status st = e.symlink_status(ec);
  if (ec) return false;
  if (!fs::is_symlink(st) && st.type() != fs::file_type::unknown && st.type() != fs::file_type::none)
    return want_dir ? fs::is_directory(st) : fs::is_regular_file(st);
  const fs::file_status real = e.status(ec);
  if (ec) return false;
  return want_dir ? fs::is_directory(real) : fs::is_regular_file(real);
}

// Walks one folder's entries, asking `stop` before each; errors end it quietly.
template <class F>
bool WalkFolder(const std::string& folder, const std::function<bool()>& stop, F each) {
  // True means the whole folder was read. On false, `each` may already have seen some entries, and
  // callers keep what it gathered.
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    if (stop && stop()) return false;
    each(*it);
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops before its own
  // error test; this catches that case.
  return !ec;
}

}  // namespace

NamingRule RuleOf(const NamingRules& r) { return {r.regex, r.sequence, r.shot, r.department, r.version}; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + "/" + name;
}

// The last marker that stands alone wins: "shot_v002_v013" gives 13, while "rev2" and "v002b" give
// -1 because a letter touches the marker or its digits.
int32_t FolderVersionNumber(const std::string& name) {
  if (name.size() < 2) return -1;
  int32_t best = -1;
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] != 'v' && name[i] != 'V') continue;
    if (i > 0 && (IsLetter(name[i - 1]) || IsDigit(name[i - 1]))) continue;
    if (!IsDigit(name[i + 1])) continue;
    size_t j = i + 1;
    int64_t value = 0;
    bool big = false;
    while (j < name.size() && IsDigit(name[j])) {
      value = value * 10 + (name[j] - '0');
      if (value > 1000000000) big = true;
      ++j;
    }
    if (j < name.size() && IsLetter(name[j])) continue;
    if (!big) best = int32_t(value);
    i = j - 1;
  }
  return best;
}

ReadName ReadFileName(const std::string& file, const std::regex& re, const NamingRule& rule) {
  ReadName out;
  std::smatch m;
  if (!ShotSteps::NameFitsRuleSearch(file)) return out;
  try {
    if (!std::regex_search(file, m, re)) return out;
  } catch (const std::regex_error&) {
    // A search can throw when the pattern gets too costly for the library; such a name counts as
    // not matching.
    return out;
  }
  const int top = std::max({rule.sequence, rule.shot, rule.department, rule.version});
  // m.size() counts the whole match as group 0, so the highest group allowed is m.size() - 1.
  if (top <= 0 || top >= int(m.size())) return out;
  const auto group = [&](int g) { return g < 0 ? std::string() : m.str(size_t(g)); };
  const std::string digits = group(rule.version);
  const int32_t number = ShotSteps::VersionNumber("v" + digits);
  if (number < 0) return out;
  out.version = "v" + digits;
  out.number = number;
  out.sequence = group(rule.sequence);
  out.shot = group(rule.shot);
  out.department = group(rule.department);
  // What follows the version is lowercased and each run of digits becomes one '#', so ".1001.EXR"
  // turns into ".#.exr" and files that differ only in frame number compare equal.
  const size_t after = rule.version < 0 ? 0 : size_t(m.position(size_t(rule.version)) + m.length(size_t(rule.version)));
  for (size_t i = after; i < file.size(); ++i) {
    const char c = file[i];
    if (IsDigit(c)) {
      out.tail += '#';
      while (i + 1 < file.size() && IsDigit(file[i + 1])) ++i;
    } else {
      out.tail += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
  }
  out.ok = true;
  return out;
}

Plan PlanFor(const std::string& path, const std::regex& re, const NamingRule& rule) {
  Plan plan;
  const size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos || path.find("://") != std::string::npos) return plan;
  ReadName name = ReadFileName(path.substr(sep + 1), re, rule);
  if (!name.ok) return plan;
  plan.name = std::move(name);
  plan.path = path;
  plan.rule = rule;
  const auto with_drive = [](std::string r) {
    // On Windows a bare "C:" means the drive's current folder, so the slash is needed to name its
    // root.
    if (!r.empty() && r.back() == ':') r += "/";
    return r;
  };
  plan.root = sep == 0 ? path.substr(0, 1) : with_drive(path.substr(0, sep));
  if (sep != 0) {
    const size_t before = path.find_last_of("/\\", sep - 1);
    if (before != std::string::npos && before != 0) {
      const std::string parent = path.substr(before + 1, sep - before - 1);
      // Only a folder carrying the file's own number counts as its version folder. For
      // "/show/v003/shot_v003.exr" read as version 3, the root becomes "/show" and other versions
      // are looked for in the folders beside v003.
      if (FolderVersionNumber(parent) == plan.name.number) {
        plan.root = with_drive(path.substr(0, before));
        plan.in_version_folder = true;
      }
    }
  }
  // The version is left out, so all versions of one shot under the same root share a key.
  plan.key = plan.root + "\n" + plan.name.sequence + "\n" + plan.name.shot + "\n" + plan.name.department;
  plan.ok = true;
  return plan;
}

std::vector<FoundVersion> ListVersions(const Plan& plan, const std::function<bool()>& stop) {
  std::map<int32_t, FoundVersion> found;
  try {
    // Compiled inside the try, so a malformed pattern yields an empty list.
    const std::regex re(plan.rule.regex, std::regex::ECMAScript);
    const auto take = [&](const std::string& folder, const fs::directory_entry& e, bool join) {
      const std::string file = e.path().filename().string();
      const ReadName r = ReadFileName(file, re, plan.rule);
      if (!r.ok || r.number == plan.name.number || r.sequence != plan.name.sequence || r.shot != plan.name.shot ||
          r.department != plan.name.department || r.tail != plan.name.tail)
        return;
      // The type test may have to ask the disk, so it runs only for names that already fit.
      if (!EntryIs(e, false)) return;
      const std::string p = join ? JoinPath(folder, file)
                                 : folder + ((folder.back() == '/' || folder.back() == '\\') ? "" : "/") + file;
      auto it = found.find(r.number);
      // Many files can carry one version, such as the frames of a sequence. Keeping the smallest
      // path makes the choice independent of the order in which the folder lists them.
      if (it == found.end()) found.emplace(r.number, FoundVersion{r.version, r.number, p});
      else if (p < it->second.path) it->second.path = p;
    };
    if (!plan.in_version_folder) {
      WalkFolder(plan.root, stop, [&](const fs::directory_entry& e) { take(plan.root, e, true); });
    } else {
      std::vector<std::string> folders;
      WalkFolder(plan.root, stop, [&](const fs::directory_entry& e) {
        const int32_t n = FolderVersionNumber(e.path().filename().string());
        if (n >= 0 && n != plan.name.number && EntryIs(e, true))
          folders.push_back(JoinPath(plan.root, e.path().filename().string()));
      });
      for (const std::string& f : folders) {
        if (stop && stop()) break;
        // The number comes from the file's name, not its folder's, so a v005 file inside a v004
        // folder is listed as 5.
        WalkFolder(f, stop, [&](const fs::directory_entry& e) { take(f, e, false); });
      }
    }
  } catch (...) {
    // What was found so far stands.
  }
  std::vector<FoundVersion> out;
  for (auto& [n, v] : found) out.push_back(std::move(v));
  // The map is ordered by number, so this drops the lowest versions and keeps the highest 256.
  if (out.size() > 256) out.erase(out.begin(), out.end() - 256);
  return out;
}

FolderListing ListFolderNames(const std::string& folder, const std::function<bool()>& stop) {
  FolderListing out;
  out.folder = folder;
  try {
    // Names gathered before a stop or an error stay in the result, with `complete` false.
    out.complete = WalkFolder(folder, stop, [&](const fs::directory_entry& e) {
      out.names.push_back(e.path().filename().string());
    });
  } catch (...) {
    out.complete = false;
  }
  return out;
}

void Scanner::Start(double now) {
  auto j = std::make_shared<Job>();
  j->plan = std::move(pending);
  // A moved-from plan has unspecified contents, so it is replaced with a fresh one.
  pending = Plan();
  job = j;
  ++starts;
  started_at = now;
  // Counted before the thread exists, so its own decrement cannot come first; the catch below
  // undoes this if the thread fails to start.
  running->fetch_add(1);
  try {
    std::thread t(
        [](std::shared_ptr<Job> j, std::shared_ptr<std::atomic<int32_t>> running, decltype(list) list,
           decltype(list_folder) list_folder, std::function<void()> on_done, double budget) {
          // The thread works on copies and shared pointers and touches no member of the scanner,
          // so it can outlive it.
          ThreadNames::SetCurrentThreadName("vp-version-scan");
          // One deadline covers both listings: time spent on versions is taken from the folder
          // listing. It is only checked when asked, so a blocked disk call is not cut short.
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(budget);
          const std::function<bool()> stop = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
          try {
            j->found = list(j->plan, stop);
          } catch (...) {
            j->found.clear();
          }
          const size_t sep = j->plan.path.find_last_of("/\\");
          if (list_folder && sep != std::string::npos) {
            try {
              j->listing = list_folder(sep == 0 ? j->plan.path.substr(0, 1) : j->plan.path.substr(0, sep), stop);
            } catch (...) {
              j->listing = FolderListing();
            }
          }
          // Stored after the results are written: a reader that sees `done` with an acquire load
          // also sees `found` and `listing`, and must not read them earlier.
          j->done.store(true, std::memory_order_release);
          running->fetch_sub(1);
          if (on_done) on_done();
        },
        j, running, list, list_folder, on_done, budget_seconds);
    t.detach();
  } catch (...) {
    running->fetch_sub(1);
    // No thread could be started, so the key is recorded as done until Forget clears it.
    done_keys.insert(j->plan.key);
    job.reset();
  }
}

void Scanner::Forget() {
  done_keys.clear();
  pending = Plan();
  // Letting go of the job does not stop its thread, which holds its own reference and stays in the
  // running count until it finishes.
  job.reset();
  ++forgets;
}

}  // namespace VersionDiscovery
