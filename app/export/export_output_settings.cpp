/*
 * Edits one output of the export tab's recipe in a form of its own, using the export window's
 * drawing code. Opening copies the output's job into that form, each frame draws it with hooks
 * made for this role, and only the start hook writes the form back and marks the recipe as
 * changed. The output is remembered by index and looked up again whenever it is needed, because
 * the recipe's list can change while the window is open.
 */
#include "app/export/export_output_settings.h"

#include <imgui.h>

#include "app/core/native_dialog.h"
#include "app/export/export_dialog.h"
#include "app/export/export_tab_panel.h"
#include "app/export/export_watermark_settings.h"
#include "export/export_recipe.h"
#include "export/export_watermark_window.h"
#include "export/export_widgets.h"
#include "export/export_window_view.h"
#include "playlist/playlist_manager.h"

namespace {

// Grows with each opening, so a folder chosen for an earlier opening never
// lands in the output edited now.
int g_output_settings_opening = 0;

// The pointer leads into the recipe's vector, so use it at once and don't keep it between frames;
// null when the index no longer fits.
RecipeOutput* EditedOutput() {
  std::vector<RecipeOutput>& outputs = g_export_tab_form.recipe.outputs;
  const int i = g_export_output_index;
  return i >= 0 && i < static_cast<int>(outputs.size()) ? &outputs[static_cast<size_t>(i)] : nullptr;
}

std::string AppliedPresetName(const ExportForm& form, const std::vector<ExportPresetEntry>& presets) {
  const int i = form.preset_index;
  return i >= 0 && i < static_cast<int>(presets.size()) ? presets[static_cast<size_t>(i)].name : std::string();
}

// OK: the form's job becomes the output's, made to run over each clip.
bool ApplyToOutput(const ExportForm& form, const std::vector<ExportPresetEntry>& presets, std::string& error) {
  RecipeOutput* output = EditedOutput();
  if (!output) {
    error = "the output is gone";
    return false;
  }
  ExportJob job = form;
  job.output = form.output_text;
  job.source.clear();
  job.sources.clear();
  job.in = job.out = -1;
  // The recipe stores the preset by name, because an index would point elsewhere once the list of
  // presets changes. With no preset chosen the name is empty.
  const std::string preset = AppliedPresetName(form, presets);
  job.preset = preset;
  output->preset = preset;
  output->job = job;
  g_export_tab_form.dirty = true;
  return true;
}

// Each clip of a run gets its own file or folder under the chosen one.
void BrowseOutputFolder() {
  NativeDialogRequest req;
  req.name = "Export folder";
  req.kind = NativeDialogKind::Folder;
  // Captured by value: the dialog's answer can arrive after this function has returned and the
  // window has been closed or opened for another output.
  const int opening = g_output_settings_opening;
  StartNativeDialog(req, [opening](std::vector<std::string> paths) {
    const std::string folder = FirstDialogPath(paths);
    if (folder.empty() || opening != g_output_settings_opening || !g_show_export_output) return;
    ExportForm& form = g_export_output_form;
    // Both forms contain <clip>, which keeps clips apart: for a sequence the folder "renders"
    // becomes "renders/<clip>/", for a movie the token becomes the file name.
    WriteOutputText(form, IsMovieFormat(form.format) ? folder + "/<clip>." + ExportFormatExtension(form.format)
                                                     : folder + "/<clip>/");
  });
}

}  // namespace

void OpenExportOutputSettings(int output_index) {
  const std::vector<RecipeOutput>& outputs = g_export_tab_form.recipe.outputs;
  if (output_index < 0 || output_index >= static_cast<int>(outputs.size())) return;
  const RecipeOutput& output = outputs[static_cast<size_t>(output_index)];
  g_export_output_form = ExportForm{};
  // Assigns only the job part of the form. The form's own fields keep the defaults from the line
  // above, which is why the output text is written separately.
  static_cast<ExportJob&>(g_export_output_form) = output.job;
  g_export_output_form.whole_playlist = true;
  WriteOutputText(g_export_output_form, output.job.output);
  // Kept as a name until the next draw, since the matching index can only be found in the preset
  // list built there.
  g_export_output_preset = output.preset;
  g_export_output_index = output_index;
  g_show_export_output = true;
  ++g_output_settings_opening;
}

void CloseExportOutputWindows() {
  g_show_export_output = false;
  g_watermark_form.open = false;
}

void DrawExportOutputSettings() {
  if (!g_show_export_output) return;
  // Checked before the model is built, because the label below reads from the output.
  const RecipeOutput* output = EditedOutput();
  if (!output) {
    g_show_export_output = false;
    return;
  }
  ExportModel m;
  ExportViewDetail::FillExportViewBasics(m);
  m.presets = ExportPresetEntries(g_export_tab_user_presets);
  m.has_clip_on_screen = true;
  m.playlist_clips = static_cast<std::int32_t>(g_playlist.size());
  m.h264_encoders = InBuildMovieEncoders(ExportCodec::H264);
  m.h265_encoders = InBuildMovieEncoders(ExportCodec::H265);
  m.output_mode = true;
  m.output_name = RecipeOutputLabel(*output);
  ExportForm& form = g_export_output_form;
  // Done once per opening: clearing the name afterwards keeps later frames from undoing the user's
  // own choice. If several presets share the name, the last one is selected; if none has it, the
  // index stays as it was.
  if (!g_export_output_preset.empty()) {
    for (size_t i = 0; i < m.presets.size(); ++i)
      if (m.presets[i].name == g_export_output_preset) form.preset_index = static_cast<int>(i);
    g_export_output_preset.clear();
  }

  ExportHooks hooks;
  const std::vector<ExportPresetEntry>& presets = m.presets;
  // Holds a reference to the model's presets, which live only as long as this call, so the hook
  // must not be kept after the window is drawn.
  hooks.start = [&presets](ExportForm& f, std::string& error) { return ApplyToOutput(f, presets, error); };
  hooks.save_preset = [](const std::string& name, const ExportJob& job) {
    if (!SaveUserExportPreset(name, job)) return false;
    // The reload puts the new preset into the model from the next frame on; when saving fails, the
    // list stays as it is.
    g_export_tab_user_presets = LoadUserExportPresets();
    return true;
  };
  hooks.browse_output = [](ExportForm&) {
    BrowseOutputFolder();
    // There is no path to return yet: the chosen folder reaches the form later through the
    // dialog's callback.
    return std::string();
  };
  hooks.edit_watermark = [](ExportForm&) { OpenWatermarkWindow(-1); };
  g_export_output_last = DrawExportWindow(&g_show_export_output, form, m, hooks);
  g_export_output_last_frame = ImGui::GetFrameCount();
}
