/*
 * Finds the folder for the user's settings, fills it once from an older folder, and locates the
 * resources installed with the program. GetUserDataDir goes through ProfileMigrationResult before
 * it creates anything, because the migration copies only into a folder that is missing or empty.
 * The copy grows in a staging folder beside the target and a rename puts it in place, so an
 * interrupted run leaves only staging behind, which the next run clears. A record under a mutex
 * limits the migration to one run per process. The resource search shares none of this and depends
 * only on where the program lies.
 */
#include "app/core/profile.h"

#include "app/core/atomic_file.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ProfileMigration {

const char* LookupEnv(const EnvLookup& env, const char* name) {
  if (env) return env(name);
  return std::getenv(name);
}

Dirs UserDataDirs(const EnvLookup& env) {
  const char* xdg = LookupEnv(env, "XDG_CONFIG_HOME");
  // A variable that is set but empty counts as unset. With XDG_CONFIG_HOME=/cfg the pair is
  // /cfg/vestrelplayer and /cfg/vestrel-review.
  if (xdg && *xdg) return {std::string(xdg) + "/vestrelplayer", std::string(xdg) + "/vestrel-review"};
  const char* home = LookupEnv(env, "HOME");
  if (home && *home)
    return {std::string(home) + "/.config/vestrelplayer", std::string(home) + "/.config/vestrel-review"};
  // Two empty names make MigrateDir return at once and GetUserDataDir fall back to the folder
  // beside the program.
  return {};
}

Options ProfileOptions() {
  Options o;
  // Whole names, compared exactly: "player_debug.log.2" would be copied.
  o.skip = {"proxies", "swf_cache", "crashes", "player_debug.log", "player_debug.log.1"};
  o.tag = "[Profile]";
  return o;
}

namespace detail {

bool IsSymlinkNoFollow(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  return !ec && fs::is_symlink(st);
}

// The plain copy: refuses an existing target, and the copy is synced to disk
// before it counts (the staging folder is renamed into place only after).
bool DurableCopy(const fs::path& from, const fs::path& to, std::error_code& ec, std::string& error) {
  std::error_code st_ec;
  // symlink_status does not follow the target, so even a dangling link there counts as existing
  // and is not written through.
  if (fs::exists(fs::symlink_status(to, st_ec))) {
    ec = std::make_error_code(std::errc::file_exists);
    return false;
  }
  // A failure here shows in the return value and in `error`, while `ec` stays as it was; CopyTree
  // therefore looks at all three.
  return CopyFileAtomic(from.string(), to.string(), &error, 0600);
}

// Works depth first and stops at the first failure, leaving the partial target for the caller to
// remove. The counts in `result` run on through all levels, so after a failure they describe a
// partial copy.
bool CopyTree(const fs::path& from, const fs::path& to, bool top_level, const Options& options,
              Result& result, std::string& error_text) {
  std::error_code ec;
  // A folder that already exists is no error here: the call returns false but leaves `ec` clear,
  // which is why only `ec` is tested.
  fs::create_directory(to, ec);
  if (ec) {
    error_text = "cannot create " + to.string() + ": " + ec.message();
    return false;
  }
  fs::directory_iterator it(from, ec);
  if (ec) {
    error_text = "cannot list " + from.string() + ": " + ec.message();
    return false;
  }
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path entry = it->path();
    const std::string name = entry.filename().string();
    if (top_level) {
      bool skipped = false;
      for (const std::string& s : options.skip) skipped = skipped || s == name;
      if (skipped) continue;
    }
    if (IsSymlinkNoFollow(entry)) continue;  // links are never copied or followed
    std::error_code st_ec;
    const fs::file_status st = fs::symlink_status(entry, st_ec);
    if (st_ec) {
      error_text = "cannot read " + entry.string() + ": " + st_ec.message();
      return false;
    }
    const fs::path target = to / entry.filename();
    if (fs::is_directory(st)) {
      if (!CopyTree(entry, target, false, options, result, error_text)) return false;
    } else if (fs::is_regular_file(st)) {
      std::error_code copy_ec;
      std::string copy_error;
      const bool copied = options.copy_file ? options.copy_file(entry, target, copy_ec)
                                            : DurableCopy(entry, target, copy_ec, copy_error);
      // A replacement copier never fills copy_error, so its failure is told by copy_ec, or by
      // "copy refused" when it only returned false.
      if (!copied || copy_ec || !copy_error.empty()) {
        error_text = "cannot copy " + entry.string() + ": " +
                     (!copy_error.empty() ? copy_error : copy_ec ? copy_ec.message() : "copy refused");
        return false;
      }
      std::error_code ignored;
      // Failing to set the rights does not fail the copy, since the content is already there. A
      // file whose size cannot be read afterwards still counts as a file but adds no bytes.
      fs::permissions(target, st.permissions(), fs::perm_options::replace, ignored);
      result.files += 1;
      const std::uintmax_t size = fs::file_size(target, ignored);
      if (!ignored) result.bytes += size;
    }
    // Sockets, devices and pipes are passed over.
  }
  // A failed increment ends the loop with `ec` set. Without this test a folder listed only in part
  // would pass as complete.
  if (ec) {
    error_text = "cannot list " + from.string() + ": " + ec.message();
    return false;
  }
  // The folder's own permissions go on last: a read-only old folder must not
  // stop its own contents from being copied in.
  std::error_code perm_ec;
  // Follows links on purpose: the top folder may itself be a link, as MigrateDir accepts one, and
  // the rights wanted are those of the folder behind it.
  const fs::file_status from_st = fs::status(from, perm_ec);
  if (!perm_ec) fs::permissions(to, from_st.permissions(), fs::perm_options::replace, perm_ec);
  // The names in this folder must be on disk before the staging folder is
  // renamed into place, or a power cut could leave a complete-looking profile
  // with files missing.
  std::string sync_error;
  if (!SyncFolder(to.string(), &sync_error)) {
    error_text = sync_error;
    return false;
  }
  return true;
}

