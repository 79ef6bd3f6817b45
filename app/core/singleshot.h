// The single-shot launcher: "--singleshot" runs the player as a child on a
// private, disposable copy of the user's profile, then deletes that copy and
// ends with the child's exit code.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/core/profile.h"

// Set by main from "--singleshot-child": this process is the launcher's child.
extern bool g_singleshot;

inline constexpr int kSingleShotNotStartedExitCode = 71;
inline constexpr int kReviewDirRefusedExitCode = 75;

struct SingleShotCopy {
  int fd = -1;  // the run's locked lock file; inherited by the child
  std::string lock_path;
  std::filesystem::path run_folder;
  std::filesystem::path config_home;

  SingleShotCopy() = default;
  ~SingleShotCopy();
  SingleShotCopy(const SingleShotCopy&) = delete;
  SingleShotCopy& operator=(const SingleShotCopy&) = delete;
};

// Returns the exit code for the process.
int RunSingleShotLauncher(int argc, char** argv);

bool PrepareSingleShotCopy(
    const std::filesystem::path& base_folder, const std::string& run_id,
    const std::filesystem::path& real_profile,
    const std::function<std::filesystem::path(const std::filesystem::path&)>& private_profile_of,
    SingleShotCopy& copy, std::string* reason);

// <temp>/VestrelReview-singleshot-<effective uid>
std::filesystem::path SingleShotFolder(const std::filesystem::path& temp_folder);

// Whether `name` belongs to a run: a run id ("<digits>-<digits>", at most 41
// characters), or with `lock_file` a run id followed by ".lock".
bool SingleShotEntryName(const std::string& name, bool lock_file, std::string* run_id);

std::string SingleShotNotStartedLine(const std::string& reason);
std::string ReviewDirRefusalLine(const std::string& review_dir);

// The private profile a child sees with this configuration home.
std::filesystem::path SingleShotChildProfile(const std::filesystem::path& config_home);

// The user's real profile as seen from a child (XDG_CONFIG_HOME read from
// VESTREL_SINGLESHOT_HOME_CONFIG).
std::filesystem::path SingleShotRealProfile(const ProfileMigration::EnvLookup& env = {});

// The real profile's "session_config.json" in a single-shot child; empty otherwise.
std::string SingleShotRealConfigPath();
