// The "export_ui" block of the "status" reply: the export menu item, the
// export window and the queue window as last drawn.
#pragma once

#include <nlohmann/json.hpp>

#include "export/export_queue.h"
#include "export/export_watermark_window.h"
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

// The "watermark_window" object of the "export_tab" block: the export
// watermark window while it is open and drawn within the last two frames,
// else {"open": false}.
nlohmann::json WatermarkWindowStatusJson(const WatermarkWindowForm& form, const WatermarkWindowOutput& last,
                                         int last_frame, int card, int now_frame);
nlohmann::json WatermarkWindowStatusJson();
// The "output_settings" object of the "export_tab" block: the export window
// block of the output-settings window with "open" and "index", else
// {"open": false}.
nlohmann::json ExportOutputSettingsStatusJson(bool wanted, const ExportOutput& last, int last_frame, int index,
                                              const ExportUiNow& now);
nlohmann::json ExportOutputSettingsStatusJson();
