/*
 * Connects the colour modules to the player by filling their hook tables with functions that reach
 * the playlist, the clock, the log and the redraw request. The hooks look up the current row when
 * they are called, so they need no new install when the playlist changes. The session's OCIO
 * choice goes through one pair of JSON keys, written by OcioChoiceInto for both the direct save
 * and the registered writer. OcioFrameStep gathers the playlist and track state, polls the config
 * load with it and then publishes the twins.
 */
#include "app/grading/ocio_wiring.h"

#include <GLFW/glfw3.h>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "color/cdl_loader.h"
#include "color/input_space_detect.h"
#include "color/ocio_config_loader.h"
#include "color/ocio_view.h"
#include "color/space_names.h"
#include "media/movie_thread_a.h"
#include "media/redraw.h"
#include "playlist/playlist_manager.h"
#include "render/grading_shader.h"
#include "render/input_space_screen.h"
#include "render/ocio_live.h"
#include "render/ocio_program_cache.h"
#include "app/core/session_config_file.h"
#include "render/ocio_twins.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_regrade.h"
#include "render/shown_space.h"
#include "render/view_lut.h"
#include "ui/shell/notifications.h"

namespace {

// The colour workers' wake: a redraw with the "other" reason, so the next
// frame lands what they finished.
void WakeForOcioConfig() { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); }

// The row's colour facts only: a whole copy would carry its kept thumbnail
// pictures, far too much for every frame.
std::optional<PlaylistItem> RowCopy(std::int32_t row) {
  if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return std::nullopt;
  return g_playlist.GradingSnapshot(static_cast<size_t>(row));
}

// With no session path the save is not tried and `error` stays empty, which is how the log line
// comes to name the missing profile folder.
void SaveChoice() {
  const std::string path = SessionConfigPath();
  std::string error;
  if (path.empty() || !SaveOcioChoiceInto(path, &error))
    LogMsg("[OCIO] the session configuration was not written: " + (error.empty() ? "no profile folder" : error));
}

// A missing row gives an empty context and leaves `problem` untouched.
OcioDisplayLogic::OcioContextVars RowContext(std::int32_t row, std::string* problem) {
  auto item = RowCopy(row);
  if (!item) return {};
  const TrackingMetadata& t = item->x_tracking;
  return OcioDisplayLogic::OcioContextOfTracking(t.shot_name, t.shot_id, t.task, t.extra, problem);
}

}  // namespace

// Run this before the user can change colours: UseBuiltInColors, for one, skips its save while
// g_ocio_save_session is unset.
void InstallOcioWiring() {
  g_ocio_loader.wake = &WakeForOcioConfig;
  g_color_worker_wake = &WakeForOcioConfig;
  g_ocio_notice = [](const std::string& text) { ShowMediaNotice(text); };
  g_ocio_save_session = &SaveChoice;

  g_ocio_view_env.media_notice = [](const std::string& text) { ShowMediaNotice(text); };
  g_ocio_view_env.request_redraw = &WakeForOcioConfig;
  g_ocio_view_env.save_session_config = &SaveChoice;

  g_ocio_cache_env.is_playing = [] { return g_is_playing_state.load(); };
  // Times handed to wake_at are counted on this clock, so the two hooks must stay on the same one.
  g_ocio_cache_env.now = [] { return glfwGetTime(); };
  g_ocio_cache_env.wake_at = [](double at) { RedrawLogic::WakeAt(at); };
  g_ocio_cache_env.request_redraw = &WakeForOcioConfig;
  g_ocio_cache_env.log = [](const std::string& line) { LogMsg(line); };

  g_shown_space_env.current_row = []() -> std::optional<ShownSpaceEnv::Row> {
    auto item = RowCopy(g_current_playlist_idx.load());
    if (!item) return std::nullopt;
    return ShownSpaceEnv::Row{item->path, item->color_space_user_set, item->input_space_name, item->cdl};
  };
  g_shown_space_env.mark_row_chosen_by_user = [](bool clear_tag) {
    // The index is read once, so both writes below go to the same row even if the current row
    // changes meanwhile.
    const std::int32_t row = g_current_playlist_idx.load();
    if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return;
    g_playlist.MarkColorSpaceChosenByUser(static_cast<size_t>(row), clear_tag);
    // The row keeps the space chosen, so it comes back when the row does.
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    // Checked again under the lock because the list may have shrunk: row 4 of 5 passes the first
    // test, but is out of range once a row is removed. The space is copied from track A's grade,
    // which must therefore hold the new choice before this hook runs.
    if (static_cast<size_t>(row) < g_playlist.size())
      g_playlist[static_cast<size_t>(row)].grading.input_space = gdata.grade_a.input_space;
  };
  g_shown_space_env.set_row_tag = [](const ColorSpaceNames::ColorSpaceNameTag& tag) {
    const std::int32_t row = g_current_playlist_idx.load();
    if (row >= 0 && static_cast<size_t>(row) < g_playlist.size()) g_playlist.SetInputSpaceName(static_cast<size_t>(row), tag);
  };
  g_shown_space_env.media_store_changes = [] { return g_playlist.rows_revision.load(); };
  g_shown_space_env.save_session_config = &SaveChoice;

  g_input_space_screen_env.current_row_path = []() -> std::optional<std::string> {
    auto item = RowCopy(g_current_playlist_idx.load());
    if (!item) return std::nullopt;
    return item->path;
  };
  g_input_space_screen_env.clear_row_choice = [] {
    const std::int32_t row = g_current_playlist_idx.load();
    if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return;
    // The name tag and the user flag both feed OcioInputOfRowFacts, so both are cleared to undo a
    // choice.
    g_playlist.SetInputSpaceName(static_cast<size_t>(row), ColorSpaceNames::ColorSpaceNameTag{});
    g_playlist.ClearColorSpaceChosenByUser(static_cast<size_t>(row));
  };
  g_input_space_screen_env.save_session_config = &SaveChoice;

  // Thumbnails and exports look as the screen: each row's twin of the OCIO view.
  SetRowTwinSource([](const PlaylistItem& row) -> std::shared_ptr<const ColorTwin> {
    // Holding the shared pointer keeps the summary and handle alive through the calls below, even
    // if the current base is replaced meanwhile. The input name and the twin are both taken from
    // this base, so they belong to the same config.
    std::shared_ptr<const OcioTwinBase> base = OcioCurrentTwinBase();
    if (!base) return nullptr;
    const std::string input = ColorSpaceNames::OcioInputOfRowFacts(
        &base->summary, base->handle, row.input_space_name, row.grading.input_space, row.color_space_user_set,
        row.path, nullptr);
    const TrackingMetadata& t = row.x_tracking;
    return OcioTwinOf(base, input,
                      OcioDisplayLogic::OcioContextOfTracking(t.shot_name, t.shot_id, t.task, t.extra, nullptr));
  });
  g_ocio_twins_changed = [] {
    StartCardRegradePass(g_playlist, glfwGetTime());
    const std::int32_t row = g_current_playlist_idx.load();
    // Without a current row there is no picture to mark, but the card pass and the redraw still go
    // ahead.
    if (row >= 0) {
      g_regrade_dirty = true;
      g_regrade_dirty_idx = row;
    }
    WakeForOcioConfig();
  };
}

