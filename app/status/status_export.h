// The "export_ui" block of the "status" reply: the export menu item, the
// export window and the queue window as last drawn.
#pragma once

#include <nlohmann/json.hpp>

#include "export/export_queue.h"
#include "export/export_window_records.h"

// The facts read when the block is built; the records describe the frame
// they were drawn in.
struct ExportUiNow {
  int frame = 0;  // the interface's frame counter
  float dpi_scale = 1.0f;
  float work_x = 0, work_y = 0, work_w = 0, work_h = 0;
};
ExportUiNow ExportUiNowFromInterface();

// One drawn frame of the export window (also the output settings of a recipe).
nlohmann::json ExportWindowStatusJson(const ExportOutput& output, int frame, const ExportUiNow& now);
nlohmann::json ExportWindowStatusJson(const ExportOutput& output, int frame);

// The records the block reads, so tables can fill them without globals.
struct ExportUiRecords {
  const ExportUiRect* menu_item = nullptr;
  int menu_item_frame = kExportUiNeverDrawn;
  bool dialog_wanted = false;
  const ExportOutput* dialog = nullptr;
  int dialog_frame = kExportUiNeverDrawn;
  bool queue_wanted = false;
  const ExportQueueOutput* queue = nullptr;
  int queue_frame = kExportUiNeverDrawn;
};
nlohmann::json ExportUiStatusJson(const ExportUiRecords& records, const ExportUiNow& now);
// The same over the player's own records.
nlohmann::json ExportUiStatusJson();
