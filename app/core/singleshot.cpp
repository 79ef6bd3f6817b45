/*
 * Runs this executable a second time with its configuration home pointing into a throwaway folder,
 * then removes that folder. RunSingleShotLauncher picks a run id, PrepareSingleShotCopy locks it,
 * sweeps dead runs and copies selected profile entries, and the launcher then sets the
 * environment, spawns, waits and cleans up. The flock descriptor in SingleShotCopy ties this
 * together: launcher and child both hold it, so a lock that can be taken marks a run that has
 * ended. The child finds the way back to the real profile through VESTREL_SINGLESHOT_HOME_CONFIG.
 */
#include "app/core/singleshot.h"

#include "app/core/atomic_file.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

// Handed to posix_spawn, so the setenv calls made just before it reach the child.
extern char** environ;

bool g_singleshot = false;

namespace fs = std::filesystem;

namespace {

const char* const kCopiedFiles[] = {"session_config.json", "imgui.ini",          "keymap.json",
                                    "naming_rules.json",   "color_presets.json", "default_layout.txt"};
const char* const kCopiedFolders[] = {"layouts", "export_presets", "export_recipes"};

bool IsCopiedFileName(const std::string& name) {
  for (const char* f : kCopiedFiles) {
    if (name == f) return true;
  }
  // A prefix test: rfind limited to position 0 can match only at the start of the name.
  return name.rfind("layout_migrated_", 0) == 0;
}

bool IsCopiedFolderName(const std::string& name) {
  for (const char* f : kCopiedFolders) {
    if (name == f) return true;
  }
  return false;
}

// One attempt at a run's lock. The descriptor is left inheritable so that the
// child keeps the run locked as long as it lives.
int TryRunLock(const std::string& path) {
  // O_NOFOLLOW refuses a link under the lock's name, and O_CREAT makes the file when it is
  // missing, so a run folder without a lock file can be locked too.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat by_fd {};
  struct stat by_path {};
  // Sweeps unlink lock files while holding them. A process that opened the file just before would
  // then lock an inode that no longer has a name, while another locks a fresh file at the same
  // path. Comparing device and inode after flock rejects that stale lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &by_fd) != 0 ||
      ::lstat(path.c_str(), &by_path) != 0 || by_fd.st_dev != by_path.st_dev ||
      by_fd.st_ino != by_path.st_ino) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void RemoveTreeQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

// Follows links, so a linked file yields its target's mode. The mask drops set-id and sticky bits,
// and an unreadable status falls back to owner-only access.
mode_t ModeOf(const fs::path& p) {
  std::error_code ec;
  const fs::perms perms = fs::status(p, ec).permissions();
  return ec ? 0600 : static_cast<mode_t>(perms) & 0777;
}

// Each file goes through the atomic writer, so the private profile never holds
// a half copy and a link planted in it is replaced, not written through. The
// source side follows links (a profile file may well be a link to dotfiles);
// the depth bound stops a folder linked into itself.
void CopyFolderQuietly(const fs::path& from, const fs::path& to, int depth) {
  // The first call passes 0, so levels 0 to 32 are copied and deeper ones are left out without a
  // report.
  if (depth > 32) return;
  std::error_code ec;
  fs::create_directories(to, ec);
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    // Separate from ec, because an error there ends the whole loop. A dangling link is neither
    // folder nor regular file and is simply skipped.
    std::error_code entry_ec;
    const fs::path target = to / it->path().filename();
    if (fs::is_directory(it->path(), entry_ec)) {
      CopyFolderQuietly(it->path(), target, depth + 1);
    } else if (fs::is_regular_file(it->path(), entry_ec)) {
      CopyFileAtomic(it->path().string(), target.string(), nullptr, ModeOf(it->path()));
    }
  }
}

// Only listed names at the top level are taken, and the type must fit too: a folder named
// "keymap.json" is skipped. A failed copy goes unreported and does not stop the run.
void CopyProfileEntries(const fs::path& real, const fs::path& target) {
  std::error_code ec;
  for (fs::directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code entry_ec;
    const bool is_dir = fs::is_directory(it->path(), entry_ec);
    if (!is_dir && IsCopiedFileName(name)) {
      CopyFileAtomic(it->path().string(), (target / name).string(), nullptr, ModeOf(it->path()));
    } else if (is_dir && IsCopiedFolderName(name)) {
      CopyFolderQuietly(it->path(), target / name, 0);
    }
  }
}

long long MillisecondsSinceEpoch() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

SingleShotCopy::~SingleShotCopy() {
  // Drops only this process's hold on the lock; a living child's inherited descriptor keeps it.
  // The run folder and lock file stay on disk for a later sweep unless the launcher has removed
  // them.
  if (fd >= 0) ::close(fd);
}

fs::path SingleShotFolder(const fs::path& temp_folder) {
  return temp_folder / ("VestrelReview-singleshot-" + std::to_string(::geteuid()));
}

