/*
 * Defines the state shared by the export windows, which start closed and never drawn, and derives
 * a job's kvfx profile from its compression text.
 */
#include "export/export_window_records.h"

bool g_show_export_dialog = false;
ExportOutput g_export_ui_last;
int g_export_ui_last_frame = kExportUiNeverDrawn;
bool g_show_export_output = false;
int g_export_output_index = -1;
ExportForm g_export_output_form;
std::string g_export_output_preset;
ExportOutput g_export_output_last;
int g_export_output_last_frame = kExportUiNeverDrawn;
ExportUiRect g_export_menu_item_rect;
int g_export_menu_item_frame = kExportUiNeverDrawn;

const char* const kKevoProtectBlacksWarning = "Files made with it need a recent Vestrel Review to open.";

int KevoProfileOf(const ExportJob& job) {
  // Only A to Z are lowered, so "HTJ2K" gives 1, and empty text gives 0.
  std::string c = job.compression;
  for (char& ch : c)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (c == "htj2k") return 1;
  if (c == "lossless") return 2;
  if (c == "raw") return 3;
  return 0;
}
