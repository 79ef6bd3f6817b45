// "autosave.vpl": a safety copy of the playlist, written by "vp-autosave" once
// changes settle and once more at shutdown.
#include <filesystem>

#include "app/core/app_state.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/thread_names.h"
#include "media/sequence_detect.h"
#include "playlist/playlist_file.h"
#include "playlist/playlist_manager.h"
#include "playlist/vpl_row.h"

namespace {

// Steady rather than wall-clock time, so setting the system clock cannot stretch or cut short a
// retry pause.
double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A folder that refuses the write (full, read-only) is not asked again five
// times a second: 1 s after the first failure, then twice as long each time, up to a minute.
double RetryPauseAfter(int failures) {
  // The doubling stops at the cap: 1 failure gives 1 s, 3 give 4 s, 6 give 32 s, and 7 reach 64 s,
  // which is returned as 60.
  if (failures <= 0) return 0.0;
  double pause = 1.0;
  for (int i = 1; i < failures && pause < 60.0; ++i) pause *= 2.0;
  return pause < 60.0 ? pause : 60.0;
}

}  // namespace

// Resolves the default path on first use and keeps it. A failed lookup gives an empty string and
// is not kept, so the next call tries again.
std::string PlaylistManager::AutoSavePath() const {
  std::lock_guard<std::mutex> lk(autosave_path_mut_);
  if (autosave_path_.empty()) {
    try {
      const_cast<PlaylistManager*>(this)->autosave_path_ = GetUserDataDir() + "/autosave.vpl";
    } catch (const std::exception&) {
      return std::string();
    }
  }
  return autosave_path_;
}

void PlaylistManager::SetAutoSavePath(const std::string& path) {
  std::lock_guard<std::mutex> lk(autosave_path_mut_);
  autosave_path_ = path;
}

// Shared by the immediate and the deferred save. An empty path counts as a failed write, and
// autosave_writer, when set, takes the place of the disk write.
bool PlaylistManager::WriteAutoSaveText(const std::string& text) {
  const std::string path = AutoSavePath();
  if (path.empty()) return false;
  SimulateSlowShareProbe();
  return autosave_writer ? autosave_writer(path, text) : WriteFileWhole(path, text);
}

std::string PlaylistManager::AutoSaveTextWhole() const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  return VplText(VplJson(), false);
}

// Saves at once on the calling thread, unless saving is deferred: then it only raises
// change_generation_, and FlushPendingAutoSave does the writing. While suppressed, the call leaves
// no trace, so nothing is written later on its account.
void PlaylistManager::AutoSave() {
  if (autosave_suppressed_ > 0) return;
  if (autosave_deferred_.load()) {
    change_generation_.fetch_add(1);
    return;
  }
  const std::string path = AutoSavePath();
  try {
    std::lock_guard<std::recursive_mutex> lk(lock);
    const std::string text = AutoSaveTextWhole();
    std::lock_guard<std::mutex> fl(autosave_file_lock_);
    if (!WriteAutoSaveText(text)) LogMsg("[AutoSave] Could not write " + path);
  } catch (const std::exception& e) {
    LogMsg("[AutoSave] Failed to write " + path + ": " + e.what());
  } catch (...) {
    LogMsg("[AutoSave] Failed to write " + path + " (unknown error)");
  }
}

// Takes the lock afresh for each row, so other threads can get at a long playlist between rows.
// The text is only whole if rows_revision stays the same throughout; otherwise it gives up with
// *interrupted set and an empty string.
std::string PlaylistManager::AutoSaveTextByRows(bool* interrupted) {
  *interrupted = false;
  uint64_t revision = 0;
  size_t count = 0;
  int32_t current = -1;
  {
    std::lock_guard<std::recursive_mutex> lk(lock);
    revision = rows_revision.load();
    count = rows_.size();
    current = g_current_playlist_idx.load();
  }
  nlohmann::json rows = nlohmann::json::array();
  for (size_t j = 0; j < count; ++j) {
    std::lock_guard<std::recursive_mutex> lk(lock);
    if (rows_revision.load() != revision || j >= rows_.size()) {
      *interrupted = true;
      return std::string();
    }
    rows.push_back(PlaylistItemToVplJson(rows_[j]));
  }
  nlohmann::json kept;
  uint32_t guides = 0;
  {
    // Checked once more because the rows may have changed after the last one was copied.
    std::lock_guard<std::recursive_mutex> lk(lock);
    if (rows_revision.load() != revision) {
      *interrupted = true;
      return std::string();
    }
    kept = ClipAnnotationsJson();
    guides = framing_guides;
  }
  return VplText(VplDocument(current, std::move(rows), std::move(kept), UnpackGuides(guides)), false);
}