void RemoveStagingTree(const fs::path& p) {
  std::error_code ec;
  // A link under the staging name is left in place, so neither the permission changes nor the
  // removal touch what it points to.
  if (IsSymlinkNoFollow(p)) return;
  if (!fs::exists(fs::symlink_status(p, ec))) return;
  // Folders copied read-only would refuse to give up their entries.
  if (fs::is_directory(fs::symlink_status(p, ec))) {
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
    // The iterator opens a folder only when it moves on from it, so adding the owner's rights at
    // the visit comes in time for the descent.
    for (fs::recursive_directory_iterator it(p, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
      std::error_code e2;
      // is_directory follows links; the second test keeps the permission change off folders
      // outside the tree.
      if (it->is_directory(e2) && !it->is_symlink(e2))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, e2);
    }
  }
  fs::remove_all(p, ec);
}

}  // namespace detail

namespace {

// Closing slashes go first: "/cfg/new/" must give "/cfg/new.migrating", a sibling, and not
// "/cfg/new/.migrating" inside the target.
std::string StagingFor(const std::string& to) {
  std::string base = to;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + ".migrating";
}

std::string SkippedPart(const Options& options) {
  if (options.skip.empty()) return "";
  std::string s = "; not copied: ";
  for (size_t i = 0; i < options.skip.size(); ++i) {
    if (i) s += ", ";
    s += options.skip[i];
  }
  return s;
}

bool IsDirFollow(const std::string& p) {
  std::error_code ec;
  return fs::is_directory(fs::status(p, ec)) && !ec;
}

// Step 3: whether `to` may receive the copy (missing, or an empty real folder).
bool NewFolderIsFree(const std::string& to) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(to, ec);
  if (ec || !fs::exists(st)) return true;  // unreadable state counts as missing
  // A file or a link at `to` counts as in use, even a link to an empty folder.
  if (!fs::is_directory(st)) return false;
  fs::directory_iterator it(to, ec);
  if (ec) return false;
  return it == fs::directory_iterator();
}

}  // namespace

