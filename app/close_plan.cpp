/*
 * Ends the player in a fixed order of steps. ClosePlan turns a few facts into the list,
 * RunClosePlan walks it and logs each step's time, and RunCloseStep hands each step to a helper
 * that works through the callbacks in CloseServices. An empty callback skips its work, except that
 * starting a player and ending the process have built-in defaults. The steps share that one
 * CloseServices object: PublishReviewDir leaves an exit code in it which EndProcess uses at the
 * end. The order matters, because later steps stop things that earlier ones still need, such as
 * the IPC server.
 */
#include "app/close_plan.h"
#include "app/core/loop_turns.h"

#include <unistd.h>

#include <cmath>

#include "app/core/app_state.h"
#include "app/core/atomic_file.h"
#include "app/core/instance_channel.h"
#include "app/core/launch_handoff.h"
#include "app/core/log.h"
#include "app/ipc/ipc_server.h"


namespace CloseFast {

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Makes two independent saves, the session configuration and then the window layout. A failure of
// the first is logged and does not keep the second from being tried.
void SaveProfile(std::int32_t frame, CloseServices& s) {
  const auto t0 = Clock::now();
  // The line says what reached the disk, never more.
  if (s.save_session_config) {
    std::string error;
    if (s.save_session_config(frame, &error)) {
      LogMsg("[Close] profile and session saved in " + std::to_string(MsSince(t0)) + " ms");
    } else {
      LogMsg("[Close] the session configuration was not saved: " + (error.empty() ? "no reason given" : error));
    }
  } else {
    LogMsg("[Close] the session configuration is not saved: nothing is installed to save it");
  }
  std::string path, bytes;
  // False or an empty path means there is no layout to keep, which is not logged as a failure.
  if (!s.layout_to_save || !s.layout_to_save(&path, &bytes) || path.empty()) return;
  // Written beside and renamed over, so a close cut short never leaves half a layout.
  std::string error;
  if (WriteFileAtomic(path, bytes, &error)) {
    LogMsg("[Close] the window layout was saved to " + path);
  } else {
    LogMsg("[Close] the window layout was not saved: " + error);
  }
}

// Runs twice in a plan that also clears the cache, once before ClearDiskCache and again inside
// StopServices, so the callback has to accept a second call. A call that reports 0 written and 0
// dropped logs nothing.
void CloseDiskCache(CloseServices& s) {
  if (!s.close_disk_cache) return;
  const auto t0 = Clock::now();
  std::uint64_t written = 0, dropped = 0;
  s.close_disk_cache(&written, &dropped);
  if (written != 0 || dropped != 0) {
    LogMsg("[DiskCache] close: wrote " + std::to_string(written) + ", dropped " + std::to_string(dropped) +
           " frames in " + std::to_string(MsSince(t0)) + " ms");
  }
}

// Starts at most one new player, either for an update or for files that other launches handed
// over.
void HandOffInstance(CloseServices& s) {
  std::vector<std::vector<std::string>> batches;
  // The batches are taken before the update question is asked, so a restart for an update carries
  // the waiting files along too.
  if (s.take_instance_batches) batches = s.take_instance_batches();
  const std::vector<std::string> files = InstanceHandoff::HandoffFiles(batches);
  const std::vector<std::string> args =
      InstanceHandoff::RelaunchArgs(files, s.automation_port_given, s.automation_port);
  auto start = [&](int* pid, std::string* error) {
    if (s.start_detached_player) return s.start_detached_player(args, pid, error);
    return SingleInstance::StartDetachedPlayer(args, pid, error);
  };
  const bool install = s.update_install_requested && s.update_install_requested();
  const bool ready = s.update_download_ready && s.update_download_ready();
  // A requested install restarts the player even with no files. A download that is merely ready
  // does so only when files wait: ready with 0 files starts nothing, ready with 2 files starts one
  // player with both. The return below keeps the same files from starting a second one.
  if (install || (ready && !files.empty())) {
    int pid = 0;
    std::string error;
    if (start(&pid, &error)) {
      LogMsg("[Update] the player starts again as it is (pid " + std::to_string(pid) + ")");
    } else {
      LogMsg("[Update] the player could not start again (" + error + ")");
    }
    return;
  }
  if (files.empty()) return;
  int pid = 0;
  std::string error;
  const bool started = start(&pid, &error);
  LogMsg(InstanceHandoff::HandoffLogLine(files.size(), started, pid, error));
}

void PublishReviewDir(CloseServices& s) {
  if (!s.publish_review_dir) return;
  // The trailing separators go first so that ".part" lands beside the folder: "/a/b/" gives
  // "/a/b.part", not "/a/b/.part" inside it.
  const std::string folder = ReviewFolderName(s.review_dir);
  const ReviewDirOutcome outcome = s.publish_review_dir(folder, folder + ".part", s.playlist_empty);
  if (!outcome.complete) s.exit_code = kReviewDirIncompleteExitCode;
  // The log speaks up only for an incomplete result with rows in the playlist; a full success or
  // an empty playlist stays quiet.
  if (!s.playlist_empty && !(outcome.complete && outcome.all_published && outcome.missing_pictures == 0)) {
    LogMsg("[ReviewDir] " + folder +
           (outcome.all_published ? ": published" : ": not all published (the rest in its .part)") + ", " +
           std::to_string(outcome.missing_pictures) + " picture(s) missing");
  }
  // The event needs a running server, so this step has to come before StopAutomation in the plan.
  if (s.ipc_server && !outcome.event_line.empty()) s.ipc_server->BroadcastEvent(outcome.event_line);
}

// Can return when end_process is set to something that returns, so callers must not rely on it to
// stop them.
void EndNow(CloseServices& s, int code) {
  if (s.end_process) {
    s.end_process(code);
    return;
  }
  _exit(code);
}

void EndProcess(CloseServices& s) {
  // With the export still running, this path skips the wait for fills and the end of the window
  // system, and it uses the fixed incomplete code instead of s.exit_code.
  if (s.review_export_running && s.review_export_running()) {
    LogMsg("[ReviewDir] its export still runs past the limit: the player ends without its static destructors");
    FlushLogBlocking();
    std::fflush(nullptr);
    EndNow(s, kReviewDirIncompleteExitCode);
    return;
  }
  // The flag falls before the sleepers are woken, so a woken thread that tests it already finds it
  // false.
  g_application_running.store(false);
  WakeSleepersToStop();
  const auto t0 = Clock::now();
  // The count left is only logged; the close goes on even when some fills are still running.
  const std::int32_t left = s.movie_fills ? s.movie_fills->WaitForZero(150) : 0;
  LogMsg("[Close] " + std::to_string(left) + " fills still running after " + std::to_string(MsSince(t0)) + " ms");
  LogMsg("[Close] the process ends");
  FlushLogBlocking();
  // _exit does not flush stdio buffers, so text still held in them would be lost without this.
  std::fflush(nullptr);
  if (s.end_window_system) s.end_window_system();
  EndNow(s, s.exit_code);
}

}  // namespace

