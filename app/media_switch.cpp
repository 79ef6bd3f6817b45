#include "app/media_switch.h"
#include "app/review/note_editing.h"
#include "app/review/note_images.h"

#include "color/ocio_config_loader.h"
#include "app/prefs/session_config_load.h"
#include <GLFW/glfw3.h>
#include "app/shell/clear_playlist.h"
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/core/text.h"
#include "app/track_a_media.h"
#include "app/loop_state.h"
#include "app/viewer/viewport_picture.h"
#include "render/viewport_view.h"

#include "app/globals.h"
#include "app/playback_globals.h"
#include "app/routes/strip_thumbnails.h"
#include "media/clip_media_store.h"
#include "media/clip_probe.h"
#include "media/decode_workers.h"
#include "media/frame_queues.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/background_fill.h"
#include "media/presentation.h"
#include "media/redraw.h"
#include "media/sequence_store.h"
#include "app/compare/track_b_media.h"
#include "render/grade_drag.h"
#include "app/compare/track_b_pin_check.h"
#include "app/compare/track_b_drop.h"
#include "playlist/add_media.h"
#include "playlist/track_b_strip.h"
#include "playlist/drops.h"
#include "playlist/unsupported_format.h"
#include "app/shell/inline_dialogs.h"
#include "playlist/media_identity.h"
#include "playlist/playlist_manager.h"
#include "playlist/row_switch.h"
#include "color/input_space_detect.h"
#include "media/clip_media_store.h"
#include "render/grade_state.h"
#include "render/grading_shader.h"
#include "app/prefs/prefs_settings.h"
#include "playlist/thumbnail_textures.h"
#include "app/shell/resume_offer.h"
#include "app/shell/update_restore.h"
#include "app/core/profile.h"
#include "app/core/thread_names.h"
#include "app/viewer/viewer_headline.h"

namespace {

// A playlist transition that never shows its clip is cut off after this long.
constexpr double kCoverLimitSeconds = 3.0;

std::int64_t MsSince(double t0) {
  return static_cast<std::int64_t>((glfwGetTime() - t0) * 1000.0);
}

}  // namespace

int ParChoiceForProbedAspect(float p, float* custom) {
  if (!(p > 0.0f) || p == 1.0f) return 0;
  if (std::fabs(p - 1.0f) <= 0.01f) return 1;
  if (std::fabs(p - 1.33f) <= 0.01f) return 2;
  if (std::fabs(p - 1.5f) <= 0.01f) return 3;
  if (std::fabs(p - 2.0f) <= 0.01f) return 4;
  if (custom) *custom = p;
  return 5;
}

