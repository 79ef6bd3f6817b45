// The export run of the player: one run at a time on the thread
// "vp-export", its progress and its last result, read by the queue, the
// automation commands and the "status" reply.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/export_job.h"
#include "export/export_progress.h"

extern ExportProgress g_export_progress;
// Guards the result records below and the thread handle.
extern std::mutex g_export_mut;
// Set when a run starts; cleared by the worker once it stored the result.
extern std::atomic<bool> g_export_thread_busy;
extern bool g_export_has_result;
extern ExportResult g_export_last;
// The first job of the last started run.
extern ExportJob g_export_current;
// The sources of the last run when it had two jobs or more.
extern std::vector<std::string> g_export_batch_sources;
// One result per job of the last multi-job run, once it ended.
extern std::vector<ExportResult> g_export_batch;
extern std::thread g_export_thread;

using ExportDoneCallback = std::function<void(const ExportResult& result)>;

// Checks the jobs and starts them on "vp-export"; false with `error` when
// there is nothing to export, a job is unsound or an export already runs.
// `on_done` (may be empty) is called on the worker with the run's result.
bool StartExportJobs(const std::vector<ExportJob>& jobs, std::string& error, ExportDoneCallback on_done = {});
bool StartExportJob(const ExportJob& job, std::string& error, ExportDoneCallback on_done = {});

// The queue's name of a job: the last part of its output with the clip's
// tokens filled in.
std::string ExportTaskNameFor(const ExportJob& job);
// Starts the jobs as one run and shows it in the queue as a running task
// that takes the run's end; false with `error` as StartExportJobs.
bool StartExportJobsAsTask(const std::vector<ExportJob>& jobs, std::string& error, std::int32_t* task_id = nullptr);

// True while a run holds the worker.
bool ExportRunning();

// Asks the running export to stop and joins its thread (the close step).
void StopExport();

// Told of every finished run with its "export-done" event (called on the
// worker); the player installs the automation server's broadcast.
void SetExportDoneNotifier(std::function<void(const nlohmann::json& event)> notifier);

// The "export-done" event of a run's result.
nlohmann::json ExportDoneEvent(const ExportResult& result, const ExportJob& first_job, int jobs);

// The body of the "export-status" reply.
nlohmann::json ExportStatusJson();

namespace exportdetail {
// The combined result of a run of several jobs.
ExportResult CombineExportResults(const std::vector<ExportResult>& results, bool cancelled, double seconds);
}  // namespace exportdetail
