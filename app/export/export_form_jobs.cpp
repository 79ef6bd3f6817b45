/*
 * Carries data between the export form and the player in both directions. One half gathers a
 * clip's facts from the playlist and the playback globals; the other turns a copy of the form into
 * one or several jobs. Building and validating finish before the queue's lock is taken, so one
 * refused job leaves the queue untouched and the lock is held only for the appends.
 */
#include "app/export/export_form_jobs.h"

#include <algorithm>
#include <mutex>

#include "app/export/export_from_player.h"
#include "app/playback_globals.h"
#include "compare/naming_rules.h"
#include "export/export_lines.h"
#include "export/export_queue.h"
#include "media/movie_thread_a.h"
#include "media/play_clock.h"
#include "media/sequence_store.h"
#include "playlist/playlist_manager.h"
#include "playlist/shot_numbering.h"

namespace {

// Lets paths that differ only in their separators compare equal; the stored paths stay as they
// are.
std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

ExportClipFacts ExportClipFactsFor(const std::string& media_path) {
  ExportClipFacts f;
  if (!media_path.empty()) {
    f.path = media_path;
    f.name = ExportFileNameOf(media_path);
    {
      std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
      const std::string wanted = Slashed(media_path);
      // The first matching row wins. A path that matches no row still gets its file name, its stem
      // and a version read from that name.
      for (size_t i = 0; i < g_playlist.size(); ++i) {
        if (Slashed(g_playlist[i].path) != wanted) continue;
        if (!g_playlist[i].display_name.empty()) f.name = g_playlist[i].display_name;
        f.version = g_playlist[i].version_tag;
        break;
      }
    }
    f.stem = exportdetail::ClipStem(media_path);
    if (f.version.empty()) f.version = ExtractVersion(ExportFileNameOf(media_path));
    return f;
  }
  const int current = g_current_playlist_idx.load();
  PlaylistItem row;
  if (current < 0 || !g_playlist.GetItemCopy(static_cast<size_t>(current), row)) return f;
  f.known = true;
  f.path = row.path;
  f.name = !row.display_name.empty() ? row.display_name : ExportFileNameOf(row.path);
  f.stem = exportdetail::ClipStem(row.path);
  f.version = !row.version_tag.empty() ? row.version_tag : ExtractVersion(ExportFileNameOf(row.path));
  const bool movie = g_is_video.load();
  f.width = movie ? g_video_native_width.load() : g_source_native_width.load();
  f.height = movie ? g_video_native_height.load() : g_source_native_height.load();
  const std::int64_t frames = movie ? g_video_total_frames.load() : std::int64_t(g_sequence_store_a.Size());
  // The count is 64-bit but the field holds 32, so it is limited first: 3,000,000,000 frames
  // become 2,147,483,647 and a negative count becomes 0.
  f.frames = static_cast<std::int32_t>(std::clamp<std::int64_t>(frames, 0, 0x7fffffff));
  f.fps = PlaybackRateFor(g_target_fps_idx.load(), g_custom_fps.load());
  f.in_point = g_in_point.load();
  f.out_point = g_out_point.load();
  f.current_frame = g_current_playhead_atomic.load();
  f.first_frame = ShotFirstNumber(ShotNumberingForRow(current));
  return f;
}

bool EnqueueExportForm(const ExportForm& form, const std::string& label, std::string& error) {
  ExportJob job = form;
  job.output = form.output_text;
  std::vector<ExportJob> jobs;
  if (form.whole_playlist) {
    // Each clip goes out with its own in and out.
    job.source.clear();
    // -1 is the unset value, so a range typed for one clip does not cut every other clip of the
    // playlist.
    job.in = job.out = -1;
    if (!BuildPlaylistExportJobsFor(job, {}, jobs, error)) return false;
  } else {
    if (!FillExportJobFromPlayer(job, error)) return false;
    jobs.push_back(std::move(job));
  }
  for (const ExportJob& each : jobs) {
    const std::vector<std::string> problems = ValidateExportJob(each, true);
    if (problems.empty()) continue;
    // With several jobs the message starts with the clip's file name, since the user could not
    // tell otherwise which row was refused.
    error = jobs.size() > 1 ? ExportFileNameOf(each.source) + ": " + ExportSentence(problems.front())
                            : ExportSentence(problems.front());
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    for (ExportJob& each : jobs) {
      ExportTask task;
      // The name has to be read from the source before the job is moved into the task below.
      task.name = ExportFileNameOf(each.source);
      task.preset = label;
      task.job = std::move(each);
      AppendExportTaskLocked(g_export_queue, std::move(task));
    }
  }
  g_show_export_queue = true;
  g_export_queue_to_front = true;
  return true;
}