// Decides what the sweep may delete, so it accepts digits and a single inner dash only. With
// lock_file set, "4242-1700.lock" gives the id "4242-1700", while "12-3-4" and a bare ".lock"
// fail. run_id is written only on success.
bool SingleShotEntryName(const std::string& name, bool lock_file, std::string* run_id) {
  std::string id = name;
  if (lock_file) {
    if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".lock") != 0) return false;
    id = name.substr(0, name.size() - 5);
  }
  if (id.empty() || id.size() > 41) return false;
  const size_t dash = id.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == id.size() ||
      id.find('-', dash + 1) != std::string::npos) {
    return false;
  }
  for (size_t i = 0; i < id.size(); ++i) {
    if (i != dash && (id[i] < '0' || id[i] > '9')) return false;
  }
  if (run_id) *run_id = id;
  return true;
}

std::string SingleShotNotStartedLine(const std::string& reason) {
  return "Vestrel Review --singleshot could not start: " + reason + ". Exit code " +
         std::to_string(kSingleShotNotStartedExitCode) + ".";
}

std::string ReviewDirRefusalLine(const std::string& review_dir) {
  return "--review-dir " + review_dir +
         " refused: a player is already open and would not write this review. Start this review "
         "in a player of its own (--singleshot, or --ipc-port <port>). Exit code " +
         std::to_string(kReviewDirRefusedExitCode) + ".";
}

// Runs the same folder lookup the child will do, with just XDG_CONFIG_HOME replaced. The launcher
// thereby fills the very folder the child opens, without changing its own environment yet.
fs::path SingleShotChildProfile(const fs::path& config_home) {
  const std::string home = config_home.string();
  return ProfileMigration::UserDataDirs([&home](const char* name) -> const char* {
           if (std::string(name) == "XDG_CONFIG_HOME") return home.c_str();
           return std::getenv(name);
         })
      .current;
}

// The reverse of SingleShotChildProfile: the lookup asks for XDG_CONFIG_HOME but is given the
// value the launcher saved before overwriting it.
fs::path SingleShotRealProfile(const ProfileMigration::EnvLookup& env) {
  return ProfileMigration::UserDataDirs([&env](const char* name) -> const char* {
           const char* asked =
               std::string(name) == "XDG_CONFIG_HOME" ? "VESTREL_SINGLESHOT_HOME_CONFIG" : name;
           return ProfileMigration::LookupEnv(env, asked);
         })
      .current;
}

std::string SingleShotRealConfigPath() {
  // Computed once, on the first call, and kept for the life of the process. g_singleshot must be
  // set before that, or the empty answer sticks.
  static const std::string path = [] {
    if (!g_singleshot) return std::string();
    const std::string real = SingleShotRealProfile().string();
    if (real.empty()) return std::string();
    const std::string candidate = real + "/session_config.json";
    try {
      // When both lookups lead to the same file, there is no separate real profile to point at.
      if (candidate == GetUserDataDir() + "/session_config.json") return std::string();
    } catch (const std::exception&) {
      // No profile folder of our own to compare with: the real one stands.
    }
    return candidate;
  }();
  return path;
}

