// The "Exports" window: one card per queued, running or finished export
// with its state, progress, a status line and one action (Remove, Cancel,
// Show in Folder or Retry), under a header with the queue's summary and
// "Clear Finished". The controller copies the queue under its lock, the
// view draws that copy and calls a hook per pressed button.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "export/export_queue.h"

struct ExportQueueModel {
  float scale = 1.0f;  // <= 0 counts as 1
  ImFont* title_font = nullptr;
  ImFont* label_font = nullptr;
  std::vector<ExportTask> tasks;  // a copy, in queue order
  ImVec2 work_pos;
  ImVec2 work_size;
  bool bring_to_front = false;
};

// Called at once when a button is pressed; an empty one is skipped.
struct ExportQueueHooks {
  std::function<void(std::int32_t id)> cancel;
  std::function<void(std::int32_t id)> remove;
  std::function<void(std::int32_t id)> retry;
  std::function<void(std::int32_t id)> show_in_folder;
  std::function<void()> clear_finished;
};

// Draws while `open` points at true; may clear it (close cross, Escape).
ExportQueueOutput DrawExportQueueWindow(bool* open, const ExportQueueModel& model, const ExportQueueHooks& hooks);

// "Exports", then " · " and the running and queued counts, or, when none
// waits, the done, failed and canceled counts.
std::string ExportQueueHeader(const std::vector<ExportTask>& tasks);

// Once a frame after the queue pump: draws the window while
// g_show_export_queue is set and keeps what it drew for the status reply.
void DrawExportQueue();

namespace export_queue_detail {

// A card's texts (name, meta, action, note, action_enabled) and its id and
// state; `first_queued` tells a queued task it is the next to run.
ExportQueueRow RowTexts(const ExportTask& task, bool first_queued);
// The part of the bar filled, 0 to 1 (0 draws nothing).
float BarFill(const ExportTask& task);
// The theme role of the dot and the fill.
int StateRole(std::int32_t state);

// The window's size and its cards' height for a work area, scaled; the line
// heights are those of the title and note fonts.
struct QueuePlan {
  float width = 0;
  float height = 0;
  float card = 0;
  float list = 0;
};
QueuePlan PlanQueueWindow(ImVec2 work_size, std::size_t tasks, float scale, float line85, float line78);

// The hooks' changes, on a queue the caller has locked.
void RemoveQueuedTask(std::vector<ExportTask>& queue, std::int32_t id);
void ClearFinishedTasks(std::vector<ExportTask>& queue);
// The folder of the last done task with the id; empty when none.
std::string DoneTaskFolder(const std::vector<ExportTask>& queue, std::int32_t id);
// What "Show in Folder" opens for a kept folder: the text when it is a
// folder, else the part before its last slash when that is one, else
// nothing.
std::string FolderToOpen(const std::string& kept);

}  // namespace export_queue_detail
