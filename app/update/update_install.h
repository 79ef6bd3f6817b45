// Installing a ready update at a restart or at the close: whether the
// session can be kept and reopened exactly, the restart routine, the result
// file an installer's waiter leaves, and the launch housekeeping of the
// updates folder. This build never runs an installer; it still reads and
// clears what an earlier run left.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace UpdateInstall {

struct InstallResult {
  bool valid = false;
  std::string result;
  std::uint64_t exit_code = 0;
  std::string version;
  std::string installer;  // a bare file name
  bool reopened = false;
  bool review_unsaved = false;
};

// The first line of "update_result.txt": KEY=VALUE tokens; valid once a
// "result" holds a known word (the last one counts).
InstallResult ParseResultLine(const std::string& text);
// "[Update] the update to 1.0.7 was NOT installed (installer_failed, code 1603)".
std::string ResultLogLine(const InstallResult& r);

}  // namespace UpdateInstall

struct UpdateKeepFacts {
  bool single_shot = false;
  bool review_folder = false;
  std::uint64_t rows = 0;
  std::uint64_t rows_without_media = 0;
  std::uint64_t rows_with_tracker_ids = 0;
  bool review_unsaved = false;
  bool other_player_may_write = false;
};

UpdateKeepFacts UpdateSessionKeepFacts();
// The first reason not to keep the session; empty when it can be kept.
std::string UpdateKeepReason(const UpdateKeepFacts& facts);

extern UpdateInstall::InstallResult g_update_last_install;
extern std::string g_update_keep_why;
extern bool g_update_install_requested;
extern bool g_update_close_unattended;
extern bool g_update_review_unsaved_at_close;
// Set when a restart was refused: the update installs when the player closes.
extern bool g_update_waits_for_close;

// At launch, when the updates folder exists: logs and deletes the result of
// the last installation, reads and deletes the restore marker, and deletes
// leftover ".exe" and ".part" files (never folders).
void UpdateHousekeepingAtLaunch(const std::string& updates_dir);

// What the restart needs of the main loop; main installs it.
struct UpdateRestartServices {
  std::function<void()> close_main_window;
};
void SetUpdateRestartServices(UpdateRestartServices services);

// Restarts to install when the session can be kept (profile saved, restore
// marker written); otherwise logs why and leaves the install to the close.
// `clicked`: "Restart Now" rather than the countdown. UI thread.
void BeginUpdateRestartAndInstall(bool clicked);
