// The ordered close: a pure plan of steps from four facts, and the steps
// themselves, each timed in the log. The steps reach the subsystems through
// CloseServices, so a subsystem that is not there is simply skipped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/core/live_count.h"

class IPCServer;

namespace CloseFast {

struct CloseInputs {
  bool review_dir_set = false;      // "--review-dir" was given and is still set
  bool playlist_empty = false;      // the playlist has no rows
  bool clear_disk_cache = false;    // the setting that clears the spill cache on exit
  bool online_review_open = false;  // an online-review object exists
};

enum class CloseStep : int {
  SaveProfile = 0,
  CloseDiskCache = 1,
  HandOffInstance = 2,
  PublishReviewDir = 3,
  StopAutomation = 4,
  StopServices = 5,
  ClearDiskCache = 6,
  StopExport = 7,
  AwaitOnlineReview = 8,
  EndProcess = 9,
};

// "SaveProfile", "CloseDiskCache", ... as logged.
const char* CloseStepName(CloseStep step);

// Pure: the steps this close needs, in order; EndProcess is always last.
std::vector<CloseStep> ClosePlan(const CloseInputs& inputs);

// What the review-folder publishing reported.
struct ReviewDirOutcome {
  bool all_published = false;
  int missing_pictures = 0;
  std::string event_line;  // the "review-exported" event to send
  bool complete = false;   // every file written and published
};

// The exit status of a close whose review folder was not completely
// published, or whose export still ran at the limit.
inline constexpr int kReviewDirIncompleteExitCode = 1;

// The services the steps use. Every member may be left empty.
struct CloseServices {
  // SaveProfile: the session configuration (with the playhead; false and a
  // reason when it was not written), then the window layout to keep: its file
  // and bytes, written atomically here.
  std::function<bool(std::int32_t frame, std::string* error)> save_session_config;
  std::function<bool(std::string* path, std::string* bytes)> layout_to_save;

  // CloseDiskCache: stops and joins the spill-cache writer and gives the
  // frames written and dropped during the close. ClearDiskCache deletes it.
  std::function<void(std::uint64_t* written, std::uint64_t* dropped)> close_disk_cache;
  std::function<void()> clear_disk_cache;

  // HandOffInstance: stops the single-instance server, releases the claim
  // and returns every batch of files kept for a new player, oldest first.
  std::function<std::vector<std::vector<std::string>>()> take_instance_batches;
  std::function<bool()> update_install_requested;
  std::function<bool()> update_download_ready;
  bool automation_port_given = false;
  int automation_port = 5556;
  // Starts a detached player (default: the program itself, no shell).
  std::function<bool(const std::vector<std::string>& args, int* pid, std::string* error)> start_detached_player;

  // PublishReviewDir: exports the review notes into `part_folder` and
  // publishes it as `folder` (bounded by its own limits); with an empty
  // playlist only the event is built. `review_export_running` tells the end
  // whether that export still runs.
  std::string review_dir;
  bool playlist_empty = false;
  std::function<ReviewDirOutcome(const std::string& folder, const std::string& part_folder, bool playlist_empty)>
      publish_review_dir;
  std::function<bool()> review_export_running;
  // Set by PublishReviewDir for EndProcess.
  int exit_code = 0;

  // StopAutomation.
  IPCServer* ipc_server = nullptr;

  // StopServices: each stop in order (note-image copies, tracker worker, log
  // sender, companion, distribution, dictation, viewport streamer, scope
  // capture, voice chat, audio device), then CloseDiskCache.
  std::vector<std::pair<std::string, std::function<void()>>> service_stops;

  // StopExport: cancels the running export and joins its thread.
  std::function<void()> stop_export;

  // AwaitOnlineReview: waits for its close until the deadline (2 s after the
  // close began), then forgets it.
  std::function<void(std::chrono::steady_clock::time_point deadline)> await_online_review;

  // EndProcess.
  LiveCount* movie_fills = nullptr;
  std::function<void()> end_window_system;
  // Ends the process with the code, without static destructors (default
  // _exit). Tests put something that returns here.
  std::function<void(int code)> end_process;
};

// The hand-off's batches at the close with the process's own channel: stops
// the single-instance server, releases the claim, and appends the batches
// that arrived and were not handled to `kept`; returns them all.
std::vector<std::vector<std::string>> TakeInstanceBatchesForClose(std::vector<std::vector<std::string>>& kept);

// Runs one step. Steps never fail to the caller; they log.
void RunCloseStep(CloseStep step, std::int32_t current_frame, std::chrono::steady_clock::time_point close_started,
                  CloseServices& services);

// Runs the plan's steps in order, logging each step's time
// ("[Close] SaveProfile: 3 ms"). EndProcess does not return.
void RunClosePlan(const std::vector<CloseStep>& plan, std::int32_t current_frame,
                  std::chrono::steady_clock::time_point close_started, CloseServices& services);

// The folder a review is published as (trailing "/" and "\" removed, one
// character kept at least) and the ".part" folder it is exported into.
std::string ReviewFolderName(const std::string& review_dir);

}  // namespace CloseFast

