#include "export/export_window_records.h"

bool g_show_export_dialog = false;
ExportOutput g_export_ui_last;
int g_export_ui_last_frame = kExportUiNeverDrawn;
ExportUiRect g_export_menu_item_rect;
int g_export_menu_item_frame = kExportUiNeverDrawn;
