// The per-user profile folder (created on first use, with a one-time copy of
// the older version's folder), the program's own folder and the search for the
// read-only resources installed beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace ProfileMigration {

// From a variable name to its value, or null when unset. An empty lookup reads
// the process environment.
using EnvLookup = std::function<const char*(const char*)>;

// Reads `name` through `env`, or from the process environment when `env` is empty.
const char* LookupEnv(const EnvLookup& env, const char* name);

struct Dirs {
  std::string legacy;   // the older version's folder ("vestrelplayer")
  std::string current;  // this version's folder ("vestrel-review")
};

// XDG_CONFIG_HOME (set, not empty), else HOME + "/.config", else both empty.
// Plain concatenations: no trailing slash is removed.
Dirs UserDataDirs(const EnvLookup& env = {});

struct Options {
  std::vector<std::string> skip;  // top-level entry names that are not copied
  std::string tag;                // "[Profile]", "[CompressionCache]"
  // Replaces the plain file copy when set (source, target, error out).
  std::function<bool(const std::filesystem::path&, const std::filesystem::path&, std::error_code&)>
      copy_file;
};

enum class Outcome { NoOldFolder = 0, NewFolderInUse = 1, BothExist = 2, Copied = 3, Failed = 4 };

struct Result {
  Outcome outcome = Outcome::NoOldFolder;
  std::string message;  // one log line; empty for NoOldFolder and NewFolderInUse
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// The options of the profile migration itself.
Options ProfileOptions();

// Copies `from` into `to` once, through the sibling staging folder
// "<to>.migrating" that is renamed into place only when the whole copy
// succeeded. Never moves or deletes `from`. Never throws, never logs.
Result MigrateDir(const std::string& from, const std::string& to, const Options& options);

namespace detail {

// True when `p` itself (not followed) is a symbolic link; false when it is
// not or cannot be examined.
bool IsSymlinkNoFollow(const std::filesystem::path& p);

// Copies one folder tree: regular files and folders only, links never
// followed or copied, `skip` names honoured at the top level only. Counts
// into `result`; on false `error_text` says why.
bool CopyTree(const std::filesystem::path& from, const std::filesystem::path& to, bool top_level,
              const Options& options, Result& result, std::string& error_text);

// Deletes a staging tree left by a failed or interrupted copy, also when it
// holds read-only folders. Never follows a link; never throws.
void RemoveStagingTree(const std::filesystem::path& p);

// Tests only: forget the one-time profile migration so it can run again.
void ResetOnceForTests();

}  // namespace detail

}  // namespace ProfileMigration

// The profile folder: "vestrel-review" under XDG_CONFIG_HOME, else
// "~/.config/vestrel-review", else "UserData" beside the program. The first
// call in the process runs the one-time migration. Creates the folder and its
// parents; throws std::filesystem::filesystem_error when it cannot. Never logs
// (it runs inside the log's lock).
std::string GetUserDataDir();
// Takes group and other rights off the profile folder (when it is this
// user's) and makes the files written into it owner-only.
void KeepProfileFolderPrivate(const std::string& dir);

// The kept result of the one-time profile migration (running it first when no
// call has yet). main logs a non-empty message.
const ProfileMigration::Result& ProfileMigrationResult();

// The folder of the running program (from /proc/self/exe); empty when unknown.
std::string GetExecutableDir();

// The first existing resource among: beside the program, one and two folders
// up, "../share/vestrelplayer", "/usr/share/vestrelplayer",
// "/usr/local/share/vestrelplayer". The working folder is never searched, so a
// file planted where the player is started cannot shadow an installed one.
// When none exists, the path beside the program is returned.
std::string FindResourcePath(const std::string& name);

namespace ResourceSearch {

// The candidates in search order for a program folder. An unknown (empty)
// program folder stands for "/", never for the working folder.
std::vector<std::filesystem::path> Candidates(const std::string& exe_dir, const std::string& name);

// The first candidate whose entry exists (following links; a folder counts),
// else `fallback`.
std::string FirstExisting(const std::vector<std::filesystem::path>& candidates,
                          const std::string& fallback);

}  // namespace ResourceSearch
