// The controller of the timeline panel's "Export" tab: it owns the tab's
// form, loads the saved recipes and user presets once, builds the view's
// model from the playlist and gives the view its hooks. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "export/export_presets.h"
#include "export/export_recipe.h"
#include "export/export_tab_view.h"

// The recipe being edited, for the whole run (never saved as it is).
extern ExportTabForm g_export_tab_form;
// The recipes were loaded once.
extern bool g_export_tab_loaded;
// The saved recipes as LoadExportRecipes returned them, sorted by name.
extern std::vector<SavedExportRecipe> g_export_tab_recipes;
extern std::vector<NamedExportJob> g_export_tab_user_presets;
// The view's output of the last frame the tab was drawn, and that frame.
extern ExportTabOutput g_export_tab_last;
extern int g_export_tab_last_frame;

// One frame of the tab; the timeline panel calls it while the tab is shown.
void DrawExportTabPanel();
// What one frame gives the view: the model from the playlist and the preset
// lists, and the seven hooks over the recipe store, the queue and the
// output and watermark windows.
ExportTabModel BuildExportTabModel();
ExportTabHooks BuildExportTabHooks();
// Reloads the user presets and the saved recipes; selects the last saved
// recipe whose list name is `name` (none when it is empty).
void ReloadExportTabRecipes(const std::string& name);
