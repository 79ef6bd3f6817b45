#include "export/export_tab_view.h"

ExportUiRect g_export_tab_item_rect;
int g_export_tab_item_frame = kExportUiNeverDrawn;
