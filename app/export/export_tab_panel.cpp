/*
 * Draws the export tab one frame at a time from a handful of globals: the form under edit, the
 * saved recipes, the user's presets and the view's last output. The first draw loads the lists and
 * seeds the form; later draws build a fresh model and fresh hooks and hand them to DrawExportTab
 * with the form. The hooks change the form or the store, and a saved recipe passes through
 * WriteRecipe, which reloads the lists. The form's selected index counts into
 * g_export_tab_recipes, so it has to be set again whenever that list is replaced.
 */
#include "app/export/export_tab_panel.h"

#include <mutex>

#include <imgui.h>

#include "app/core/log.h"
#include "app/export/export_output_settings.h"
#include "app/export/export_recipe_jobs.h"
#include "app/export/export_watermark_settings.h"
#include "color/builtin_spaces.h"
#include "export/export_widgets.h"
#include "export/export_window_records.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_fonts.h"

ExportTabForm g_export_tab_form;
bool g_export_tab_loaded = false;
std::vector<SavedExportRecipe> g_export_tab_recipes;
std::vector<NamedExportJob> g_export_tab_user_presets;
ExportTabOutput g_export_tab_last;
int g_export_tab_last_frame = kExportUiNeverDrawn;

namespace {

// The recipe's own fields; the tab's ticks and buffers are not the recipe's.
void TakeRecipe(ExportRecipe& into, const ExportRecipe& from) {
  // Copied field by field, so a field added to ExportRecipe needs a line here too; without it,
  // choosing a recipe would leave the previous recipe's value in the form.
  into.version = from.version;
  into.name = from.name;
  into.source = from.source;
  into.start_from = from.start_from;
  into.studio = from.studio;
  into.outputs = from.outputs;
}

std::vector<std::string> SavedNames() {
  std::vector<std::string> names;
  for (const SavedExportRecipe& r : g_export_tab_recipes) names.push_back(r.name);
  return names;
}

// The store is written first: when that fails, the form keeps its edits and its dirty flag, and
// `error` goes back to the view. The reload comes last because it drops the old selection and
// finds the recipe again by name.
bool WriteRecipe(const ExportRecipe& recipe, std::string& error) {
  std::string path;
  if (!SaveExportRecipe(recipe, path, error)) return false;
  LogMsg("[Export] recipe saved: " + path);
  g_export_tab_form.recipe = recipe;
  g_export_tab_form.dirty = false;
  ReloadExportTabRecipes(recipe.name);
  return true;
}

}  // namespace

ExportTabModel BuildExportTabModel() {
  ExportTabModel m;
  const ExportViewDetail::ExportViewBasics basics = ExportViewDetail::CurrentExportViewBasics();
  m.scale = basics.scale;
  m.title_font = basics.title_font;
  m.label_font = basics.label_font;
  {
    // Names are copied into the model under the lock, so the view can draw without it. One entry
    // goes into both lists per row, which keeps clip i, input space i and playlist row i the same
    // shot.
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    const std::vector<std::string>& spaces = InputSpaceNames();
    const size_t rows = g_playlist.size();
    for (size_t i = 0; i < rows; ++i) {
      const PlaylistItem& row = g_playlist[i];
      m.clips.push_back(!row.display_name.empty() ? row.display_name : exportdetail::ClipStem(row.path));
      const int at = row.grading.input_space;
      m.input_spaces.push_back(at >= 0 && at < static_cast<int>(spaces.size()) ? spaces[static_cast<size_t>(at)]
                                                                                : std::string());
    }
  }
  const int current = g_current_playlist_idx.load();
  // Read after the lock is released, so the index is checked against the copied list; with 3
  // clips, 3 or -1 both become -1.
  m.current_clip = current >= 0 && current < static_cast<int>(m.clips.size()) ? current : -1;
  m.recipe_names = SavedNames();
  for (const auto& [name, job] : BuiltInExportPresets()) m.presets.push_back({name, job, false});
  for (const auto& [name, job] : g_export_tab_user_presets) m.presets.push_back({name, job, true});
  return m;
}

