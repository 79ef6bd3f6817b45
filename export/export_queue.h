// The export queue: the exports started from the windows and recipes wait
// here and run one at a time; the queue window shows it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "export/export_job.h"
#include "export/export_ui_rect.h"

enum ExportTaskState : std::int32_t {
  kExportTaskQueued = 0,
  kExportTaskRunning = 1,
  kExportTaskDone = 2,
  kExportTaskFailed = 3,
  kExportTaskCancelled = 4,
};

struct ExportTask {
  std::int32_t id = 0;  // 0 never names a task
  std::string name;
  std::string preset;
  ExportJob job;
  std::int32_t state = kExportTaskQueued;
  std::int32_t frames_done = 0;
  std::int32_t frames_total = 0;
  std::string error;
  // The first file written, the recipient's name removed.
  std::string written;
  // The folder to show for a finished task; empty when none existed.
  std::string folder;
  double seconds = 0.0;
  std::string encoder;
};

// Every reader and writer of the queue and its ids holds the lock.
extern std::mutex g_export_queue_mut;
extern std::vector<ExportTask> g_export_queue;
extern std::int32_t g_export_queue_next_id;     // starts at 1
extern std::int32_t g_export_queue_running_id;  // 0 when none runs

// The queue window is open; raise it once.
extern bool g_show_export_queue;
extern bool g_export_queue_to_front;

// "running", "done", "failed", "cancelled"; "queued" for 0 and any other value.
const char* ExportTaskStateWord(std::int32_t state);

// Appends a queued task with the next id; the caller holds the lock.
std::int32_t AppendExportTaskLocked(std::vector<ExportTask>& queue, ExportTask task);

// Gives the task its end (cancelled, done or failed) from `result`; takes the lock.
void FinishExportTask(std::int32_t id, const ExportResult& result);
// The same on a given queue; the caller holds the lock.
void FinishExportTaskIn(std::vector<ExportTask>& queue, std::int32_t& running_id, std::int32_t id,
                        const ExportResult& result);

// A failed or cancelled task goes back to the end as queued, same id; the
// caller holds the lock. Any other id or state: nothing.
void ExportQueueRetry(std::vector<ExportTask>& queue, std::int32_t id);

// One task card as the queue window drew it.
struct ExportQueueRow {
  std::int32_t id = 0;
  std::int32_t state = 0;
  std::string name;
  std::string meta;
  std::string action;
  std::string note;
  bool action_enabled = false;
  ExportUiRect row;
  ExportUiRect action_rect;
  ExportUiRect bar;
};

struct ExportQueueOutput {
  bool drawn = false;
  std::string header;
  ExportUiRect window;
  ExportUiRect clear;
  ExportUiRect close;
  std::vector<ExportQueueRow> rows;
};

// The queue window's last drawn frame.
extern ExportQueueOutput g_export_queue_ui_last;
extern int g_export_queue_ui_last_frame;