int PlaylistManager::AutoSaveFailuresInARow() const { return failures_in_a_row_.load(); }

double PlaylistManager::AutoSaveRetryPauseSeconds() const { return RetryPauseAfter(failures_in_a_row_.load()); }

void PlaylistManager::FlushPendingAutoSave(bool force) {
  const std::string path = AutoSavePath();
  std::lock_guard<std::mutex> fl(autosave_file_lock_);
  // Read before the text is built: a change made during the build gets a higher generation and so
  // is still pending after this write.
  const uint64_t g = change_generation_.load();
  if (g == last_written_generation_) return;
  const double clock_now = autosave_clock ? autosave_clock() : NowSeconds();
  if (!force && clock_now < next_attempt_at_) return;
  if (!force) {
    // Nothing was pending at the last look, so the 2 s limit below starts here.
    if (last_seen_generation_ == last_written_generation_) first_pending_at_ = clock_now;
    const uint64_t old_seen = last_seen_generation_;
    last_seen_generation_ = g;
    // Waits while changes keep coming, but no longer than 2 s. A single edit is written at the
    // next call that finds the generation unchanged; edits before every call are written once 2 s
    // have passed since the first.
    if (g != old_seen && clock_now - first_pending_at_ < 2.0) return;
  }
  std::string text;
  try {
    bool interrupted = false;
    text = AutoSaveTextByRows(&interrupted);
    if (interrupted) {
      // The generation stays unsaved, so a later call tries again. A forced call cannot count on
      // one and builds the text under a single lock instead.
      if (!force) return;
      text = AutoSaveTextWhole();
    }
  } catch (const std::exception&) {
    LogMsg("[AutoSave] Failed to build the autosave of " + path);
    return;
  }
  bool written = false;
  try {
    written = WriteAutoSaveText(text);
    if (!written) {
      // Retried after a pause that grows; the line is logged at most once a minute.
      const double pause = RetryPauseAfter(failures_in_a_row_.fetch_add(1) + 1);
      next_attempt_at_ = clock_now + pause;
      const double now = NowSeconds();
      if (now - last_failure_log_ >= 60.0) {
        last_failure_log_ = now;
        LogMsg("[AutoSave] Could not write " + path + "; trying again in " + std::to_string(static_cast<int>(pause)) +
               " s");
      }
    }
  } catch (const std::exception&) {
    LogMsg("[AutoSave] Failed to write " + path + " (deferred write)");
  }
  if (written) {
    // Only a write that reached the disk marks the generation as saved.
    last_written_generation_ = g;
    last_seen_generation_ = g;
    // Far in the past, so the next failure is logged at once.
    last_failure_log_ = -1.0e9;
    failures_in_a_row_ = 0;
    next_attempt_at_ = -1.0e9;
  }
}

bool PlaylistManager::HasAutoSave() const {
  const std::string path = AutoSavePath();
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return false;
  const auto size = std::filesystem::file_size(path, ec);
  // A file whose size cannot be read still counts as an autosave; one of 10 bytes or fewer does
  // not.
  if (ec) return true;
  return size > 10;
}

void PlaylistManager::DiscardAutoSave() {
  std::lock_guard<std::mutex> fl(autosave_file_lock_);
  // Marks every change so far as saved; otherwise the next flush would write the discarded file
  // again.
  last_written_generation_ = last_seen_generation_ = change_generation_.load();
  std::error_code ec;
  std::filesystem::remove(AutoSavePath(), ec);
}

bool PlaylistManager::RestoreAutoSave() {
  std::lock_guard<std::recursive_mutex> lk(lock);
  const std::string path = AutoSavePath();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  if (!LoadFromJson(path, false)) return false;
  LogMsg("[RestoreAutoSave] Successfully restored playlist from auto-save!");
  return true;
}

void PlaylistAutoSaveWriterThread() {
  if (!g_application_running.load()) return;
  for (;;) {
    // Two waits of 100 ms put about 200 ms between looks, the time a change must rest to count as
    // settled.
    if (g_application_running.load()) SleepUnlessStopping(100);
    if (g_application_running.load()) SleepUnlessStopping(100);
    g_playlist.FlushPendingAutoSave(false);
    if (!g_application_running.load()) break;
  }
}