// The order of the tests is the rule: a target in use ends the run before staging is touched, and
// a missing old folder ends it before anything is created. Every failure after that clears the
// staging tree, except where the staging name is a link.
Result MigrateDir(const std::string& from, const std::string& to, const Options& options) {
  Result r;
  if (from.empty() || to.empty()) return r;
  const std::string staging = StagingFor(to);
  const std::string& tag = options.tag;
  try {
    if (!NewFolderIsFree(to)) {
      if (!IsDirFollow(from)) {
        r.outcome = Outcome::NewFolderInUse;
        return r;
      }
      r.outcome = Outcome::BothExist;
      r.message = tag + " " + to + " and the VestrelPlayer folder " + from + " both exist: using " + to +
                  ", the old folder is left as it was";
      return r;
    }
    if (!IsDirFollow(from)) return r;  // NoOldFolder

    std::error_code ec;
    const fs::file_status staging_st = fs::symlink_status(staging, ec);
    if (!ec && fs::exists(staging_st)) {
      // Copying through a link would fill whatever folder it points to, so the run stops here.
      if (fs::is_symlink(staging_st)) {
        r.outcome = Outcome::Failed;
        r.message = tag + " " + staging + " is a link, not a leftover of ours: nothing copied from " + from +
                    ", which is left as it was";
        return r;
      }
      detail::RemoveStagingTree(staging);  // leftover of an interrupted run
    }
    fs::create_directories(fs::path(to).parent_path(), ec);  // a failure shows in the copy

    std::string error_text;
    if (!detail::CopyTree(from, staging, true, options, r, error_text)) {
      detail::RemoveStagingTree(staging);
      r.outcome = Outcome::Failed;
      // CopyTree has already counted the files copied before the failure, and these are deleted
      // again.
      r.files = r.bytes = 0;
      r.message = tag + " could not copy the VestrelPlayer folder " + from + " (" + error_text +
                  "): starting with a new " + to + ", the old folder is left as it was";
      return r;
    }
    // remove takes only an empty folder. If something was put into `to` since the check, both this
    // and the rename fail and that content stays.
    if (fs::is_directory(fs::symlink_status(to, ec))) fs::remove(to, ec);  // empty: checked above
    std::error_code rename_ec;
    fs::rename(staging, to, rename_ec);
    // The result is ignored because the profile is already in place under its final name.
    if (!rename_ec) SyncFolder(fs::path(to).parent_path().string(), nullptr);  // makes the rename durable
    if (rename_ec) {
      detail::RemoveStagingTree(staging);
      r.outcome = Outcome::Failed;
      r.files = r.bytes = 0;
      r.message = tag + " could not rename " + staging + " to " + to + " (" + rename_ec.message() +
                  "): the VestrelPlayer folder " + from + " is left as it was";
      return r;
    }
    r.outcome = Outcome::Copied;
    r.message = tag + " copied the VestrelPlayer folder " + from + " to " + to + " (" + std::to_string(r.files) +
                " files, " + std::to_string(r.bytes) + " bytes" + SkippedPart(options) +
                "); the old folder is left as it was";
    return r;
  } catch (const std::exception& e) {
    detail::RemoveStagingTree(staging);  // leaves a link alone
    // A fresh Result, because `r` may hold counts from the partial copy.
    Result f;
    f.outcome = Outcome::Failed;
    f.message = tag + " could not copy the VestrelPlayer folder (" + e.what() + "); the old folder is left as it was";
    return f;
  } catch (...) {
    detail::RemoveStagingTree(staging);
    Result f;
    f.outcome = Outcome::Failed;
    f.message = tag + " could not copy the VestrelPlayer folder (unknown failure); the old folder is left as it was";
    return f;
  }
}

namespace {

// `mut` guards both other fields. ProfileMigrationResult hands out a reference to `result` that is
// read without the lock, which holds because nothing but the test reset writes it once `done` is
// true.
struct OnceState {
  std::mutex mut;
  bool done = false;
  Result result;
};

OnceState& Once() {
  static OnceState* s = new OnceState;  // never destroyed: read until the process ends
  return *s;
}

}  // namespace

