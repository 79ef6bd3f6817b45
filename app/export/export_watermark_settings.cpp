/*
 * Edits the watermark of one export output in a window of its own. Opening copies the chosen job's
 * watermark into the window's form and remembers the card index; drawing then shows that form with
 * sample facts, and the callback finds the output again by the index when the edit is accepted.
 */
#include "app/export/export_watermark_settings.h"

#include <imgui.h>

#include "app/export/export_form_jobs.h"
#include "app/export/export_tab_panel.h"
#include "export/burn_in.h"
#include "export/export_recipe.h"
#include "export/export_watermark_window.h"
#include "export/export_widgets.h"
#include "export/export_window_records.h"
#include "export/viewport_watermark.h"

namespace {

// The pointer leads into the recipe's vector and goes stale when outputs are added or removed, so
// callers look it up anew instead of keeping it.
RecipeOutput* TabOutput(int index) {
  std::vector<RecipeOutput>& outputs = g_export_tab_form.recipe.outputs;
  return index >= 0 && index < static_cast<int>(outputs.size()) ? &outputs[static_cast<size_t>(index)] : nullptr;
}

// "Done" writes into the output the window was opened for, when it is still
// there: the card of the tab's recipe, or the output-settings window's job.
void WriteBack(const ExportWatermark& mark) {
  // An output that is gone drops the edit. A card's edit marks the recipe dirty; the other branch
  // changes the output-settings form and leaves the recipe alone.
  if (g_watermark_card >= 0) {
    RecipeOutput* output = TabOutput(g_watermark_card);
    if (!output) return;
    output->job.watermark = mark;
    g_export_tab_form.dirty = true;
  } else if (g_show_export_output && TabOutput(g_export_output_index)) {
    g_export_output_form.watermark = mark;
  }
}

}  // namespace

void OpenWatermarkWindow(int card) {
  const ExportJob* job = nullptr;
  const RecipeOutput* output = nullptr;
  if (card >= 0) {
    output = TabOutput(card);
    if (output) job = &output->job;
  } else if (g_show_export_output) {
    output = TabOutput(g_export_output_index);
    if (output) job = &g_export_output_form;
  }
  if (!job) return;
  WatermarkWindowForm form = WatermarkWindowStartForm();
  form.watermark = job->watermark;
  // Watermarks are offered for movie formats and JPG; other formats open the window with `allowed`
  // false.
  form.allowed = IsMovieFormat(job->format) || job->format == ExportFormat::Jpg;
  form.title = RecipeOutputLabel(*output);
  form.placed = false;
  form.open = true;
  g_watermark_form = form;
  g_watermark_card = card >= 0 ? card : -1;
}

void DrawWatermarkSettings() {
  if (!g_watermark_form.open) return;
  WatermarkWindowModel m;
  ExportViewDetail::FillExportViewBasics(m);
  // A sample recipient: the real one is asked when the export starts.
  m.info.recipient = "Recipient";
  BurnInInfo clock;
  FillBurnInClock(clock);
  m.info.date = clock.date;
  m.info.time = clock.time;
  const ExportClipFacts clip = ExportClipFactsFor("");
  m.info.clip = clip.stem.empty() ? "clip" : clip.stem;
  m.info.version = clip.version;
  m.info.session = ExportSessionName();
  m.info.studio = g_export_tab_form.recipe.studio;
  g_watermark_last = DrawWatermarkWindow(g_watermark_form, m, WriteBack);
  g_watermark_last_frame = ImGui::GetFrameCount();
}