ExportTabHooks BuildExportTabHooks() {
  ExportTabHooks h;
  // A copy of the names at the time the hooks are built. New and duplicate search it for a free
  // name.
  const std::vector<std::string> names = SavedNames();
  h.select_recipe = [](std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(g_export_tab_recipes.size())) return;
    TakeRecipe(g_export_tab_form.recipe, g_export_tab_recipes[static_cast<size_t>(index)].recipe);
    g_export_tab_form.selected = index;
    g_export_tab_form.dirty = false;
    g_export_tab_form.message.clear();
    // Output windows find their output by its index in the form's recipe, which now belongs to
    // another recipe.
    CloseExportOutputWindows();
  };
  h.new_recipe = [names] {
    ExportRecipe fresh;
    fresh.name = RecipeUniqueName("New Recipe", names);
    g_export_tab_form.recipe = fresh;
    g_export_tab_form.selected = -1;
    g_export_tab_form.dirty = false;
    CloseExportOutputWindows();
  };
  h.save_recipe = [](const std::string& name, std::string& error) {
    ExportRecipe copy = g_export_tab_form.recipe;
    copy.name = name;
    return WriteRecipe(copy, error);
  };
  h.duplicate_recipe = [names](std::string& error) {
    const std::string& base = g_export_tab_form.recipe.name;
    ExportRecipe copy = g_export_tab_form.recipe;
    // "Day" asks for "Day copy" and an unnamed recipe for "Recipe copy"; RecipeUniqueName then
    // settles clashes.
    copy.name = RecipeUniqueName((base.empty() ? std::string("Recipe") : base) + " copy", names);
    return WriteRecipe(copy, error);
  };
  h.run_recipe = [](const std::string& recipient, std::int32_t& count, std::string& error) {
    ExportWatermarkFacts facts;
    facts.recipient = recipient;
    std::vector<std::int32_t> rows;
    // Ticked positions become playlist rows: ticks {yes, no, yes} give rows {0, 2}.
    for (size_t i = 0; i < g_export_tab_form.ticked.size(); ++i)
      if (g_export_tab_form.ticked[i]) rows.push_back(static_cast<std::int32_t>(i));
    const bool ok = EnqueueExportRecipe(g_export_tab_form.recipe, rows, facts, count, error);
    error = RedactRecipient(error, recipient);
    return ok;
  };
  h.edit_output = [](std::int32_t index) { OpenExportOutputSettings(index); };
  h.edit_watermark = [](std::int32_t index) { OpenWatermarkWindow(index); };
  return h;
}

void ReloadExportTabRecipes(const std::string& name) {
  g_export_tab_user_presets = LoadUserExportPresets();
  g_export_tab_recipes = LoadExportRecipes();
  g_export_tab_form.selected = -1;
  if (name.empty()) return;
  for (size_t i = 0; i < g_export_tab_recipes.size(); ++i)
    if (g_export_tab_recipes[i].name == name) g_export_tab_form.selected = static_cast<std::int32_t>(i);
}

void DrawExportTabPanel() {
  // Seeding comes before the model is built, so the first frame already shows the lists. With no
  // saved recipe the form keeps its defaults under a new name and nothing is selected.
  if (!g_export_tab_loaded) {
    ReloadExportTabRecipes(std::string());
    if (g_export_tab_recipes.empty()) {
      g_export_tab_form.recipe.name = "New Recipe";
    } else {
      TakeRecipe(g_export_tab_form.recipe, g_export_tab_recipes.front().recipe);
      g_export_tab_form.selected = 0;
    }
    g_export_tab_loaded = true;
  }
  const ExportTabModel model = BuildExportTabModel();
  const ExportTabHooks hooks = BuildExportTabHooks();
  g_export_tab_last = DrawExportTab(g_export_tab_form, model, hooks);
  g_export_tab_last_frame = ImGui::GetFrameCount();
}