const char* CloseStepName(CloseStep step) {
  switch (step) {
    case CloseStep::SaveProfile: return "SaveProfile";
    case CloseStep::CloseDiskCache: return "CloseDiskCache";
    case CloseStep::HandOffInstance: return "HandOffInstance";
    case CloseStep::PublishReviewDir: return "PublishReviewDir";
    case CloseStep::StopAutomation: return "StopAutomation";
    case CloseStep::StopServices: return "StopServices";
    case CloseStep::ClearDiskCache: return "ClearDiskCache";
    case CloseStep::StopExport: return "StopExport";
    case CloseStep::AwaitOnlineReview: return "AwaitOnlineReview";
    case CloseStep::EndProcess: return "EndProcess";
  }
  return "?";
}

// With no fact set the plan is SaveProfile, HandOffInstance, StopAutomation, StopServices,
// StopExport, EndProcess.
std::vector<CloseStep> ClosePlan(const CloseInputs& in) {
  std::vector<CloseStep> plan{CloseStep::SaveProfile};
  if (in.clear_disk_cache) {
    // The cache is closed before it is cleared, so its writer has stopped by the time the files
    // are deleted.
    plan.push_back(CloseStep::CloseDiskCache);
    plan.push_back(CloseStep::ClearDiskCache);
  }
  plan.push_back(CloseStep::HandOffInstance);
  // With an empty playlist the step still tells the client nothing was published.
  if (in.review_dir_set) plan.push_back(CloseStep::PublishReviewDir);
  plan.push_back(CloseStep::StopAutomation);
  plan.push_back(CloseStep::StopServices);
  plan.push_back(CloseStep::StopExport);
  if (in.online_review_open) plan.push_back(CloseStep::AwaitOnlineReview);
  plan.push_back(CloseStep::EndProcess);
  return plan;
}

void RunCloseStep(CloseStep step, std::int32_t current_frame, Clock::time_point close_started, CloseServices& s) {
  switch (step) {
    case CloseStep::SaveProfile:
      SaveProfile(current_frame, s);
      break;
    case CloseStep::CloseDiskCache:
      CloseDiskCache(s);
      break;
    case CloseStep::ClearDiskCache:
      if (s.clear_disk_cache) s.clear_disk_cache();
      break;
    case CloseStep::HandOffInstance:
      HandOffInstance(s);
      break;
    case CloseStep::PublishReviewDir:
      PublishReviewDir(s);
      break;
    case CloseStep::StopAutomation:
      if (s.ipc_server) s.ipc_server->Stop();
      break;
    case CloseStep::StopServices:
      // The stops run in the order of the vector, and an empty one is passed over.
      for (auto& [name, stop] : s.service_stops) {
        if (stop) stop();
      }
      CloseDiskCache(s);
      break;
    case CloseStep::StopExport:
      if (s.stop_export) s.stop_export();
      break;
    case CloseStep::AwaitOnlineReview:
      // The deadline counts from the start of the close, not of this step: if the earlier steps
      // took 1500 ms, 500 ms remain here.
      if (s.await_online_review) s.await_online_review(close_started + std::chrono::milliseconds(2000));
      break;
    case CloseStep::EndProcess:
      EndProcess(s);
      break;
  }
}

void RunClosePlan(const std::vector<CloseStep>& plan, std::int32_t current_frame, Clock::time_point close_started,
                  CloseServices& services) {
  for (CloseStep step : plan) {
    // Handled apart from the timed steps, because a time logged after it would normally never be
    // reached.
    if (step == CloseStep::EndProcess) {
      RunCloseStep(step, current_frame, close_started, services);
      continue;
    }
    const auto t0 = Clock::now();
    RunCloseStep(step, current_frame, close_started, services);
    LogMsg(std::string("[Close] ") + CloseStepName(step) + ": " + std::to_string(MsSince(t0)) + " ms");
  }
}

std::vector<std::vector<std::string>> TakeInstanceBatchesForClose(std::vector<std::vector<std::string>>& kept) {
  // The server stops before the rest is taken, so that what TakeRest gives is final. Those batches
  // go behind the ones already kept, which keeps the oldest first.
  g_instance_server.Stop();
  g_instance_claim.Release();
  for (auto& batch : g_instance_server.TakeRest()) kept.push_back(std::move(batch));
  return kept;
}

// At least one character stays: "/" remains "/", and "//" becomes "/".
std::string ReviewFolderName(const std::string& review_dir) {
  std::string folder = review_dir;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

}  // namespace CloseFast

