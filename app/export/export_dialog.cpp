/*
 * Runs the export window around one form that lasts between frames, and starts queued exports one
 * at a time. Each dialog pass pumps the queue first, even with the window closed, then takes over
 * pending requests, builds a fresh model of presets, clip facts and encoders, and hands it to the
 * window with hooks for starting, saving and browsing. Starting from the window only adds to the
 * queue; a later pump launches the job. The queue is read under g_export_queue_mut and the last
 * result under g_export_mut, each held only briefly.
 */
#include "app/export/export_dialog.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <imgui.h>

#include "app/core/native_dialog.h"
#include "app/export/export_form_jobs.h"
#include "app/export/export_output_settings.h"
#include "app/export/export_watermark_settings.h"
#include "export/export_lines.h"
#include "export/export_presets.h"
#include "export/export_queue.h"
#include "export/export_queue_window.h"
#include "export/export_run.h"
#include "export/export_widgets.h"
#include "export/export_window_view.h"
#include "export/movie_encoder.h"
#include "playlist/playlist_manager.h"

// A one-time request: the next pass with the window open moves it into the form and clears it.
std::string g_export_dialog_source;
bool g_export_dialog_whole_playlist = false;

namespace {

// Kept for the whole run, so closing and reopening the window finds the form as it was left.
struct DialogState {
  ExportForm form;
  bool initialised = false;
  std::vector<NamedExportJob> user_presets;
  std::string select_after_save;
  bool had_result = false;
  std::string last_encoder_h264, last_encoder_h265;
};

DialogState& State() {
  static DialogState s;
  return s;
}

}  // namespace

// Returns references to lists built once, which stay valid for the rest of the run. Codecs other
// than H.264 and H.265 get an empty list.
const std::vector<std::string>& InBuildMovieEncoders(ExportCodec codec) {
  // Asking FFmpeg for every candidate each frame is not free; the build does not change.
  static const std::vector<std::string> h264 = MovieEncodersInThisBuild(ExportCodec::H264, EncoderPlatform::Linux);
  static const std::vector<std::string> h265 = MovieEncodersInThisBuild(ExportCodec::H265, EncoderPlatform::Linux);
  static const std::vector<std::string> none;
  return codec == ExportCodec::H264 ? h264 : codec == ExportCodec::H265 ? h265 : none;
}

// Built-in presets come first, so adding a user preset does not shift their positions. The form's
// preset_index counts in this combined order.
std::vector<ExportPresetEntry> ExportPresetEntries(const std::vector<NamedExportJob>& user) {
  std::vector<ExportPresetEntry> out;
  for (const auto& [name, job] : BuiltInExportPresets()) out.push_back({name, job, false});
  for (const auto& [name, job] : user) out.push_back({name, job, true});
  return out;
}

// Text longer than the buffer is cut to leave room for the closing zero.
void WriteOutputText(ExportForm& form, const std::string& text) {
  const size_t n = std::min(text.size(), sizeof form.output_text - 1);
  std::memcpy(form.output_text, text.data(), n);
  form.output_text[n] = '\0';
}

