/*
 * Decides whether a restart for an update can bring the session back, prepares that restart, and
 * at the next launch clears what the last one left. BeginUpdateRestartAndInstall gathers facts,
 * turns them into a reason, and with no reason saves the profile and writes a restore marker
 * before closing the window. With a reason, a click leads to saving the review first, while the
 * countdown leaves the install to the close. Disk writes come before the request flags, so a
 * failed write never leaves a restart requested.
 */
#include "app/update/update_install.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "app/core/atomic_file.h"
#include "app/core/instance_channel.h"
#include "app/core/log.h"
#include "app/core/session_config_file.h"
#include "app/core/singleshot.h"
#include "app/core/update_check.h"
#include "app/globals.h"
#include "app/shell/update_restore.h"
#include "app/update/update_download.h"
#include "playlist/playlist_dialogs.h"
#include "playlist/playlist_manager.h"
#include "playlist/previous_session.h"
#include "review/review_notes.h"

namespace fs = std::filesystem;

UpdateInstall::InstallResult g_update_last_install;
std::string g_update_keep_why;
bool g_update_install_requested = false;
bool g_update_close_unattended = false;
bool g_update_review_unsaved_at_close = false;
bool g_update_waits_for_close = false;

namespace {

UpdateRestartServices g_restart_services;

// Reads at most limit bytes and trims the buffer to what arrived; a missing file gives an empty
// string.
std::string ReadHead(const fs::path& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::string text(limit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(limit));
  text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return text;
}

bool KnownResult(const std::string& w) {
  static const char* const kWords[] = {"installed",      "cancelled",         "launch_failed",
                                       "verify_failed",  "bad_arguments",     "installer_failed",
                                       "installer_timeout", "player_still_running"};
  for (const char* k : kWords) {
    if (w == k) return true;
  }
  return false;
}

void CloseMainWindow() {
  if (g_restart_services.close_main_window) g_restart_services.close_main_window();
}

// Records that the install is left to the close; it neither requests the install nor closes the
// window.
void WaitForClose(const std::string& line) {
  g_update_waits_for_close = true;
  LogMsg(line);
}

}  // namespace

namespace UpdateInstall {

// Splits the line at spaces and each token at its first "=", so "result=installer_failed
// exit_code=1603 version=1.0.7" fills three fields. Double spaces give empty tokens, which are
// skipped like any token without "=", and unknown keys are ignored.
InstallResult ParseResultLine(const std::string& text) {
  const std::string line = text.substr(0, text.find_first_of("\r\n"));
  InstallResult r;
  bool valid = false;
  std::size_t pos = 0;
  while (pos <= line.size()) {
    std::size_t sp = line.find(' ', pos);
    if (sp == std::string::npos) sp = line.size();
    const std::string token = line.substr(pos, sp - pos);
    // After the last token this is line.size() + 1, which ends the loop.
    pos = sp + 1;
    const std::size_t eq = token.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = token.substr(0, eq), value = token.substr(eq + 1);
    if (key == "result") {
      if (KnownResult(value)) {
        r.result = value;
        valid = true;
      }
    } else if (key == "exit_code") {
      // Nineteen digits always fit in 64 bits, so n cannot overflow before it is compared with the
      // 32-bit maximum. A value such as "-1" is ignored and leaves the code as it was.
      bool digits = !value.empty() && value.size() <= 19;
      std::uint64_t n = 0;
      for (char c : value) {
        digits = digits && c >= '0' && c <= '9';
        if (digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (digits && n <= 4294967295ull) r.exit_code = n;
    } else if (key == "version") {
      r.version = value;
    } else if (key == "installer") {
      // A value with a path separator or colon is dropped, so the field cannot point outside a
      // folder it is joined to; the rest of the line still counts.
      if (value.find_first_of("\\/:") == std::string::npos && value != "." && value != "..") r.installer = value;
    } else if (key == "reopened") {
      r.reopened = value == "1";
    } else if (key == "review_unsaved") {
      r.review_unsaved = value == "1";
    }
  }
  // Without a known result the other fields are dropped too, so callers never see a half-filled
  // record.
  if (!valid) return InstallResult();
  r.valid = true;
  return r;
}

std::string ResultLogLine(const InstallResult& r) {
  if (r.result == "installed") return "[Update] the update to " + r.version + " was installed";
  std::string line = "[Update] the update to " + r.version + " was NOT installed (" + r.result;
  if (r.result == "installer_failed") line += ", code " + std::to_string(r.exit_code);
  return line + ")";
}

}  // namespace UpdateInstall

void UpdateHousekeepingAtLaunch(const std::string& dir) {
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir, ec)) return;
  const fs::path result = fs::path(dir) / "update_result.txt";
  if (fs::exists(result, ec)) {
    g_update_last_install = UpdateInstall::ParseResultLine(ReadHead(result, 512));
    if (g_update_last_install.valid) LogMsg(UpdateInstall::ResultLogLine(g_update_last_install));
    // Deleted even when the line was not valid, so one result is not read again at each launch.
    fs::remove(result, ec);
    if (ec) LogMsg("[Update] " + result.string() + " could not be deleted: " + ec.message());
  }
  ReadRestoreMarkerAtLaunch(dir);
  // Installers and partial downloads never outlive the run that fetched them.
  std::vector<fs::path> leftovers;
  // Paths are collected first and deleted afterwards, because it is unspecified whether an
  // iterator notices changes made to its directory during the walk.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code st;
    // symlink_status does not follow links, so a link to a file is not a regular file here and
    // stays.
    if (!fs::is_regular_file(it->symlink_status(st))) continue;
    const std::string ext = UpdateInstall::Lower(it->path().extension().string());
    if (ext == ".exe" || ext == ".part") leftovers.push_back(it->path());
  }
  for (const fs::path& p : leftovers) {
    std::error_code rm;
    fs::remove(p, rm);
    if (rm) LogMsg("[Update] " + p.string() + " could not be deleted: " + rm.message());
  }
}

