/*
 * Holds the export queue and moves its tasks between states: appended as queued, closed with a
 * result, or sent back to the end for another try. FinishExportTask takes the queue's mutex
 * itself, while the functions that are handed a queue do not lock, so their callers must hold the
 * mutex when they pass the shared one.
 */
#include "export/export_queue.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::mutex g_export_queue_mut;
std::vector<ExportTask> g_export_queue;
// Ids start at 1, which leaves 0 in the running id to mean that no task runs.
std::int32_t g_export_queue_next_id = 1;
std::int32_t g_export_queue_running_id = 0;
bool g_show_export_queue = false;
bool g_export_queue_to_front = false;
ExportQueueOutput g_export_queue_ui_last;
int g_export_queue_ui_last_frame = kExportUiNeverDrawn;

const char* ExportTaskStateWord(std::int32_t state) {
  switch (state) {
    case kExportTaskRunning: return "running";
    case kExportTaskDone: return "done";
    case kExportTaskFailed: return "failed";
    case kExportTaskCancelled: return "cancelled";
    default: return "queued";
  }
}

std::int32_t AppendExportTaskLocked(std::vector<ExportTask>& queue, ExportTask task) {
  // The counter is global even when `queue` is another list, so the mutex has to be held. Any id
  // or state the caller set is replaced.
  task.id = g_export_queue_next_id++;
  task.state = kExportTaskQueued;
  queue.push_back(std::move(task));
  return queue.back().id;
}

namespace {

bool IsFolder(const std::string& path) {
  std::error_code ec;
  // The error code overload does not throw; a path that cannot be read counts as no folder.
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// The output itself when it is a folder, else the folder it sits in.
std::string FolderToShow(const std::string& output) {
  if (IsFolder(output)) return output;
  const size_t cut = output.find_last_of("/\\");
  // A separator at position 0 would leave an empty parent, so a file right under the root gives no
  // folder.
  if (cut != std::string::npos && cut > 0) {
    const std::string parent = output.substr(0, cut);
    if (IsFolder(parent)) return parent;
  }
  return {};
}

}  // namespace

void FinishExportTaskIn(std::vector<ExportTask>& queue, std::int32_t& running_id, std::int32_t id,
                        const ExportResult& result) {
  for (ExportTask& task : queue) {
    if (task.id != id) continue;
    const std::string& recipient = task.job.watermark_facts.recipient;
    // A cancel wins over `ok`, so a stopped export does not show as done.
    task.state = result.cancelled ? kExportTaskCancelled : result.ok ? kExportTaskDone : kExportTaskFailed;
    task.frames_done = result.frames_written;
    task.seconds = result.seconds;
    task.error = recipient.empty() ? result.error : RedactRecipient(result.error, recipient);
    const std::string first = result.outputs.empty() ? std::string() : result.outputs.front();
    task.written = recipient.empty() ? first : RedactRecipient(first, recipient);
    // Looked up from the real path, as a redacted one need not exist on disk.
    task.folder = FolderToShow(first);
    task.encoder = result.encoder;
    break;
  }
  // Stands outside the loop so that the running id is cleared even when the task has left the
  // queue.
  if (id == running_id) running_id = 0;
}

void FinishExportTask(std::int32_t id, const ExportResult& result) {
  // The mutex is not recursive, so this must not be called with it already held.
  std::lock_guard<std::mutex> lock(g_export_queue_mut);
  FinishExportTaskIn(g_export_queue, g_export_queue_running_id, id, result);
}

void ExportQueueRetry(std::vector<ExportTask>& queue, std::int32_t id) {
  auto it = std::find_if(queue.begin(), queue.end(), [id](const ExportTask& t) { return t.id == id; });
  // A queued, running or finished task is left alone, and so is an unknown id.
  if (it == queue.end() || (it->state != kExportTaskFailed && it->state != kExportTaskCancelled)) return;
  // Moved out before the erase, which invalidates the iterator. The task keeps its id but waits
  // behind those already queued.
  ExportTask task = std::move(*it);
  queue.erase(it);
  task.state = kExportTaskQueued;
  task.frames_done = 0;
  task.frames_total = 0;
  task.error.clear();
  task.written.clear();
  task.folder.clear();
  task.seconds = 0.0;
  queue.push_back(std::move(task));
}