namespace {

void WindowDrop(GLFWwindow* window, int count, const char** paths) {
  drop_callback(window, count, paths);
  // Files dropped from the desktop have no other answer than the screen.
  std::string refused;
  for (const std::string& p : g_drop_refused_paths) refused += p + "\n";
  PostUnsupportedFormat(refused);
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

}  // namespace

void MediaSwitch::Connect() {
  glfwSetDropCallback(window_, &WindowDrop);
  DropHooks hooks;
  GLFWwindow* window = window_;
  hooks.cursor_on_screen = [window](float* x, float* y) {
    double cx = 0.0, cy = 0.0;
    glfwGetCursorPos(window, &cx, &cy);
    *x = static_cast<float>(cx);
    *y = static_cast<float>(cy);
    return true;
  };
  hooks.request_thumbnail = &RequestPlaylistThumbnail;
  // Files dropped on a note field become that row's note images.
  hooks.note_drop_row = &NoteDropRowAt;
  hooks.queue_note_image = &QueueNoteAttachFile;
  hooks.clear_dir_import_textures = &FreeDirImportTextures;
  hooks.empty_viewport_b = &DropPointOnEmptyViewportB;
  hooks.load_ocio_config = [](const std::string& path) {
    StartOcioConfigLoad({OcioConfigLogic::OcioSource::File, path});
  };
  SetDropHooks(std::move(hooks));
  RowSwitchContext ctx;
  ctx.playhead = &st_.playhead;
  ctx.has_track_a_texture = [this] { return uploader_.a.last_index >= 0; };
  ctx.reset_playback_counters = [] { ResetPlaybackCounters(); };
  ctx.loop_mode = [] { return g_loop_mode.load(); };
  ctx.track_b_kept = [] { return g_track_b_pinned.load() && TrackBHoldsClip(); };
  ctx.restore_media_facts = [](const std::string& path, std::vector<std::string>* layers, bool* alpha, bool* layered,
                                bool* deep) {
    if (!RestoreClipMediaFacts(path, layers, alpha, layered, deep)) return false;
    // No first decode will publish the clip's metadata again: the metadata
    // view and the colour detection read the recorded one.
    ClipMediaMeta meta;
    if (g_clip_media_store.TryRestore(path, meta)) {
      std::lock_guard<std::mutex> lock(g_video_metadata_mut);
      g_video_metadata = meta.metadata;
    }
    return true;
  };
  ctx.track_b_clip = &CurrentTrackBClipIdentity;
  ctx.start_pin_check = &StartTrackBPinCheckFor;
  ctx.resume_playback_by_default = [] { return g_resume_playback_by_default.load(); };
  // The extension's guess until the first picture's own colour tag lands.
  // The extension's guess, or the clip's own colour tag when its facts are
  // recorded (a clip seen before gets no first decode that would tell it);
  // for a row whose space the user chose, that choice.
  ctx.set_track_a_input_space = [](std::int32_t space) {
    const std::int32_t row = g_current_playlist_idx.load();
    std::string path;
    ClipMediaMeta meta;
    const bool chosen = row >= 0 && g_playlist.ColorSpaceChosenByUser(static_cast<size_t>(row));
    if (!chosen && row >= 0 && g_playlist.GetItemPath(static_cast<size_t>(row), path) &&
        g_clip_media_store.TryRestore(path, meta)) {
      const int code = DetectInputSpaceFromMeta(meta.metadata);
      if (code == -2) {
        gdata.grade_a.display_space = 0;
        space = 0;
      } else if (code >= 0) {
        space = code;
      }
    }
    if (space < 0 || space > 7) return;
    gdata.grade_a.input_space = space;
    g_grading_set_externally.store(true);
  };
  SetRowSwitchContext(std::move(ctx));
}

void MediaSwitch::LoadRow(std::int32_t row) {
  NoteClipSwitchStarted();
  b_generation_at_ask_ = g_track_b_generation;
  LoadPlaylistItem(row, false);
  // A load that starts no swap leaves no ask behind.
  row_asked_ = g_drop_state.load() == 2;
}

void MediaSwitch::Step() {
  const std::int32_t state = g_drop_state.load();
  if (state != 2) swap_seen_ = false;
  if (state == 2 && !swap_seen_) {
    swap_seen_ = true;
    b_generation_at_swap_ = row_asked_ ? b_generation_at_ask_ : g_track_b_generation;
    row_asked_ = false;
  }
  if (state != 2 && state != 3) {
    // The cover of a switch that never shows its clip does not stay.
    if ((g_hide_viewport_glitch.load() || g_playlist_transitioning.load()) && cover_since_ > 0.0 &&
        glfwGetTime() - cover_since_ > kCoverLimitSeconds) {
      g_hide_viewport_glitch.store(false);
      g_playlist_transitioning.store(false);
      cover_since_ = 0.0;
      LogMsg("[Switch] the clip showed no frame within 3 s: the viewport is uncovered");
      LogSwitchViewportShown("3 s transition timeout");
    } else if (cover_since_ > 0.0 && (g_hide_viewport_glitch.load() || g_playlist_transitioning.load())) {
      RedrawLogic::WakeAt(cover_since_ + kCoverLimitSeconds + 0.01);
    }
    return;
  }
  const std::int32_t row = g_current_playlist_idx.load();
  PlaylistItem item;
  const bool have_row = row >= 0 && g_playlist.GetItemCopy(static_cast<size_t>(row), item);

  if (state == 3) {
    g_drop_state.store(0);
    g_hide_viewport_glitch.store(true);
    cover_since_ = glfwGetTime();
    if (g_switch_t0 > 0.0) LogMsg("[Switch] media swap block reached at " + std::to_string(MsSince(g_switch_t0)) + " ms");
    if (g_dropped_is_video || !track_a_.movie.empty() || track_a_.seq.empty()) {
      if (g_dropped_is_video) {
        track_a_.ShowMovie(g_dropped_video);
      } else if (!g_dropped_sequence.empty()) {
        track_a_.InstallSequence(g_dropped_sequence, NormalizePath(g_dropped_sequence.front()));
      }
    } else if (!g_dropped_sequence.empty()) {
      const SequenceLogic::SharedFrames grown = g_sequence_store_a.Append(g_dropped_sequence);
      std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
      g_sequence_cache[track_a_.seq] = grown ? *grown : SequenceLogic::FrameList();
    }
    st_.out_point = -1;
    g_dropped_files = false;
    return;
  }

  // A row whose landed probe changed its kind takes the switch with it.
  if (have_row) {
    const std::string dropped = g_dropped_is_video ? g_dropped_video
                                                   : (g_dropped_sequence.empty() ? std::string() : g_dropped_sequence.front());
    if (item.is_video != g_dropped_is_video && NormalizePath(dropped) == item.path) {
      g_dropped_is_video = item.is_video;
      if (item.is_video) {
        g_dropped_video = dropped;
        g_dropped_sequence.clear();
      } else {
        g_dropped_video.clear();
        g_dropped_sequence = {dropped};
      }
    }
  }
  // The probe of the new media is still out: the old picture stays meanwhile,
  // and the loop looks again soon (a landed probe wakes nothing by itself).
  if (g_switch_probe_waiting) {
    RedrawLogic::WakeAt(glfwGetTime() + 0.005);
    return;
  }

  g_drop_state.store(0);
  // B stays across the switch only when it was pinned with a clip on it, or
  // put on while the swap waited: a new shot on A is not compared with the
  // last shot's B.
  const bool b_put_on_meanwhile = g_track_b_generation != b_generation_at_swap_;
  swap_seen_ = false;
  const bool keep_b = TrackBHoldsClip() && (g_switch_track_b == 1 || b_put_on_meanwhile);
  g_switch_track_b = 0;
  g_track_b_last_switch = keep_b ? "kept" : "cleared";
  if (!keep_b && TrackBHoldsClip()) {
    g_edit_target = 0;
    EmptyTrackB(*cache_, [this](bool on) { st_.ab_mode = on; });
    LogMsg("[Switch] track B cleared: it was not pinned");
  }
  const bool transition = g_playlist_transitioning.load();
  {
    std::lock_guard<std::mutex> lock(g_req_mut);
    g_requested_frames.clear();
  }
  DrainDecodeQueues();
  {
    // Frames of the old clip still waiting for upload are let go: their
    // buffers go back to the pool now, not after they filled the cache.
    SharedFrame waiting;
    while (upload_queue.try_pop(waiting))
      if (waiting) ForgetRequest(waiting->id);
  }
  // Locked points stay as they are across the switch.
  if (!g_lock_in_out) {
    st_.in_point = 0;
    st_.out_point = -1;
  }
  if (!g_playlist_transitioning.load()) st_.playhead = 0;
  st_.zoom = 1.0f;
  st_.pan_x = st_.pan_y = 0.0f;
  view_.zoom = 1.0f;
  view_.pan = {0, 0};
  view_.fit = true;
  view_.initial_fit = true;
  view_.par_idx = 0;
  g_streaming_target_frame.store(st_.playhead);
  g_hide_viewport_glitch.store(true);
  cover_since_ = glfwGetTime();
  if (g_switch_t0 > 0.0) LogMsg("[Switch] media swap block reached at " + std::to_string(MsSince(g_switch_t0)) + " ms");

  const std::int32_t playhead = st_.playhead;
  if (g_dropped_is_video) {
    track_a_.SetSequenceKey(std::string());
    g_sequence_store_a.Clear();
    track_a_.ShowMovie(g_dropped_video);
    st_.playhead = playhead;
    g_streaming_target_frame.store(playhead);
    g_streaming_seek_requested.store(true);
    StartVideoCoarseToFineBackgroundCache(g_dropped_video, pool_);
  } else if (!g_dropped_sequence.empty()) {
    const std::string key = have_row ? item.path : NormalizePath(g_dropped_sequence.front());
    track_a_.InstallSequence(g_dropped_sequence, key);
  } else {
    LogMsg("[Switch] the switch carried no media: track A is left as it was");
  }
  if (have_row) StartStripJobsForOpenedRow(row);

  if (have_row) {
    track_a_.rate_row = -1;
    track_a_.TakeRowRate(row);
    if (item.has_saved_settings) {
      st_.zoom = item.zoom;
      st_.pan_x = item.pan_x;
      st_.pan_y = item.pan_y;
      st_.fit = item.fit_mode;
      st_.flip_h = item.flip_h;
      view_.zoom = item.zoom;
      view_.pan = {item.pan_x, item.pan_y};
      view_.fit = item.fit_mode;
      view_.flip_h = item.flip_h;
      view_.flip_v = item.flip_v;
      view_.rotation = item.rotation;
      view_.par_idx = item.par_idx;
      view_.custom_par = item.custom_par;
    } else if (g_switch_par_probed) {
      float custom = view_.custom_par;
      view_.par_idx = ParChoiceForProbedAspect(g_switch_par, &custom);
      view_.custom_par = custom;
    }
  }
  // Playlist playback plays on into the next row; otherwise playback after
  // a swap starts only when it was asked for.
  const bool asked = g_start_playing_after_load.exchange(false);
  st_.playing = (transition && g_continuous_playback.load()) ? (asked || st_.playing) : asked;
  g_playlist_transitioning.store(false);
  g_dropped_files = false;
}

void MediaSwitch::DropsStep() {
  DropConsumer consumer;
  consumer.load_row = [this](std::int32_t row) { LoadRow(row); };
  consumer.play_after_load = [] { g_start_playing_after_load.store(true); };
  consumer.clear_playlist = [this] { ClearPlaylistAndTrackA(); };
  consumer.load_on_b = [this](const std::string& path) {
    PutPathOnTrackB(path, *cache_, [this](bool on) { st_.ab_mode = on; });
  };
  ConsumeDrop(consumer);
}

void MediaSwitch::MediaDetectedPrompt() {
  DropConsumer consumer;
  consumer.load_row = [this](std::int32_t row) { LoadRow(row); };
  consumer.play_after_load = [] { g_start_playing_after_load.store(true); };
  consumer.clear_playlist = [this] { ClearPlaylistAndTrackA(); };
  DrawInlineDialogs(consumer);
}

void MediaSwitch::ClearPlaylistAndTrackA() { ClearPlaylist(); }

void MediaSwitch::ResumeCardStep() {
  KeepWatchedSettings();
  const bool dropping = g_dropped_files || g_media_detected.step != MediaDetectedStep::None;
  const ResumeCardPass r = DrawResumeCardPass(dropping);
  if (r.row >= 0) {
    LoadRow(r.row);
    st_.playhead = r.playhead;
    st_.playing = false;
    g_streaming_target_frame.store(r.playhead);
  }
  if (!r.open_path.empty()) {
    const char* one[] = {r.open_path.c_str()};
    drop_callback(nullptr, 1, one);
  }
}

void MediaSwitch::SessionRestoreStep() {
  UpdateRestoreFrameStep(g_is_restoring_session);
  if (!g_is_restoring_session) return;
  std::string config;
  try {
    config = GetUserDataDir() + "/session_config.json";
  } catch (const std::exception&) {
  }
  const RestorePass r = RestoreSessionPass(config);
  // The card animates and the next row comes on the next pass.
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  if (r.row < 0) return;
  LoadRow(r.row);
  st_.playhead = r.playhead;
  st_.playing = false;
  g_streaming_target_frame.store(r.playhead);
  g_streaming_seek_requested.store(true);
}

void MediaSwitch::HoldPresent(float x, float y, float w, float h, bool has_texture) {
  SwitchHoldFacts f;
  f.glitch_hidden = g_hide_viewport_glitch.load();
  f.transitioning = g_playlist_transitioning.load();
  f.frame_known = g_drop_state.load() != 2 && !f.glitch_hidden && uploader_.a.last_index >= 0;
  f.has_texture = has_texture;
  f.now = SecondsSinceStart();
  const SwitchHoldPlan plan = PlanSwitchPresent(g_switch_hold, hold_screen_, f);
  if (plan.present == SwitchPresent::Background) DrawSwitchBackground(x, y, w, h, f.now);
  if (*plan.redraw) RedrawLogic::AskAnimationFrame(plan.redraw);
  if (!plan.log_line.empty()) LogMsg(plan.log_line);
}