void RestoreOcioFromSessionConfigJson(const nlohmann::json& config) {
  if (!config.is_object()) return;
  // The view preference is read first so that it is in place when the config is applied.
  ReadOcioViewPreference(config);
  ApplyOcioConfigPreference(config);
}

void RestoreOcioFromSessionConfig() {
  if (SessionConfigLoadResult().unreadable)
    LogMsg("[OCIO] session_config.json is not JSON: the OCIO choice starts as built-in colors");
  RestoreOcioFromSessionConfigJson(SessionConfigAtStart());
  // Registered after the restore, so a write cannot replace the saved choice with the defaults.
  // The writer takes the state at the time of writing, not the values read at start.
  RegisterSessionConfigWriter("ocio", [](nlohmann::json& config, std::int32_t) { OcioChoiceInto(config); });
}

// Sets only its own two keys and leaves the rest of the object alone. It stores the choice rather
// than the active config, so one that is still loading is saved too.
void OcioChoiceInto(nlohmann::json& config) {
  config["ocio_config"] = OcioConfigLogic::OcioChoiceToJson(g_ocio.choice);
  const nlohmann::json view = OcioViewPreferenceToJson(g_ocio_view_wanted);
  // Erasing the key keeps an older view from coming back at the next start.
  if (view.is_null())
    config.erase("ocio_view");
  else
    config["ocio_view"] = view;
}

bool SaveOcioChoiceInto(const std::string& path, std::string* error) {
  // A file that is not a JSON object is never overwritten: it may hold
  // what another version of the player wrote.
  return UpdateJsonFileLocked(path, [](nlohmann::json& config) { OcioChoiceInto(config); }, error);
}

void OcioFrameStep(bool playing) {
  OcioLiveInputs in;
  in.current_row = g_current_playlist_idx.load();
  in.row_count = static_cast<std::int32_t>(g_playlist.size());
  in.rows_generation = g_playlist.rows_revision.load();
  in.playing = playing;
  in.track_a_space = ShownSpaceName(0).name;
  // Outside this mode the track B fields keep their defaults, so a B clip left over from earlier
  // is not reported.
  if (gdata.ab_mode == 1) {
    in.track_b_space = ShownSpaceName(1).name;
    in.track_b_path = g_track_b_name_path;
  }
  if (gdata.lut3d_on && gdata.lut3d_texture) in.lut_path = g_lut_path;
  in.row_input_space = [](std::int32_t row) {
    auto item = RowCopy(row);
    if (!item) return std::string();
    // This asks the live config in g_ocio, whereas the twin source above asks the base its twin is
    // built from.
    return ColorSpaceNames::OcioInputOfRowFacts(&g_ocio.summary, g_ocio.config, item->input_space_name,
                                                item->grading.input_space, item->color_space_user_set, item->path,
                                                nullptr);
  };
  in.row_context = &RowContext;
  // A linear search in which the first match wins: with paths a, b, a, looking for a gives 0. An
  // unknown path gives -1.
  in.row_of_path = [](const std::string& path) -> std::int32_t {
    std::string p;
    for (size_t i = 0; i < g_playlist.size(); ++i)
      if (g_playlist.GetItemPath(i, p) && p == path) return static_cast<std::int32_t>(i);
    return -1;
  };
  // Polled before publishing, so a config that lands in this step can already be reflected in the
  // twins published by it.
  PollOcioConfigLoad(in);
  OcioPublishTwins();
}