// Takes the first path only and strips trailing slashes and line ends, so "/out/shots/\n" becomes
// "/out/shots". No paths give an empty string, which the browse callback ignores.
std::string FirstDialogPath(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  std::string path = paths.front();
  while (!path.empty() && (path.back() == '/' || path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

// A failure returns its error alone. Otherwise the parts are joined, as in "Done: 48 frame(s) ->
// /out/a.mov", followed by the encoder if one is named and the first warning; further warnings are
// not shown.
std::string ExportResultMessage(const ExportResult& r, const ExportJob& current) {
  if (!r.ok && !r.cancelled) return "Failed: " + r.error;
  std::string m = (r.cancelled ? "Canceled after " : "Done: ") + std::to_string(r.frames_written) +
                  " frame(s) -> " + current.output;
  if (!r.encoder.empty()) {
    const std::string label = MovieEncoderLabel(r.encoder);
    // A label equal to the encoder's own name is printed once rather than twice.
    m += label == r.encoder ? "  (" + r.encoder + ")" : "  (" + label + ", " + r.encoder + ")";
  }
  if (!r.warnings.empty()) m += "  [" + r.warnings.front() + "]";
  return m;
}

namespace {

std::string CurrentRowLabel() {
  const int current = g_current_playlist_idx.load();
  PlaylistItem row;
  // Works on a copy of the row, and the lookup can still fail if the playlist has changed since
  // the index was read.
  if (current < 0 || !g_playlist.GetItemCopy(static_cast<size_t>(current), row)) return "(no clip on screen)";
  return !row.display_name.empty() ? row.display_name : ExportFileNameOf(row.path);
}

// The answer comes in a later frame, on the UI thread.
void BrowseForOutput(const ExportForm& form) {
  NativeDialogRequest req;
  const bool movie = IsMovieFormat(form.format);
  if (movie) {
    const std::string ext = ExportFormatExtension(form.format);
    req.name = "Export movie";
    req.kind = NativeDialogKind::Save;
    req.default_name = CurrentRowLabel() + "." + ext;
    req.filters.push_back({ext + " movie", "*." + ext});
  } else {
    req.name = "Export folder";
    req.kind = NativeDialogKind::Folder;
  }
  // Writes through State() instead of capturing the form parameter, since the answer outlives this
  // call. An empty answer leaves the typed output as it is.
  StartNativeDialog(req, [](std::vector<std::string> paths) {
    const std::string path = FirstDialogPath(paths);
    if (!path.empty()) WriteOutputText(State().form, path);
  });
}

}  // namespace

void OpenExportWindow(bool clear_source) {
  if (clear_source) g_export_dialog_source.clear();
  g_show_export_dialog = true;
}

// Copies live progress into the running task, then starts the first queued task if nothing is
// active. The queue lock is held throughout, so the list cannot change between choosing a task and
// marking it.
void PumpExportQueue() {
  std::lock_guard<std::mutex> lock(g_export_queue_mut);
  for (ExportTask& t : g_export_queue) {
    if (t.state != kExportTaskRunning || t.id != g_export_queue_running_id) continue;
    t.frames_done = g_export_progress.frames_done.load();
    t.frames_total = g_export_progress.frames_total.load();
  }
  if (g_export_progress.running.load() || g_export_thread_busy.load() || g_export_queue.empty()) return;
  // A task still marked as running holds back the next one, even when the progress flags are
  // already down.
  for (const ExportTask& t : g_export_queue)
    if (t.state == kExportTaskRunning) return;
  for (ExportTask& t : g_export_queue) {
    if (t.state != kExportTaskQueued) continue;
    g_export_queue_running_id = t.id;
    t.frames_done = t.frames_total = 0;
    t.state = kExportTaskRunning;
    // The callback carries the id by value because the task may have moved or left the queue by
    // the time the export ends.
    const std::int32_t id = t.id;
    std::string error;
    if (!StartExportJobs({t.job}, error, [id](const ExportResult& r) { FinishExportTask(id, r); })) {
      // A refused start marks the task failed with its error and resets the running id to 0.
      t.state = kExportTaskFailed;
      t.error = error;
      g_export_queue_running_id = 0;
    }
    // One start attempt per call: after a refusal the next queued task waits for the next pump.
    break;
  }
}

void DrawExportDialog() {
  PumpExportQueue();
  DrawExportOutputSettings();
  DrawWatermarkSettings();
  if (!g_show_export_dialog) return;
  DialogState& s = State();
  ExportForm& form = s.form;
  if (!s.initialised) {
    static_cast<ExportJob&>(form) = ExportJob{};
    form.format = ExportFormat::Mov;
    form.codec = ExportCodec::ProresHq;
    form.color = ExportColor::Viewer;
    form.audio = ExportAudio::Pcm;
    // -1 stands for no point set; the start number below then falls back to the clip's own in
    // point.
    form.in = form.out = -1;
    s.user_presets = LoadUserExportPresets();
    s.initialised = true;
  }
  if (!g_export_dialog_source.empty()) {
    form.source = g_export_dialog_source;
    g_export_dialog_source.clear();
    form.whole_playlist = false;
  }
  // Handled after the single source, so if both requests are pending the whole playlist wins and
  // the source is cleared.
  if (g_export_dialog_whole_playlist) {
    form.whole_playlist = true;
    form.source.clear();
    g_export_dialog_whole_playlist = false;
  }
  ExportModel m;
  ExportViewDetail::FillExportViewBasics(m);
  m.presets = ExportPresetEntries(s.user_presets);
  // A preset saved in an earlier pass can be selected only now that the list contains it. The user
  // flag keeps a built-in preset of the same name from being picked.
  if (!s.select_after_save.empty()) {
    for (size_t i = 0; i < m.presets.size(); ++i)
      if (m.presets[i].user && m.presets[i].name == s.select_after_save) form.preset_index = static_cast<int>(i);
    s.select_after_save.clear();
  }
  m.clip = ExportClipFactsFor(form.source);
  if (form.start_number_auto && m.clip.known && m.clip.frames > 0) {
    int first = form.in >= 0 ? form.in : std::max(0, m.clip.in_point);
    // Held to the clip's last frame. With 100 frames and first_frame 1001, an in point of 10 gives
    // 1011, and one of 500 is held to 99 and gives 1100.
    first = std::min(first, m.clip.frames - 1);
    form.start_number = m.clip.first_frame + first;
  }
  const int current = g_current_playlist_idx.load();
  m.playlist_clips = static_cast<std::int32_t>(g_playlist.size());
  m.has_clip_on_screen = current >= 0 && current < m.playlist_clips;
  m.h264_encoders = InBuildMovieEncoders(ExportCodec::H264);
  m.h265_encoders = InBuildMovieEncoders(ExportCodec::H265);
  {
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    m.queue_count = static_cast<std::int32_t>(g_export_queue.size());
    m.queue_tooltip = ExportQueueHeader(g_export_queue);
  }
  if (!g_export_progress.running.load()) {
    std::lock_guard<std::mutex> lock(g_export_mut);
    if (g_export_has_result && !s.had_result && !g_export_thread_busy.load()) {
      form.message = ExportResultMessage(g_export_last, g_export_current);
      form.message_is_error = !g_export_last.ok;
    }
  }
  {
    std::lock_guard<std::mutex> lock(g_export_mut);
    s.had_result = g_export_has_result;
    if (g_export_has_result && g_export_last.ok) {
      // Sorted by name prefix, and only after a successful export, so a failure does not replace
      // the encoder remembered for that codec.
      if (g_export_last.encoder.rfind("h264_", 0) == 0) s.last_encoder_h264 = g_export_last.encoder;
      if (g_export_last.encoder.rfind("hevc_", 0) == 0) s.last_encoder_h265 = g_export_last.encoder;
    }
  }
  m.last_h264_encoder = s.last_encoder_h264;
  m.last_h265_encoder = s.last_encoder_h265;

  ExportHooks hooks;
  // The start hook refers to this model's list, so the hooks must not be kept beyond this call.
  const std::vector<ExportPresetEntry>& presets = m.presets;
  hooks.start = [&presets](ExportForm& f, std::string& error) {
    // An index outside the list means no preset is chosen, and the task is labelled "Custom".
    const bool named = f.preset_index >= 0 && f.preset_index < static_cast<int>(presets.size());
    const std::string label = named ? ExportPresetLabel(presets[static_cast<size_t>(f.preset_index)].name) : "Custom";
    return EnqueueExportForm(f, label, error);
  };
  hooks.save_preset = [&s](const std::string& name, const ExportJob& job) {
    if (!SaveUserExportPreset(name, job)) return false;
    // Reloading changes the stored presets but not the copy in this pass's model, so the selection
    // waits for the next pass.
    s.user_presets = LoadUserExportPresets();
    s.select_after_save = name;
    return true;
  };
  hooks.show_queue = [] {
    g_show_export_queue = true;
    g_export_queue_to_front = true;
  };
  hooks.browse_output = [](ExportForm& f) {
    BrowseForOutput(f);
    // Empty because the dialog has only been opened; the chosen path reaches the form later
    // through the callback.
    return std::string();
  };
  g_export_ui_last = DrawExportWindow(&g_show_export_dialog, form, m, hooks);
  g_export_ui_last_frame = ImGui::GetFrameCount();
}
