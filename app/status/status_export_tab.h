// The "export_tab" block of the "status" reply: the recipe the Export tab
// edits (always), and where the tab drew its parts while it is shown.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/export_tab_view.h"

// The records the block reads, so tables can fill them without globals.
struct ExportTabRecords {
  const ExportUiRect* tab_item = nullptr;
  int tab_item_frame = kExportUiNeverDrawn;
  const ExportTabForm* form = nullptr;
  std::vector<std::string> saved;
  const ExportTabOutput* last = nullptr;
  int last_frame = kExportUiNeverDrawn;
  // The two windows the tab opens, as their own blocks report them.
  nlohmann::json watermark_window = {{"open", false}};
  nlohmann::json output_settings = {{"open", false}};
};
nlohmann::json ExportTabStatusJson(const ExportTabRecords& records, int now_frame);
// The same over the player's own records.
nlohmann::json ExportTabStatusJson();
