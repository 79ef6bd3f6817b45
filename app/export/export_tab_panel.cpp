#include "app/export/export_tab_panel.h"

ExportTabForm g_export_tab_form;
bool g_export_tab_loaded = false;
std::vector<SavedExportRecipe> g_export_tab_recipes;
std::vector<NamedExportJob> g_export_tab_user_presets;
ExportTabOutput g_export_tab_last;
int g_export_tab_last_frame = kExportUiNeverDrawn;