namespace detail {
void ResetOnceForTests() {
  std::lock_guard<std::mutex> lock(Once().mut);
  Once().done = false;
  Once().result = Result{};
}
}  // namespace detail

}  // namespace ProfileMigration

const ProfileMigration::Result& ProfileMigrationResult() {
  using namespace ProfileMigration;
  OnceState& s = Once();
  // Held during the whole copy, so a second thread asking meanwhile waits for the finished result.
  // A failed outcome is kept too: there is no second try in this process.
  std::lock_guard<std::mutex> lock(s.mut);
  if (!s.done) {
    const Dirs dirs = UserDataDirs();
    s.result = MigrateDir(dirs.legacy, dirs.current, ProfileOptions());
    s.done = true;
  }
  return s.result;
}

void KeepProfileFolderPrivate(const std::string& dir) {
  // The profile holds the user's name and mail, the log and the recent lists:
  // no other user reads it. A folder of another owner is left alone.
  struct stat st {};
  // Mode 0755 has 055 in the group and other bits and becomes 0700; 0500 has none and is left
  // alone. The mask only removes rights, so the owner gains none.
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 077) != 0)
    ::chmod(dir.c_str(), st.st_mode & 0700);
  SetPrivateFolder(dir);
}

std::string GetUserDataDir() {
  ProfileMigrationResult();
  // The environment is read again on each call, so the folder can change during a run, while the
  // migration keeps its first answer.
  std::string dir = ProfileMigration::UserDataDirs().current;
  if (dir.empty()) dir = GetExecutableDir() + "/UserData";
  fs::create_directories(dir);  // throws filesystem_error when it cannot
  static std::mutex* mut = new std::mutex;
  static std::string* kept = new std::string;
  std::lock_guard<std::mutex> lock(*mut);
  // Remembers the last folder made private, so repeated calls skip that work until the folder
  // changes. Like the mutex, it is never destroyed and stays usable during exit.
  if (*kept != dir) {
    KeepProfileFolderPrivate(dir);
    *kept = dir;
  }
  return dir;
}

std::string GetExecutableDir() {
  char buf[1024];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  // readlink writes no closing NUL, so the length must come from `n`.
  const std::string exe(buf, static_cast<size_t>(n));
  const auto slash = exe.find_last_of('/');
  if (slash == std::string::npos) return "";
  // A program directly in "/" gives an empty string, like an unknown one; Candidates turns that
  // back into "/".
  return exe.substr(0, slash);
}

namespace ResourceSearch {

std::vector<fs::path> Candidates(const std::string& exe_dir, const std::string& name) {
  const fs::path prog = exe_dir.empty() ? fs::path("/") : fs::path(exe_dir);
  // For "/opt/app/bin" and "icons" the second entry is "/opt/app/bin/../icons". An absolute `name`
  // replaces the folder in every entry, as path's operator/ does.
  return {
      prog / name,
      prog / ".." / name,
      prog / ".." / ".." / name,
      prog / "../share/vestrelplayer" / name,
      fs::path("/usr/share/vestrelplayer") / name,
      fs::path("/usr/local/share/vestrelplayer") / name,
  };
}

std::string FirstExisting(const std::vector<fs::path>& candidates, const std::string& fallback) {
  for (const fs::path& c : candidates) {
    std::error_code ec;
    // An entry whose state cannot be read (a folder without search permission
    // on the way) is not taken: the next candidate may still be usable.
    const fs::file_status st = fs::status(c, ec);
    if (!ec && fs::exists(st)) return c.string();
  }
  return fallback;
}

}  // namespace ResourceSearch

std::string FindResourcePath(const std::string& name) {
  const auto candidates = ResourceSearch::Candidates(GetExecutableDir(), name);
  // Candidates never returns an empty list, so front() is valid.
  return ResourceSearch::FirstExisting(candidates, candidates.front().string());
}