// Only an unusable base folder or an untaken lock makes this fail. Later trouble with sweeping or
// copying still returns true, leaving a thinner profile. The lock is taken before the run folder
// is touched and stays in copy.fd.
bool PrepareSingleShotCopy(const fs::path& base_folder, const std::string& run_id,
                           const fs::path& real_profile,
                           const std::function<fs::path(const fs::path&)>& private_profile_of,
                           SingleShotCopy& copy, std::string* reason) {
  auto fail = [reason](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  const std::string base = base_folder.string();
  // An existing folder is accepted here only to be examined below, since anyone may have created
  // that name in a shared temp folder.
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot make " + base);

  // The checks and the chmod go through one descriptor, so they concern the same folder even if
  // the name is changed meanwhile.
  const int dir_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  bool private_ok = dir_fd >= 0 && ::fstat(dir_fd, &st) == 0 && S_ISDIR(st.st_mode) &&
                    st.st_uid == ::geteuid();
  // Removes group and other access: mode 0755 has 055 under the mask, so it becomes 0700.
  if (private_ok && (st.st_mode & 077) != 0) private_ok = ::fchmod(dir_fd, 0700) == 0;
  if (dir_fd >= 0) ::close(dir_fd);
  if (!private_ok) return fail(base + " is not this user's private folder");

  const std::string lock_path = (base_folder / (run_id + ".lock")).string();
  int fd = -1;
  // Another launcher's sweep may briefly hold or unlink our new lock file, as it has no run folder
  // yet. Twenty attempts with 19 pauses of 10 ms wait about 190 ms before giving up.
  for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fd = TryRunLock(lock_path);
  }
  if (fd < 0) return fail("cannot take the lock " + lock_path);
  if (copy.fd >= 0) ::close(copy.fd);
  copy.fd = fd;
  copy.lock_path = lock_path;

  // Sweep runs whose launcher and child are both gone (their lock is free).
  std::vector<std::string> other_folders;
  std::vector<std::string> other_locks;
  std::error_code ec;
  // Names are gathered first and deleted afterwards, so the folder does not change under the
  // iterator. symlink_status keeps links out of both lists.
  for (fs::directory_iterator it(base_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    const fs::file_status status = it->symlink_status(type_ec);
    if (type_ec) continue;
    std::string id;
    if (fs::is_regular_file(status) && SingleShotEntryName(name, true, &id) && id != run_id) {
      other_locks.push_back(id);
    } else if (fs::is_directory(status) && SingleShotEntryName(name, false, &id) && id != run_id) {
      other_folders.push_back(id);
    }
  }
  for (const std::string& id : other_folders) {
    const std::string other_lock = (base_folder / (id + ".lock")).string();
    const int other_fd = TryRunLock(other_lock);
    if (other_fd < 0) continue;
    // The order matters: the tree goes while the lock is held, then the lock file, then the
    // descriptor. Closing first would let another process take a lock whose file is about to
    // vanish.
    RemoveTreeQuietly(base_folder / id);
    ::unlink(other_lock.c_str());
    ::close(other_fd);
  }
  // Locks left without a folder, for instance by a launcher that ended between locking and
  // creating it.
  for (const std::string& id : other_locks) {
    std::error_code exists_ec;
    if (fs::exists(fs::symlink_status(base_folder / id, exists_ec))) continue;
    const std::string other_lock = (base_folder / (id + ".lock")).string();
    const int other_fd = TryRunLock(other_lock);
    if (other_fd < 0) continue;
    ::unlink(other_lock.c_str());
    ::close(other_fd);
  }

  copy.run_folder = base_folder / run_id;
  RemoveTreeQuietly(copy.run_folder);
  copy.config_home = copy.run_folder / "config";
  fs::create_directories(copy.config_home, ec);

  // An empty function or an empty result means no profile is copied, and the run still counts as
  // ready.
  const fs::path private_profile = private_profile_of ? private_profile_of(copy.config_home) : fs::path();
  if (!private_profile.empty()) {
    fs::create_directories(private_profile, ec);
    std::error_code dir_ec;
    if (!real_profile.empty() && fs::is_directory(real_profile, dir_ec)) {
      CopyProfileEntries(real_profile, private_profile);
    }
  }
  return true;
}

int RunSingleShotLauncher(int argc, char** argv) {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec || temp.empty()) return 1;

  // Process 4242 at 1700000000000 ms gives "4242-1700000000000", the form SingleShotEntryName
  // recognises. The time keeps a reused process id from repeating an old run id.
  const std::string run_id =
      std::to_string(static_cast<long long>(::getpid())) + "-" + std::to_string(MillisecondsSinceEpoch());
  // Must be looked up before XDG_CONFIG_HOME is changed below, or it would name the private copy.
  const fs::path real_profile = ProfileMigration::UserDataDirs().current;
  const fs::path base = SingleShotFolder(temp);

  SingleShotCopy copy;
  fs::path remembered_home;
  std::string reason;
  const bool ready = PrepareSingleShotCopy(
      base, run_id, real_profile,
      [&remembered_home](const fs::path& home) {
        remembered_home = home;
        return SingleShotChildProfile(home);
      },
      copy, &reason);
  if (!ready) {
    std::fprintf(stderr, "%s\n", SingleShotNotStartedLine(reason).c_str());
    std::fflush(stderr);
    return kSingleShotNotStartedExitCode;
  }

  const char* own_config_home = std::getenv("XDG_CONFIG_HOME");
  ::setenv("VESTREL_SINGLESHOT_HOME_CONFIG", own_config_home ? own_config_home : "", 1);
  ::setenv("XDG_CONFIG_HOME", copy.config_home.c_str(), 1);

  std::vector<std::string> args;
  args.emplace_back(argc > 0 && argv[0] ? argv[0] : "vestrelplayer");
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i] ? argv[i] : "";
    // Without this swap the child would act as a launcher again.
    args.push_back(a == "--singleshot" ? "--singleshot-child" : a);
  }
  std::vector<char*> child_argv;
  // These pointers refer to the strings in args, which must not grow or change from here on.
  for (std::string& a : args) child_argv.push_back(a.data());
  child_argv.push_back(nullptr);

  int result = 1;
  pid_t pid = -1;
  // posix_spawn reports a failed exec to the parent, so "could not start"
  // is never confused with a child that exits with 127.
  if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, child_argv.data(), environ) != 0) {
    std::fprintf(stderr, "%s\n", SingleShotNotStartedLine("the player could not be started").c_str());
    std::fflush(stderr);
    result = kSingleShotNotStartedExitCode;
  } else {
    int status = 0;
    pid_t waited = -1;
    do {
      waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A child ended by a signal has no exit code and is reported as 1.
    result = waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  }

  // Removed while the lock is still held, so no other launcher sweeps the same tree at the same
  // time.
  RemoveTreeQuietly(copy.run_folder);
  ::unlink(copy.lock_path.c_str());
  ::close(copy.fd);
  // Keeps the destructor from closing a number that may by then belong to another file.
  copy.fd = -1;
  return result;
}