UpdateKeepFacts UpdateSessionKeepFacts() {
  UpdateKeepFacts f;
  f.single_shot = g_singleshot;
  f.review_folder = !g_review_dir.empty();
  {
    // Held over the whole walk, as rows_unlocked takes no lock of its own. One row can count both
    // as lacking media and as having tracker ids.
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    for (const PlaylistItem& row : g_playlist.rows_unlocked()) {
      ++f.rows;
      if (row.path.empty()) ++f.rows_without_media;
      if (row.x_tracking.IsSet() || !row.source_swf.empty()) ++f.rows_with_tracker_ids;
    }
  }
  f.review_unsaved = g_review_dirty.dirty.load() && g_review_dir.empty();
  f.other_player_may_write = !g_instance_claim.Held();
  return f;
}

// The order decides which reason is reported when several apply. An unsaved review blocks the
// restart only with no rows: with three rows and no other obstacle the result is empty.
std::string UpdateKeepReason(const UpdateKeepFacts& f) {
  if (f.single_shot) return "a single shot's session is never restored";
  if (f.review_folder) return "--review-dir: the pipeline's launch";
  if (f.rows_without_media > 0) return "a row without media would be left out";
  if (f.rows_with_tracker_ids > 0) return "a row's tracker ids are kept by the .vpl only";
  if (f.other_player_may_write) return "another player may write the profile before the reopen";
  if (f.rows == 0 && f.review_unsaved) return "no row to restore the unsaved review with";
  return std::string();
}

void SetUpdateRestartServices(UpdateRestartServices services) { g_restart_services = std::move(services); }

void BeginUpdateRestartAndInstall(bool clicked) {
  const UpdateKeepFacts facts = UpdateSessionKeepFacts();
  const std::string reason = UpdateKeepReason(facts);
  if (reason.empty()) {
    g_update_keep_why.clear();
    const std::string config = SessionConfigPath();
    std::error_code before_ec, after_ec;
    // The save reports nothing here, so the file's write time before and after shows whether it
    // happened. If the file did not exist before, it is enough that it exists afterwards.
    const auto before = fs::last_write_time(config, before_ec);
    SaveSessionConfig(SessionPlayheadNow());
    const auto after = fs::last_write_time(config, after_ec);
    if (config.empty() || after_ec || (!before_ec && before == after)) {
      WaitForClose("[Update] the profile could not be written: no restart, the update installs at the close");
      return;
    }
    g_update_review_unsaved_at_close = facts.review_unsaved;
    // A last session still on its card with nothing loaded reopens by itself.
    if (!(g_resume_card_up && facts.rows == 0)) {
      const std::string dir = UpdatesDir();
      std::error_code ec;
      bool written = !dir.empty();
      if (written) {
        fs::create_directories(dir, ec);
        // The marker has two lines: the flags, for example "restore_session=1 review_unsaved=1",
        // then the current playlist path, which may be empty.
        const std::string text = std::string("restore_session=1 review_unsaved=") +
                                 (facts.review_unsaved ? "1" : "0") + "\n" + g_current_playlist_path + "\n";
        std::string error;
        written = WriteFileAtomic((fs::path(dir) / "restore_session.txt").string(), text, &error);
      }
      if (!written) {
        // Undoes the value set above, since the session is not being closed for a restart after
        // all.
        g_update_review_unsaved_at_close = false;
        WaitForClose(
            "[Update] the restore marker could not be written: no restart, the update installs at the close");
        return;
      }
    }
    // The marker holds the unsaved state now.
    g_review_dirty = false;
    // The flags are raised before the window is told to close, so that whatever runs during the
    // close already sees them.
    g_update_close_unattended = true;
    g_update_install_requested = true;
    LogMsg(std::string("[Update] restarting to install: the session is kept for the reopen") +
           (facts.review_unsaved ? " (its review unsaved)" : ""));
    CloseMainWindow();
    return;
  }
  g_update_keep_why = reason;
  // The countdown gets no save dialog and no close, because nobody asked for the restart at that
  // moment.
  if (!clicked) {
    WaitForClose("[Update] no restart (" + reason + "): the update installs at the close");
    return;
  }
  LogMsg("[Update] Restart now (" + reason + "): the review is saved, then the player closes");
  auto install = [] {
    // Checked when the install is about to start, not when the button was pressed, as the phase
    // may have changed while the review was being saved.
    if (g_update_downloader.Get().phase == UpdateInstall::kReady) {
      g_update_install_requested = true;
      CloseMainWindow();
    } else {
      LogMsg("[Update] Restart and install given up: a review session runs, or the installer is not ready");
    }
  };
  if (!facts.review_unsaved) {
    install();
    return;
  }
  // The lambda is captured by value so that the callback can outlive this function. If the save
  // fails or is given up, nothing is requested and the player stays open.
  SavePlaylistNowOrChoose(nullptr, false, [install](bool ok) {
    if (ok) install();
  });
}
