/*
 * Expands a recipe into export tasks in two passes. The first builds and validates the jobs of
 * each output for the clips; the second moves them into the queue under its lock. Nothing is
 * appended until every job has passed, so a failure at the last output still leaves the queue
 * unchanged.
 */
#include "app/export/export_recipe_jobs.h"

#include <mutex>

#include "app/export/export_from_player.h"
#include "export/export_lines.h"
#include "export/export_queue.h"
#include "playlist/playlist_manager.h"

bool EnqueueExportRecipe(const ExportRecipe& recipe, const std::vector<std::int32_t>& rows,
                         const ExportWatermarkFacts& facts, std::int32_t& count, std::string& error) {
  count = 0;
  // Every failure leaves through here, so that the recipient is taken out of the message,
  // including text passed on from other functions.
  auto fail = [&](const std::string& why) {
    error = RedactRecipient(why, facts.recipient);
    return false;
  };
  const int current = g_current_playlist_idx.load();
  const bool on_screen = current >= 0 && static_cast<size_t>(current) < g_playlist.size();
  // For the clip on screen the number is 1 or 0, whatever `rows` holds.
  const std::int32_t clips = recipe.source == 1 ? (on_screen ? 1 : 0) : static_cast<std::int32_t>(rows.size());
  if (std::string blocker = RecipeBlocker(recipe, clips, !facts.recipient.empty()); !blocker.empty())
    return fail(blocker);

  // by_output[o][c]: output o for clip c.
  std::vector<std::vector<ExportJob>> by_output;
  std::string why;
  for (const RecipeOutput& output : recipe.outputs) {
    ExportJob job = RecipeJobFor(recipe, output, facts);
    std::vector<ExportJob> jobs;
    if (recipe.source == 1) {
      if (!FillExportJobFromPlayer(job, why)) return fail(RecipeOutputTitle(output) + ": " + ExportSentence(why));
      jobs.push_back(std::move(job));
    } else if (!BuildPlaylistExportJobsFor(job, rows, jobs, why)) {
      return fail(RecipeOutputTitle(output) + ": " + ExportSentence(why));
    }
    for (const ExportJob& each : jobs) {
      const std::vector<std::string> problems = ValidateExportJob(each, true);
      if (!problems.empty())
        return fail(RecipeOutputTitle(output) + ", " + ExportFileNameOf(each.source) + ": " +
                    ExportSentence(problems.front()));
    }
    by_output.push_back(std::move(jobs));
  }
  {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    // Clips are the outer loop although the jobs are stored by output: 2 clips and 3 outputs give
    // six tasks, the first clip's three and then the second's.
    for (size_t c = 0; c < static_cast<size_t>(clips); ++c) {
      for (size_t o = 0; o < by_output.size(); ++o) {
        ExportTask task;
        task.job = std::move(by_output[o][c]);
        // Read from the task's own job, because the entry in by_output has just been moved from.
        task.name = ExportFileNameOf(RecipeJobFirstFile(task.job));
        task.preset = recipe.outputs[o].preset;
        AppendExportTaskLocked(g_export_queue, std::move(task));
        ++count;
      }
    }
  }
  g_show_export_queue = true;
  g_export_queue_to_front = true;
  return true;
}
