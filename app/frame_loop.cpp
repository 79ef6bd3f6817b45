/*
 * Runs the player's main loop: waits for work, serves commands, moves playback on, draws and
 * presents. The constructor connects commands, status blocks and hooks to the loop's state, and
 * Run repeats Pass until quit_ is set. In a pass, row switches and keys come first, then
 * PicturePass turns decoded frames into the picture to show, Interface builds the windows around
 * it, and RenderAndPresent puts the result on screen or keeps the old one. st_ is the loop's own
 * record; globals are copies of it that other subsystems read, so the order of publishing and
 * reading matters throughout.
 */
#include "app/essential/earlier_full_picture.h"
#include "app/review/earlier_notes_app.h"
#include "app/review/notes_panel.h"
#include "app/shell/mouse_button_queue.h"
#include "app/core/loop_turns.h"
#include "app/dictation/dictation_control.h"
#include "app/ipc/dictation_commands.h"
#include "app/ipc/panel_commands.h"
#include "app/ipc/ipc_status_command.h"
#include "app/grading/color_panel.h"
#include "app/essential/contact_sheet.h"
#include "app/ipc/contact_sheet_commands.h"
#include "app/ipc/gpu_route_status.h"
#include "app/grading/color_menu_extras.h"
#include "app/grading/curves_editor.h"
#include "app/grading/levels_pickers.h"
#include "app/routes/kevo_gpu_route.h"
#include "render/gpu_yuv_render.h"
#include "render/shader_warmup.h"
#include "app/ipc/skin_wiring.h"
#include "app/essential/essential_viewer_toolbar.h"
#include "ui/shell/brand_lockup.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_style.h"
#include "app/frame_loop.h"
#include "app/panel_wiring.h"
#include "app/prefs/scopes_prefs.h"
#include "app/compare/track_b_annotations.h"
#include "app/compare/track_b_versions.h"
#include "app/prefs/prefs_window.h"
#include "app/compare/steps_view.h"
#include "app/timeline/playback_toolbar.h"
#include "app/prefs/session_config_keys.h"
#include "app/core/session_config_file.h"
#include "playlist/previous_session.h"
#include "app/prefs/session_config_load.h"
#include "ui/shell/theme_palette.h"

#include "app/status/status_shell.h"
#include "app/status/status_timeline_oneline.h"
#include "app/status/status_timeline_ui.h"
#include "app/timeline/timeline_context.h"
#include "app/timeline/timeline_panel.h"
#include "app/timeline_rows_context.h"
#include "media/movie_audio.h"
#include "media/gpu_decode_route.h"
#include "playlist/drops.h"

#include "app/shell/finish_review_wiring.h"
#include "app/shell/notes_exported_box.h"
#include "export/notes_export.h"
#include "app/shell/clear_playlist.h"
#include "app/essential/essential_panels.h"
#include "app/shell/menus_wiring.h"
#include "app/shell/window_modes.h"
#include "ui/shell/native_dialogs.h"

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/core/instance_channel.h"
#include "app/core/text.h"
#include "app/core/thread_names.h"
#include "app/core/launch_args.h"
#include "app/core/launch_handoff.h"
#include "app/prefs/prefs_settings.h"
#include "app/core/log.h"
#include "app/export/export_dialog.h"
#include "app/shell/dock_wiring.h"
#include "app/status/status_density.h"
#include "app/status/status_export.h"
#include "app/status/status_export_tab.h"
#include "app/ipc/ipc_export_commands.h"
#include "export/export_queue_window.h"
#include "export/export_run.h"
#include "app/inspector/inspector_panel.h"
#include "app/inspector/metadata_tab.h"
#include "app/status/status_window.h"
#include "app/review/dictation_actions.h"
#include "app/review/frame_drawings.h"
#include "app/review/laser_pointer.h"
#include "app/review/notes_card_paint.h"
#include "app/shell/finish_close_question.h"
#include "app/review/laser_session.h"
#include "review/laser_samples.h"
#include "app/review/paint_bar_controls.h"
#include "app/review/paint_bar_window.h"
#include "app/review/paint_input.h"
#include "app/review/paint_tools_kept.h"
#include "app/status/status_paint_over.h"
#include "app/review/paint_proposals.h"
#include "app/review/stroke_masks.h"
#include "app/status/status_track_b.h"
#include "app/compare/track_b_session.h"
#include "app/status/status_wipe.h"
#include "app/compare/frame_lock.h"
#include "app/compare/ab_label_menus.h"
#include "app/compare/track_b_preload.h"
#include "compare/versions/review_context_store.h"
#include "app/shell/inline_dialogs.h"
#include "app/shell/close_question.h"
#include "app/ipc/ipc_info_commands.h"
#include "render/grade_state.h"
#include "app/startup_wiring.h"
#include "media/image_library.h"
#include "render/grade_drag.h"
#include "app/ipc/ipc_grade_commands.h"
#include "app/grading/cdl_wiring.h"
#include "app/ipc/ipc_cdl_command.h"
#include "app/ipc/compression_cache_commands.h"
#include "render/cdl_landing.h"
#include "app/grading/view_lut_wiring.h"
#include "render/lut_dialog.h"
#include "app/shell/debug_input.h"
#include "app/ipc/ipc_input_commands.h"
#include "app/ipc/console_wiring.h"
#include "app/ipc/ipc_level_decode_commands.h"
#include "app/status/status_console.h"
#include "app/status/status_ui_level.h"
#include "app/core/profile.h"
#include "app/ipc/ipc_ocio_commands.h"
#include "app/grading/ocio_wiring.h"
#include "app/status/status_ocio.h"
#include "app/ipc/ipc_media_commands.h"
#include "app/ipc/ipc_thumbnail_commands.h"
#include "app/routes/thumbnail_wiring.h"
#include "app/launch_files.h"
#include "app/shell/resume_offer.h"
#include "app/review/viewport_annotations.h"
#include "app/viewer/framing_guides.h"
#include "app/ipc/ipc_guides_commands.h"
#include "ui/shell/overlay_controls.h"
#include "app/viewer/viewer_corner_notices.h"
#include "render/vram_ring_neighbours.h"
#include "media/sequence_layers.h"
#include "app/viewer/viewer_headline.h"
#include "app/viewer/viewer_info_marks.h"
#include "app/viewer/viewer_notices.h"
#include "ui/shell/interface_error_log.h"
#include "app/globals.h"
#include "app/ipc/ipc_memory_commands.h"
#include "app/ipc/ipc_playlist_commands.h"
#include "app/ipc/ipc_screenshot_command.h"
#include "app/ipc/ipc_scopes_commands.h"
#include "app/grading/scopes_window.h"
#include "app/viewer/viewer_badge_overlay.h"
#include "app/compare/ab_labels_overlay.h"
#include "app/compare/compare_invitation.h"
#include "app/compare/compare_selection_wiring.h"
#include "app/viewer/viewer_hints.h"
#include "app/viewer/panel_edge_indicators.h"
#include "app/prefs/panel_settings.h"
#include "app/ipc/viewer_overlays_wiring.h"
#include "app/viewer/viewer_badge_wiring.h"
#include "app/ipc/viewer_layout_wiring.h"
#include "app/keyboard_actions.h"
#include "app/review/paint_cursors.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_selection_overlay.h"
#include "app/review/paint_shortcuts.h"
#include "app/keymap/keymap_window.h"
#include "app/keys_wiring.h"
#include "ui/shell/viewer_layout.h"
#include "app/grading/pixel_probe_wiring.h"
#include "app/status/status_technical_check.h"
#include "app/status/status_scopes.h"
#include "app/compare/ab_difference_band.h"
#include "app/ipc/ipc_compare_commands.h"
#include "app/compare/wipe_divider.h"
#include "app/ipc/ipc_track_b_commands.h"
#include "app/compare/track_b_pin_check.h"
#include "app/compare/track_b_drop.h"
#include "app/ipc/ipc_window_commands.h"
#include "app/shell/playlist_windows_wiring.h"
#include "app/routes/swf_wiring.h"
#include "app/compare/track_b_media.h"
#include "app/inspector/cache_inspector_window.h"
#include "app/viewer/loop_picture_context.h"
#include "playlist/playlist_window.h"
#include "playlist/row_removal.h"
#include "app/ipc/ipc_server.h"
#include "app/status/status_sources.h"
#include "app/playback_globals.h"
#include "app/routes/strip_thumbnails.h"
#include "media/audio_device.h"
#include "media/audio_sources.h"
#include "media/clip_probe.h"
#include "media/decode_workers.h"
#include "media/frame_queues.h"
#include "media/memory_ceiling.h"
#include "media/memory_ledger.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/play_clock.h"
#include "media/presentation.h"
#include "media/ram_cache.h"
#include "media/sequence_layers.h"
#include "media/sequence_store.h"
#include "media/video_read_retry.h"
#include "media/background_fill.h"
#include "media/claim_latency.h"
#include "media/clip_scale.h"
#include "media/decode_speed.h"
#include "media/old_tier_frames.h"
#include "media/picture_header.h"
#include "media/preload_window.h"
#include "media/paused_fill.h"
#include "media/ram_fit.h"
#include "media/track_b_keys.h"
#include "media/redraw.h"
#include "media/redraw_glfw.h"
#include "playlist/shot_numbering.h"
#include "playlist/thumbnail_regrade.h"
#include "playlist/thumbnail_textures.h"
#include "playlist/add_media.h"
#include "playlist/decode_scale.h"
#include "playlist/fill_rows.h"
#include "playlist/playlist_ram_fit.h"
#include "playlist/ram_fit_residency.h"
#include "playlist/slow_decode_tier.h"
#include "playlist/media_identity.h"
#include "playlist/playlist_manager.h"
#include "playlist/row_switch.h"
#include "compare/track_b_frames.h"
#include "compare/versions/version_matrix_state.h"
#include "app/ipc/versions_wiring.h"
#include "app/compare/version_discovery_tick.h"
#include "render/gl_ext.h"
#include "render/grading_callback.h"
#include "render/grading_shader.h"
#include "render/vram_budget.h"
#include "render/vram_ring.h"
#include "render/scope_capture.h"
#include "ui/shell/notifications.h"
#include "app/ipc/note_image_commands.h"
#include "app/review/note_images.h"
#include "app/update_wiring.h"


// Moves decoded frames from the upload queue into the cache and stops after `limit` entries, which
// bounds the work of one turn. A null entry uses up one of them but is otherwise ignored. The
// result tells the caller whether the batch was full and whether the clip on screen got a frame.
DrainResult DrainDecodedFrames(RAMCache& cache, const std::string& clip_a, const std::string& clip_b, int limit,
                               const std::function<void(const SharedFrame&)>& on_active) {
  DrainResult r;
  SharedFrame f;
  while (r.taken < limit && upload_queue.try_pop(f)) {
    ++r.taken;
    if (!f) continue;
    const std::string& clip = f->id.path;
    // A late frame from track B's reader may belong to a clip B has since let go; caching it would
    // spend memory on a picture nobody asks for now. Frames not marked as track B's are cached
    // whatever their clip, as a background fill may serve other rows.
    if (f->from_track_b && clip != clip_a && clip != clip_b) {
      ++r.stale_b;
      continue;
    }
    cache.put(f->id, f);
    IntraPlayback::RecordClaimToRamNow(*f);
    ++r.cached;
    // The callback runs after the frame is in the cache and just for track A's clip. An empty
    // clip_a matches nothing, so frames are still cached while no clip is shown.
    if (!clip_a.empty() && clip == clip_a) {
      r.active_clip_frame = true;
      if (on_active) on_active(f);
    }
  }
  return r;
}

// Decides whether a decoded frame may go to the GPU ring: the turn's byte bound must not be used
// up, the ring must have room for at least one such frame, and the frame must lie near the
// playhead. A ring size of zero is refused first, which also keeps the division below defined.
bool RingOfferAllowed(std::uint64_t offered_before, std::uint64_t ring_bytes, bool playing, std::uint64_t budget,
                      std::int32_t frame, std::int32_t playhead, std::int32_t range_length) {
  if (ring_bytes == 0) return false;
  // The bound is tested against the bytes before this frame, so the last one may overshoot. While
  // playing, frames of 8294400 bytes pass at 0 and at 8294400 offered, and the third is refused at
  // 16588800.
  const std::uint64_t bound = playing ? 12000000ull : 50331648ull;
  if (offered_before >= bound) return false;
  if (budget < ring_bytes) return false;
  std::int64_t d = std::int64_t(frame) - std::int64_t(playhead);
  if (d < 0) d = -d;
  // Distance is taken around the loop: in a range of 100, frame 98 and playhead 1 are 3 apart, not
  // 97. A budget of ten frames then allows 10 / 2 = 5 frames on either side, so this one passes.
  if (range_length >= 1) d = std::min<std::int64_t>(d, std::int64_t(range_length) - d);
  return d <= std::int64_t((budget / ring_bytes) / 2);
}

namespace {

// The decode scale of the pass: an unknown tier counts as full size.
float ProxyScaleOfPass() {
  const float s = g_proxy_scale.load();
  return s > 0.0f ? s : 1.0f;
}

// Given to the event pump as its test for pending input: a held button or a turned wheel counts
// while the interface wants the mouse.
bool InputQueued() {
  const ImGuiIO& io = ImGui::GetIO();
  return io.WantCaptureMouse && (ImGui::IsAnyMouseDown() || io.MouseWheel != 0.0f);
}

// A plain function without captures, because the present judge takes its address. It needs a
// current GL context, whose window tells which display is meant.
int MainRefreshHz() {
  return DisplayRefreshHz(glfwGetCurrentContext());
}

}  // namespace

// The layer switch hooks installed by the constructor point at this loop's uploader, so empty ones
// replace them before the loop goes away.
FrameLoop::~FrameLoop() { SequenceLogic::SetLayerSwitchPictureHooks({}, {}); }

// Window, cache, pool and server are kept as plain pointers and have to outlive the loop; cache
// and server are dereferenced right here and must not be null. Many of the lambdas registered
// below capture `this`, so the object must stay at one address while they are installed.
FrameLoop::FrameLoop(GLFWwindow* window, RAMCache* cache, MemoryPool* pool, IPCServer* ipc, int ipc_port)
    : window_(window), cache_(cache), pool_(pool), ipc_(ipc), ipc_port_(ipc_port) {
  st_.proxy_idx = g_proxy_idx.load();
  services_.frame_count = [this] { return std::int64_t(FrameCount()); };
  services_.shot_first_number = [] { return std::int64_t(ShotFirstNumber(TrackANumbering())); };
  services_.current_row = [] { return g_current_playlist_idx.load(); };
  services_.row_count = [] { return static_cast<std::int32_t>(g_playlist.size()); };
  // "set-proxy" fixes the row's own tier too, as the tier menu does (4 gives it back to the fit).
  services_.set_clip_proxy_idx = [](std::int32_t row, std::int64_t idx) {
    // Indices 0 to 4 are accepted and others ignored. The row is checked under the playlist's
    // lock, since it may have been removed since the command was sent, and both the row and the
    // per-path tier are set so that they agree.
    if (idx < 0 || idx > 4) return;
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    if (row < 0 || std::size_t(row) >= g_playlist.size()) return;
    PlaylistItem& item = g_playlist[std::size_t(row)];
    item.effective_proxy_idx = static_cast<std::int32_t>(idx);
    SetClipProxyIdx(item.path, static_cast<std::int32_t>(idx));
  };
  // Asked for the row on screen only: its movie's frames.
  services_.row_frame_count = [this](std::int32_t) { return std::int64_t(FrameCount()); };
  services_.streaming_target_frame = &g_streaming_target_frame;
  services_.streaming_seek_requested = &g_streaming_seek_requested;
  services_.align_start_frames = &g_align_start_frames;
  services_.save_settings = [](const nlohmann::json& members) { SaveSessionConfigMembers(members); };
  // "set-layer" picks the shown layer as the track row's layer menu does.
  services_.send_laser = [](double x, double y, bool active) {
    SendLaserPointer(static_cast<float>(x), static_cast<float>(y), active,
                     PaintLaserPicturePx(g_laser_size, g_laser_my_plate_h), PackLaserColor(g_laser_color),
                     g_laser_my_plate_h);
  };
  services_.switch_active_layer = [](std::int64_t layer, std::int64_t track) {
    // The range is tested before narrowing to 32 bits; a layer of 3000000000 is ignored instead of
    // turning into a negative one. Any track other than 1 means A.
    if (layer >= 0 && layer <= INT32_MAX) SwitchActiveLayer(track == 1 ? 1 : 0, static_cast<std::int32_t>(layer));
  };
  services_.export_cancel = &g_export_progress.cancel;
  RegisterLoopCommands(handlers_, st_, services_);
  WatchWindowExposure(window_);
  uploader_.b_frame_shown = [](const std::string& clip) { NoteTrackBFrameShown(clip); };
  // A layer switch shows the frame on screen in its new layer at once, not
  // only once another frame is asked for.
  SequenceLogic::SetLayerSwitchPictureHooks(
      [this](int track) { (track == 1 ? uploader_.b : uploader_.a).last_index = -1; },
      [](int track) { (track == 1 ? g_streaming_seek_requested_b : g_streaming_seek_requested).store(true); });

  // The status blocks of playback, decoding and memory read the loop's state.
  StatusSources sources;
  // These are pointers to the loop's own members, so a status reply shows the state of the moment
  // it is built, not of registration.
  sources.loop = &st_;
  sources.play = &play_;
  sources.pictures = &uploader_;
  sources.view = &view_;
  sources.cache = cache_;
  sources.related = &plan_.related;
  sources.frame_count = [this] { return FrameCount(); };
  // last_step_ has no meaningful rate until the clock has started, so 0 is reported before that.
  sources.current_fps = [this] { return play_.started ? last_step_.fps : 0.0f; };
  sources.now = [] { return glfwGetTime(); };
  sources.fullscreen = [this] { return glfwGetWindowMonitor(window_) != nullptr; };
  RegisterPlaybackStatusBlocks(status_blocks_, sources);
  status_blocks_.SetInto("playback", [](nlohmann::json& reply) {
    // Adds to the playback block that was built before it, and leaves a reply without such an
    // object alone.
    if (reply.contains("playback") && reply["playback"].is_object()) {
      reply["playback"]["resume_card"] = ResumeCardStatusJson();
      reply["playback"]["session_restore"] = SessionRestoreStatusJson();
    }
  });
  status_blocks_.Set("viewer_notices", [] { return ViewerNoticesStatusBlock(); });
  // The whole-clip sound publishes its waveform for the row on screen.
  WholeClipAudioHooks wave_hooks;
  wave_hooks.current_row = [] { return int(g_current_playlist_idx.load()); };
  SetWholeClipAudioHooks(std::move(wave_hooks));
  status_blocks_.Set("console_ui", [] { return ConsoleUiStatusBlock(false); });
  status_blocks_.Set("ui_level_ui", [] { return UiLevelUiStatusJson(); });
  RegisterScopesStatusBlock(status_blocks_);
  RegisterTechnicalCheckStatus(status_blocks_);
  SetTechnicalCheckSource(TechnicalCheckFactsNow);
  RegisterWindowStatusBlock(status_blocks_, window_);
  WireUpdateAndSupport(handlers_, status_blocks_);
  RegisterDictationCommands(handlers_, [this] {
    return LoopPictureContext(TimelinePlayerContext(), cache_, pool_, uploader_);
  });
  RegisterDensityStatusBlock(status_blocks_);
  RegisterMetadataTab(handlers_, status_blocks_);
  status_blocks_.Set("inspector_cache_ui", [] { return InspectorCacheUiStatusBlock(); });
  RegisterTimelineStatusBlocks(status_blocks_, &st_);
  RegisterWipeStatusBlocks(status_blocks_);
  RegisterTrackBStatusBlock(status_blocks_, &st_.playhead);
  RegisterPaintStatusBlocks(status_blocks_, &st_.playhead);
  RegisterNoteImageCommands(handlers_, status_blocks_);
  InstallActivePaintTool([this] { return st_.active_tool; });
  InstallPaintPickerRead([](float u, float v, float rgb[3]) { return ShownPictureColourAt(u, v, rgb, 3); });
  InstallPaintStrokeFinished([this](int track, int frame) {
    // The thumbnail is drawn from the picture now on screen. It is refreshed just when the
    // finished stroke is on track A, on the playhead's frame, and that frame is the one shown;
    // otherwise the stroke would land on the thumbnail of a different picture.
    if (track != 0 || frame != AnnotationFrameOf(0, st_.playhead) || g_shown_frame_a.load() != st_.playhead) return;
    GenerateThumbnailForFrame(g_playlist, g_current_playlist_idx.load(), g_active_layer_idx.load(), st_.playhead,
                              ShownFrameA());
  });
  InstallPaintToolHooks({[this] { return st_.paint_keep_selection; },
                         [this](int tool, bool kept) {
                           st_.active_tool = tool;
                           st_.paint_keep_selection = kept;
                         }});
  InstallPaintBusySource([this] {
    // The last test asks for an ImGui context first, because reading its input state without one
    // is not allowed and this source may be asked outside a drawn frame.
    PaintBusyFacts busy;
    busy.select_drag = g_paint_selection.dragging;
    busy.void_press = g_paint_void_press;
    busy.stroke_drawing = g_live_stroke.active != 0;
    busy.text_typing = st_.active_tool == 1 && ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput;
    return busy;
  });
  status_blocks_.Set("dialogs", [] { return InlineDialogsStatusJson(); });
  status_blocks_.Set("unsaved_review", [] { return CloseQuestionStatusJson(); });
  InstallViewerInfoMarks(&st_);
  RegisterViewerInfoMarksStatus(status_blocks_);
  WireSkin(handlers_, status_blocks_);
  WireKeyboardStatus(status_blocks_);
  WireViewerLayout(handlers_, status_blocks_, st_, *ipc_,
                   [this] { return glfwGetWindowMonitor(window_) != nullptr; });
  RegisterTimelineOneLineStatus(status_blocks_);
  WireStepsView(handlers_, status_blocks_);
  handlers_.Set("status", MakeStatusHandler(&status_blocks_));
  InstallPlaybackToolbar({&st_, &services_, &view_, [this] { return glfwGetWindowMonitor(window_) != nullptr; },
                          [this](std::int32_t row) { switch_.LoadRow(row); }});

  MemoryCommandServices memory;
  memory.loop = &st_;
  memory.cache = cache_;
  memory.scrubbing = [this] { return press_started_ && scrub_start_ >= 0.0f; };
  memory.save_session_config = [](std::int32_t frame) { SaveSessionConfig(frame); };
  status_blocks_.Set("session_config", [] { return SessionConfigStatusBlock(); });
  RegisterMemoryCommands(handlers_, memory);
  RegisterTrackBCommands(handlers_, PlayerTrackBServices(*cache_, [this](bool on) { st_.ab_mode = on; }));
  WireVersions(handlers_, status_blocks_, *cache_, *ipc_, [this](bool on) { st_.ab_mode = on; },
               [this](std::int32_t row) { switch_.LoadRow(row); });
  RegisterCompareCommands(handlers_, {[this] { return st_.ab_mode; }});
  WireReviewContext(handlers_, status_blocks_);
  InstallPlayerAbLabelMenuActions([this](std::int32_t row) { switch_.LoadRow(row); });
  WirePanelCalls(&view_);
  status_blocks_.SetInto("track_b", [this](nlohmann::json& reply) {
    // Merges into the block when there is one and starts an empty object otherwise, so both
    // members can be added either way.
    nlohmann::json& b = reply["track_b"];
    if (!b.is_object()) b = nlohmann::json::object();
    b["frame_lock"] = FrameLockJson(ShownClipA(), clip_b_);
    b["version_preload"] = TrackBVersionPreloadJson(*cache_, st_.playhead, ShownClipA());
  });
  InstallTrackBRestoreHooks(
      {[this](const std::string& path) { PutPathOnTrackB(path, *cache_, [this](bool on) { st_.ab_mode = on; }); },
       [this](const TrackBSessionState& s) {
         // With A/B off the view falls back to 1 whatever was stored. The stored grade is taken
         // over apart from three fields, which are put back from the live grade of track B before
         // the assignment.
         st_.ab_mode = s.ab_mode;
         g_viewer_compare.ab_view = s.ab_mode ? s.view : 1;
         g_edit_target = s.edit_target;
         // B's channel and colour spaces stay as the clip set them.
         GradingParams grade = s.grade;
         grade.mask = gdata.grade_b.mask;
         grade.input_space = gdata.grade_b.input_space;
         grade.display_space = gdata.grade_b.display_space;
         gdata.grade_b = grade;
         g_track_b_pinned.store(s.pinned);
       },
       [this] {
         TrackBSessionState s;
         // When B holds nothing, the path stays empty and is_video keeps its default. A movie's
         // path is copied under its mutex; a sequence is remembered by its first file.
         if (TrackBHoldsClip()) {
           s.is_video = g_is_video_b.load();
           if (s.is_video) {
             std::lock_guard<std::mutex> lock(g_video_path_mut);
             s.path = g_video_path_b;
           } else if (!g_sequence_store_b.Empty()) {
             s.path = g_sequence_store_b.First();
           }
         }
         s.ab_mode = st_.ab_mode;
         s.edit_target = g_edit_target;
         s.wipe_position = g_ab_swipe;
         s.wipe_angle = g_ab_angle;
         s.view = g_viewer_compare.ab_view;
         s.pinned = g_track_b_pinned.load();
         s.grade = gdata.grade_b;
         return s;
       }});
  RegisterWindowCommands(handlers_, InterfaceWindowServices());
  RegisterInfoCommands(handlers_);
  RegisterGradeCommands(handlers_, PlayerGradeTargets());
  InstallColorPanel();
  RegisterColorPanelCommands(handlers_, status_blocks_);
  InstallCdlRowAccess([this](const std::string& line) { ipc_->BroadcastEvent(line); });
  SetFinishReviewEventSink([this](const std::string& line) { ipc_->BroadcastEvent(line); });
  InstallNotesFileExport();
  SetNotesExportedEventSink([this](const std::string& line) { ipc_->BroadcastEvent(line); });
  status_blocks_.Set("notes_file_export", [] { return NotesExportedBoxStatusJson(); });
  InstallEarlierNotesLinks([this](const std::string& line) { ipc_->BroadcastEvent(line); },
                           [] { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Thumbnail); },
                           [this] {
                             // True while the connection that registered as the pipeline is still
                             // the connected one. Zero means no link was made, and is ruled out
                             // before the comparison.
                             const std::uint64_t link = g_pipeline_link.load();
                             return link != 0 && link == ipc_->ConnectionId();
                           });
  {
    // A playlist emptied or replaced forgets the earlier notes of its rows.
    struct Forget : PlaylistObserver {
      void OnPlaylistCleared() override { EarlierNotesPlaylistCleared(); }
    };
    g_playlist.RegisterObserver(std::make_shared<Forget>());
  }
  RegisterCdlCommand(handlers_);
  RegisterCompressionCacheCommands(handlers_, status_blocks_);
  RegisterContactSheetCommands(handlers_, status_blocks_, &st_);
  InstallViewLutDialog();
  RegisterGuidesCommands(handlers_);
  RegisterInputCommands(handlers_);
  RegisterLevelDecodeCommands(handlers_, PlayerLevelDecodeServices());
  RegisterGpuRouteStatus(status_blocks_, handlers_);
  InstallPlayerConsole(*ipc_, GetUserDataDir() + "/session_config.json");
  RegisterScopesCommands(handlers_);
  RegisterOcioCommands(handlers_);
  status_blocks_.Set("ocio", [] { return OcioStatusWithDisplay(); });
  RegisterScreenshotCommand(handlers_, PlayerScreenshotServices(&st_.playhead, &st_.flip_h, &view_.flip_v));
  RegisterExportCommands(handlers_);
  status_blocks_.Set("export_ui", [] { return ExportUiStatusJson(); });
  status_blocks_.Set("export_tab", [] { return ExportTabStatusJson(); });
  // Sent from the export worker when a run ends, whatever started it.
  SetExportDoneNotifier([](const nlohmann::json& event) {
    // File names may hold bytes that are not valid UTF-8. The library's default is to throw on
    // them when dumping; the replace handler writes a substitute character, so the event still
    // goes out from the worker.
    g_ipc_server.BroadcastEvent(event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  });

  MediaCommandServices media;
  media.load_row = [this](std::int32_t row) { switch_.LoadRow(row); };
  // Does what `emptied` does below for the playlist commands, and also clears the RAM cache, whose
  // frames would otherwise stay after the clip is forgotten.
  media.forget_shown_clip = [this] {
    track_a_.ShowMovie(std::string());
    track_a_.SetSequenceKey(std::string());
    g_sequence_store_a.Clear();
    st_.playing = false;
    cache_->clear();
  };
  RegisterMediaCommands(handlers_, media);
  RegisterThumbnailCommands(handlers_);
  switch_.Connect();

  PlaylistCommandServices rows;
  rows.playlist = &g_playlist;
  rows.current_row = &g_current_playlist_idx;
  rows.request_mutex = &g_req_mut;
  rows.add = [](const std::string& path) { AddToPlaylist(path); };
  rows.select_row = [this](std::int32_t row) { switch_.LoadRow(row); };
  rows.emptied = [this] {
    track_a_.ShowMovie(std::string());
    track_a_.SetSequenceKey(std::string());
    g_sequence_store_a.Clear();
    st_.playing = false;
  };
  rows.clear = [] { ClearPlaylist(); };
  rows.loop_mode = &g_loop_mode;
  rows.continuous = &g_continuous_playback;
  rows.dont_wait_incomplete_shots = &g_dont_wait_incomplete_shots;
  rows.save_session_config = [] {
    SaveSessionConfigMembers(nlohmann::json{{"dont_wait_incomplete_shots", g_dont_wait_incomplete_shots.load()}});
  };
  RegisterPlaylistCommands(handlers_, rows);
  WirePlaylistWindows(rows.select_row, rows.clear, &g_req_mut, cache_, [this](bool on) { st_.ab_mode = on; });
  RegisterPlaylistWindowsStatus(status_blocks_);
  InstallMenus(window_);
  RegisterMenusStatus(status_blocks_, window_);
  WireViewerOverlays(handlers_, status_blocks_);
  status_blocks_.Set("preferences", [] { return PreferencesStatusJson(); });
  status_blocks_.Set("dictation", [] {
    nlohmann::json block = DictationStatusJson();
    block["live_threads"] = DictationThread::LiveThreads().load();
    return block;
  });
  ClearPlaylistHooks clear_hooks;
  clear_hooks.cache = cache_;
  clear_hooks.let_go_of_typed_note = LetGoOfTypedText;
  clear_hooks.delete_track_pictures = [this] {
    for (TrackPicture* t : {&uploader_.a, &uploader_.b}) {
      // Needs the GL context current. The function pointer is tested as well as the texture, and
      // the whole record is reset, so a later upload starts without the old size, scale or index.
      if (t->texture && glDeleteTextures_ext) glDeleteTextures_ext(1, &t->texture);
      *t = TrackPicture();
    }
  };
  clear_hooks.reset_loop_tracks = [this] {
    track_a_.ShowMovie(std::string());
    track_a_.SetSequenceKey(std::string());
    st_.playing = false;
    st_.playhead = 0;
    // Without this the uploader would take its remembered index for a picture that is still there.
    uploader_.ForgetUploads();
  };
  InstallClearPlaylistHooks(std::move(clear_hooks));
  SetEssentialFinishReviewHooks({[](std::int32_t pending) { FinishReviewAsk(pending); },
                                 [] { return g_finish_review.stage == kFinishIdle; }});
  SetNotesFinishReviewAsk([](std::int32_t pending) { FinishReviewAsk(pending); });
}

void FrameLoop::OpenMovie(const std::string& path) {
  // The movie becomes a playlist row (once), probed as any add is, so the
  // clock takes the clip's own rate and the cache knows the review's clips.
  std::int32_t row = FindPlaylistIndexForPath(g_playlist, NormalizePath(path));
  // AddToPlaylist may add nothing. A grown list means the new row is the last one; otherwise row
  // stays -1 and the movie is shown without a row, with no clip rate taken from one.
  if (row < 0) {
    const size_t before = g_playlist.size();
    AddToPlaylist(path);
    if (g_playlist.size() > before) row = static_cast<std::int32_t>(g_playlist.size() - 1);
  }
  g_current_playlist_idx.store(row);
  track_a_.ShowMovie(path);
  track_a_.rate_row = -1;
  if (row >= 0) track_a_.TakeRowRate(row);
  StartVideoCoarseToFineBackgroundCache(path, pool_);
}

void FrameLoop::Run() {
  // Installed before the first pass, because Pass is where the loop goes to sleep and other
  // threads need a way to end that wait.
  InstallWakePoster();
  while (!quit_) Pass();
}

// One turn of the loop. The checks of quit_ after the close request and after automation end the
// turn at once, before a picture is made; a quit asked for later lets the turn present first.
void FrameLoop::Pass() {
  // Thumbnail colour spaces, only when the playlist's lock is free.
  {
    // A try-lock, so a thread busy with the playlist does not stall the picture. Rows passed over
    // now are looked at again in the next turn.
    std::unique_lock<std::recursive_mutex> lock(g_playlist.lock, std::try_to_lock);
    if (lock.owns_lock())
      for (size_t i = 0; i < g_playlist.size(); ++i) ResolveThumbnailColorSpaceForItem(g_playlist[i]);
  }
  ++passes_;
  if (passes_ % 100 == 0) LogTrace("[MainLoop] Loop tick count: " + std::to_string(passes_));
  AudioDeviceKeeper(glfwGetTime());
  static const RedrawLogic::EventPump pump = GlfwEventPump(&InputQueued);
  RedrawLogic::WaitForNextFrame(g_redraw, pump);
  // Taken after the wait, so the pass time measured at the end counts work and not sleep. The
  // viewport reads that time to decide whether there is room for extra GPU uploads.
  const double pass_start = glfwGetTime();
  if (g_first_turn_at < 0) g_first_turn_at = pass_start;

  PeriodicUpkeep();
  Startup::ApplyDetectedInputSpaces(track_a_.ShownClip());
  CloseRequest();
  if (quit_) return;
  LaunchesFromNewPlayers();
  switch_.SessionRestoreStep();
  // Track B of the last session waits for its rows: while the card still
  // offers them over an empty playlist it stays pending, not on screen.
  ApplyTrackBRestoreIfArmed(g_is_restoring_session || (g_last_session_offered && g_playlist.empty()),
                            g_drop_state.load() != 0);
  Automation();
  if (quit_) return;
  PollCdlLoads();
  LoadCubeLutIfAsked();
  Events();
  g_current_playhead_atomic.store(st_.playhead);
  {
    // Track B's frame is A's plus the numbering shift, or A's own when both start together. The
    // sum is made in 64 bits and clamped: playhead 3 with shift -5 gives 0, not -2.
    const std::int64_t shift = g_align_start_frames.load() ? 0 : TrackBFrameShift();
    g_current_playhead_atomic_b.store(
        static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(st_.playhead) + shift, 0, 0x7fffffff)));
  }
  switch_.DropsStep();
  TrackBPinCheckStep(*cache_, [this](bool on) { st_.ab_mode = on; });
  HandFinishedSwfRenders({[this](std::int32_t row) { switch_.LoadRow(row); },
                          [this](const std::string& path) {
                            PutPathOnTrackB(path, *cache_, [this](bool on) { st_.ab_mode = on; });
                          }});
  ApplyLandedClipProbes();
  NoteAttachmentsPump();
  ThumbnailsPass();
  RestoreKeptMediaNotes(ImGui::GetTime());  // the toast's own clock, as its removal and expiry use
  switch_.Step();
  // The paint messages are taken first; no other handler reads the inbox yet.
  PumpSessionInbox();
  ApplyWaitingPaintProposals();
  FlushHeldAnnotations();
  {
    KeyActionsInputs keys;
    keys.st = &st_;
    keys.sv = &services_;
    keys.view = &view_;
    keys.step_b_version = [this](bool next) {
      // A running Compare Selection steps its rows; otherwise B steps through its shot's versions.
      if (StepCompareSelection(next, *cache_, [this](bool on) { st_.ab_mode = on; })) return;
      std::string why;
      if (!StepTrackBVersion(next ? 1 : -1, why) && !why.empty()) LogMsg("[Versions] " + why);
    };
    keys.frames = FrameCount();
    keys.load_row = [this](std::int32_t row) { switch_.LoadRow(row); };
    keys.fullscreen = [this] { return glfwGetWindowMonitor(window_) != nullptr; };
    KeyActionsPass(keys);
  }
  {
    const ImGuiIO& io = ImGui::GetIO();
    ObservePaintToolsFrame(glfwGetTime(), io.MouseDown[0] || io.MouseDown[1]);
  }
  // The picture is settled before the interface is built, so the viewport draws textures uploaded
  // in this same turn and the panels see the new playhead.
  PicturePass(pass_start);
  ServiceContactSheetRings();
  Interface();
  RenderAndPresent(pass_start);
  // Set by menus or keys during the turn; the turn has been presented by now, and Run stops before
  // another one.
  if (st_.quit_requested) quit_ = true;
}

// Housekeeping that need not happen in each turn, followed by the tier step, which does. The
// ledger part runs early when the ring has just given memory back, as waiting would leave the
// cache with old numbers.
void FrameLoop::PeriodicUpkeep() {
  // Every 30th pass, the first included: per-clip tiers and the memory ledger.
  // At the essential level the player, not the user, picks the decoding tier.
  g_essential_decides_decoding.store(g_ui_level.load() <= 0);
  // The ring gives entries back to a filling RAM cache: the ledger counts them now.
  RingFillYieldTick(cache_, st_.playing, st_.playhead, glfwGetTime(), [this] { ledger_due_ = true; });
  if (passes_ % 30 == 1 || ledger_due_) {
    ledger_due_ = false;
    RefreshClipProxyIdxMap(g_playlist);
    RefreshRamFitResidency(g_playlist, *cache_);
    // Bytes held for other layers of the sequence on screen (a movie has none).
    std::uint64_t speculative = 0;
    // Frames of layers other than the shown one are counted by the row's path. With no valid row
    // the path stays empty and 0 is published.
    if (!g_is_video.load()) {
      std::string clip;
      std::int32_t row = g_current_playlist_idx.load();
      if (row >= 0 && static_cast<size_t>(row) < g_playlist.size()) g_playlist.GetItemPath(size_t(row), clip);
      if (!clip.empty()) speculative = cache_->bytes_off_layer(clip, g_active_layer_idx.load());
    }
    g_speculative_share_bytes.store(speculative);
    LedgerInputs li;
    // Counts are raised to 0 before the cast, since -1 would become an enormous unsigned number in
    // the ledger.
    li.decode_workers = static_cast<std::uint64_t>(std::max(0, g_decode_worker_count.load()));
    li.fill_extras_running = static_cast<std::uint64_t>(std::max(0, g_intra_fill_extras_running.load()));
    li.ui_now_s = glfwGetTime();
    li.gpu_shared_bytes = GpuDecodeRamLedgerBytes();
    li.precache_counts = &RamFitPrecacheCounts;
    li.notify = [](const std::string& text) {
      AddLocalNotification(text, NotificationRoleColour("notify_warning"));
    };
    MemoryLedgerTick(cache_, pool_, g_shown_frame_bytes.load(), li);
  }
  const double now = glfwGetTime();
  // The video memory budget is asked for at most once in five seconds.
  if (now - last_vram_refresh_ > 5.0) {
    RefreshVRamRingBudget();
    last_vram_refresh_ = now;
  }
  ProxyScaleStep();
}

// Names what a track holds: the movie's path, else the first file of its sequence, else an empty
// string. The path is copied under its mutex, which is released before the sequence store is
// asked.
std::string FrameLoop::TrackClip(int track) const {
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    if (track == 0 && g_is_video.load()) return g_video_path;
    if (track == 1 && g_is_video_b.load()) return g_video_path_b;
  }
  return (track == 0 ? g_sequence_store_a : g_sequence_store_b).FirstOr("");
}

// Settles the decode scale of the turn. It publishes what automatic tier choice measures (zoom,
// window and screen size, rotation), applies memory fits, picks the tier, and finally compares the
// scale with the last one. The measurements have to come first, or the choice would be made for
// the previous turn's window.
void FrameLoop::ProxyScaleStep() {
  const std::string clip_a = TrackClip(0);
  const std::string clip_b = TrackClip(1);
  const bool movie_a = g_is_video.load();
  const bool movie_b = g_is_video_b.load();
  // A requested RAM fit of the fixed rows.
  if (g_ram_fit_apply_requested.exchange(false)) {
    // exchange() takes the request once, even if it was made several times. The suggestion is
    // copied out so that its mutex is not held while the playlist is changed.
    float scale = 0.0f;
    {
      std::lock_guard<std::mutex> lock(g_ram_fit_mut);
      scale = g_ram_fit.suggested_fixed_scale;
    }
    ApplyRamFitSuggestionToFixedItems(g_playlist, scale);
  }
  // What the smart tier measures the picture against.
  g_shown_px_per_src_px.store(st_.fit ? 0.0 : double(st_.zoom));
  g_tier_fullscreen.store(false);
  // The Scopes window measures the full picture; the colour panel's scope block does not ask for it.
  g_tier_scopes_open.store(g_scope_capture.Visible() && g_scopes_prefs.open);
  // The remainder of a negative number is negative in C++, hence the added 4: -1 becomes 3 and 5
  // becomes 1.
  g_rotation.store((view_.rotation % 4 + 4) % 4);  // quarter turns on both sides
  {
    int ww = 0, wh = 0;
    glfwGetFramebufferSize(window_, &ww, &wh);
    g_viewer_px_w.store(ww);
    g_viewer_px_h.store(wh);
    if (const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor())) {
      g_screen_width.store(mode->width);
      g_screen_height.store(mode->height);
    }
  }
  KevoGpuRenderTick();
  GpuYuvRenderTick();  // before this frame's uploads
  RefreshPreloadWindow(st_.playing, false);
  DiscoverVersionsTick(true);
  RefreshTrackBAnnotations();
  {
    // Track B is fitted by its movie path, or by its sequence key when there is no movie.
    std::string b_fit;
    {
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      if (movie_b) b_fit = g_video_path_b;
    }
    if (b_fit.empty()) b_fit = TrackBSequenceClipKeyOr("");
    ApplyPlaylistRamFit(g_playlist, *cache_, clip_a, b_fit);
  }
  // The proxy index of the pass. A tier chosen in the interface since the
  // last pass (the cache inspector, the RAM fit) is the loop's tier now.
  if (g_proxy_idx.load() != proxy_idx_published_ && proxy_idx_published_ >= 0) st_.proxy_idx = g_proxy_idx.load();
  // proxy_idx_published_ remembers what the loop itself stored, so a different value next turn
  // must be someone else's choice. If the loop published 1 and a window stores 3, st_ takes 3; if
  // st_ goes from 1 to 2 on its own, 2 is published here.
  g_proxy_idx.store(static_cast<std::int32_t>(st_.proxy_idx));
  proxy_idx_published_ = static_cast<std::int32_t>(st_.proxy_idx);
  // At the essential level the automatic tier is used for the turn without touching st_.proxy_idx,
  // so the user's own tier is back when that level is left.
  const std::int64_t idx = g_essential_decides_decoding.load() ? kSmartProxyIdx : st_.proxy_idx;
  const bool automatic = idx == kSmartProxyIdx;
  // The first pass just records the index, and the scale already in g_proxy_scale stands. Later, a
  // fixed tier is written once when it changes, not in each turn.
  if (!automatic && idx != proxy_idx_applied_ && !proxy_first_pass_)
    g_proxy_scale.store(TierScaleForIndex(static_cast<std::int32_t>(idx)));
  proxy_idx_applied_ = idx;
  // The slow-decode tier switched on or off.
  const bool slow = g_slow_decode_tier.load() != 0;
  if (slow != slow_tier_seen_ && !proxy_first_pass_) ResetSlowDecodeCaps();
  slow_tier_seen_ = slow;
  // The clips on screen.
  const std::string seq_a = movie_a ? std::string() : clip_a;
  const std::string seq_b = movie_b ? std::string() : clip_b;
  const std::string mov_a = movie_a ? clip_a : std::string();
  const std::string mov_b = movie_b ? clip_b : std::string();
  const std::int64_t count_a = movie_a ? g_video_total_frames.load() : std::int64_t(g_sequence_store_a.Size());
  const std::int64_t count_b = movie_b ? g_video_total_frames_b.load() : std::int64_t(g_sequence_store_b.Size());
  // Frame counts are part of the test because they can change under the same clip, such as when a
  // movie's length becomes known. Turning automatic mode on also counts as a change.
  const bool changed = seq_a != seen_seq_a_ || seq_b != seen_seq_b_ || mov_a != seen_movie_a_ ||
                       mov_b != seen_movie_b_ || count_a != seen_count_a_ || count_b != seen_count_b_ ||
                       (automatic && !was_automatic_);
  was_automatic_ = automatic;
  if (changed) {
    seen_seq_a_ = seq_a;
    seen_seq_b_ = seq_b;
    seen_movie_a_ = mov_a;
    seen_movie_b_ = mov_b;
    seen_count_a_ = count_a;
    seen_count_b_ = count_b;
    if (!movie_a) {
      int w = 0, h = 0;
      if (!seq_a.empty()) {
        const std::string key = ClipKeyOf(NormalizePath(seq_a));
        // `known` tells a remembered size from one still to be read. The file is read with the
        // mutex released, since that can be slow; a failed read gives 0 by 0 and is not
        // remembered, so a later change tries again.
        bool known = false;
        {
          std::lock_guard<std::mutex> lock(g_source_res_mut);
          auto it = g_source_res_cache.find(key);
          if (it != g_source_res_cache.end()) {
            w = it->second.first;
            h = it->second.second;
            known = true;
          }
        }
        if (!known && GetImageResolution(seq_a, w, h)) {
          std::lock_guard<std::mutex> lock(g_source_res_mut);
          g_source_res_cache[key] = {w, h};
        } else if (!known) {
          w = h = 0;
        }
      }
      g_source_native_width.store(w);
      g_source_native_height.store(h);
    }
  }
  if (automatic) {
    // Asked again in every pass of automatic mode; a pending answer makes
    // the next pass see a change.
    bool pending = false;
    float s = 0.0f;
    // The scale is replaced when an answer is returned; otherwise the previous one stays in use.
    if (MemoizedOnScreenProxyScale(clip_a, movie_a, clip_b, movie_b, st_.ab_mode, s, pending)) g_proxy_scale.store(s);
    if (pending) {
      seen_seq_a_.clear();
      seen_movie_a_.clear();
      seen_count_a_ = -1;
    }
  }
  UpdateDecodeSpeedAndSlowDecodeTier(st_.playing, clip_a);
  // Read notices of the movie threads (shortened clips, frames that keep failing).
  DrainVideoReadNotices();
  // Re-tier.
  const float scale = g_proxy_scale.load();
  if (scale != retier_scale_) {
    const float old = retier_scale_;
    retier_scale_ = scale;
    // Stays set until RowUpkeep finds the picture on screen at the wanted scale.
    g_proxy_retier_pending.store(true);
    // When the new scale is smaller, the frames already held at the larger one are kept until
    // replacements arrive, so the picture does not vanish meanwhile. Going up, this step is
    // skipped.
    if (scale <= old) {
      float keep = 0.0f;
      if (!clip_a.empty() && TrackTierToKeep(clip_a, movie_a, scale, keep))
        KeepOldTierUntilReplaced(*cache_, clip_a, keep, st_.playhead, 0, st_.reverse);
      if (!clip_b.empty() && TrackTierToKeep(clip_b, movie_b, scale, keep))
        KeepOldTierUntilReplaced(*cache_, clip_b, keep, st_.playhead, 0, st_.reverse);
    }
    // Frames waiting in the queue were decoded at the old scale and are thrown away. Their
    // requests are forgotten as well, because RequestTrackFrame turns down a key it believes is
    // still under way.
    SharedFrame f;
    while (upload_queue.try_pop(f))
      if (f) ForgetRequest(f->id);
    uploader_.ForgetUploads();
  }
  st_.proxy_scale = scale;
  proxy_first_pass_ = false;
}

// Answers a request to close in steps: an answer already given, then unpublished notes, then
// unsaved changes. A step that needs the user takes the request back and leaves; the loop goes on
// and the question is drawn as part of the interface.
void FrameLoop::CloseRequest() {
  KeepCleanFingerprint(glfwGetTime());
  if (g_close_now) {
    LogMsg("[MainLoop] the window closes after the answer to the close question");
    quit_ = true;
    return;
  }
  if (!glfwWindowShouldClose(window_)) return;
  LogMsg("[MainLoop] the window was asked to close");
  // Unpublished notes or dictated drafts not validated: asked first, once per count.
  if (g_review_dir.empty() && FinishCloseAsks()) {
    // GLFW keeps the flag set until it is cleared, and the request would be handled again in the
    // next turn. A minimised window is restored because the question would not be seen in it.
    glfwSetWindowShouldClose(window_, GLFW_FALSE);
    if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) glfwRestoreWindow(window_);
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
    return;
  }
  if (DecideCloseNow(!g_review_dir.empty()) == CloseAnswer::Close) {
    quit_ = true;
    return;
  }
  // Notes or drawings differ from the last clean state: the user decides.
  glfwSetWindowShouldClose(window_, GLFW_FALSE);
  if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) glfwRestoreWindow(window_);
  g_close_question_wanted = true;
  LogMsg("[MainLoop] the close waits for the answer to \"Save your notes before closing?\"");
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

namespace {

// Tests for the link scheme at the start, whatever its case: "VestrelReview:a" matches. Just the
// argument is lowered, so the constant has to stay in lower case. The cast to unsigned char is
// required, as tolower is undefined for negative values.
bool IsLinkName(const std::string& s) {
  static const std::string scheme = "vestrelreview:";
  if (s.size() < scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i)
    if (static_cast<char>(std::tolower(static_cast<unsigned char>(s[i]))) != scheme[i]) return false;
  return true;
}

}  // namespace

// Takes what later starts of the player handed over. A batch of one link is kept for the tracker;
// other batches wait in g_instance_waiting and are opened in order of arrival, unless a popup is
// open, in which case they stay for a later turn.
void FrameLoop::LaunchesFromNewPlayers() {
  std::vector<std::string> batch;
  while (g_instance_server.PopBatch(batch)) {
    if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) glfwRestoreWindow(window_);
    glfwFocusWindow(window_);
    if (!glfwGetWindowAttrib(window_, GLFW_FOCUSED)) glfwRequestWindowAttention(window_);
    if (batch.size() == 1 && IsLinkName(batch.front())) {
      g_launch_links.push_back(batch.front());
      LogMsg("[Instance] link from a new launch kept for the tracker: " + batch.front());
      continue;
    }
    g_instance_waiting.push_back(std::move(batch));
    // A vector that was moved from has no specified content, so it is emptied before it is filled
    // again.
    batch.clear();
  }
  // A question on screen is answered first; the loop looks again soon.
  if (!g_instance_waiting.empty() && ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) {
    // Asks for another turn in a quarter of a second; without it a sleeping loop might not notice
    // that the popup has closed.
    RedrawLogic::WakeAt(glfwGetTime() + 0.25);
    return;
  }
  for (const std::vector<std::string>& waiting : g_instance_waiting) {
    for (const std::string& path : waiting) LogMsg("[Instance] opening \"" + path + "\" from a new launch");
    // Opened from the desktop: plays at once when the preference says so.
    if (PlayFilesOnOpen()) g_start_playing_after_load.store(true);
    // The play flag is raised before the call so that a load made inside it finds it. A negative
    // result means the batch opened no row, and the flag is withdrawn, or an unrelated load later
    // on would start playing.
    if (OpenInstanceBatch(waiting, [this](std::int32_t row) { switch_.LoadRow(row); }) < 0)
      g_start_playing_after_load.store(false);
  }
  g_instance_waiting.clear();
}

void FrameLoop::Automation() {
  // A new client knows nothing of the old one's request keys: they are
  // forgotten before its first request is served.
  EarlierNotesFrameStart(IpcClientChanged(last_client_, ipc_->ConnectionId()));
  // An unanswered request shows as such on time, without input meanwhile.
  if (const double due = EarlierNotesNextTimeout(); due >= 0.0) RedrawLogic::WakeAt(glfwGetTime() + due);
  ServeIpcRequests(*ipc_, handlers_);
  // Copied at once, so that a quit command ends the turn right after this step.
  if (st_.quit_requested) quit_ = true;
}

void FrameLoop::Events() {
  for (const std::string& line : events_.Next(st_.playhead, services_.shot_first_number(), st_.playing))
    ipc_->BroadcastEvent(line);
  TickIpcPortRetry(*ipc_, g_ipc_port_retry, ipc_port_, glfwGetTime());
  // A negative time means no retry of the port is due; otherwise the loop is woken for it even
  // without input.
  const double wake = IpcPortRetryWakeAt(g_ipc_port_retry);
  if (wake >= 0.0) RedrawLogic::WakeAt(wake);
}

// Copies the loop's record into the globals, and has to run before PlanCache, which reads the in
// and out points, reverse state and A/B state of the turn from there or alongside them. Points are
// clamped to 32 bits, with -1 as the lowest value.
void FrameLoop::PublishPlayback() {
  // The loop's own record (changed by automation and the viewport) is what
  // the other subsystems read through these globals.
  g_in_point.store(static_cast<std::int32_t>(std::clamp<std::int64_t>(st_.in_point, -1, 0x7fffffff)));
  g_out_point.store(static_cast<std::int32_t>(std::clamp<std::int64_t>(st_.out_point, -1, 0x7fffffff)));
  g_loop_playback.store(st_.loop);
  g_target_fps_idx.store(st_.fps_idx);
  g_custom_fps.store(st_.custom_fps);
  g_is_playing_reverse.store(st_.reverse);
  g_ab_mode_on.store(st_.ab_mode);
  g_ab_view_now.store(g_viewer_compare.ab_view);
  // A track picked for the metadata holds only for the A/B view it was made in.
  MetadataModeThisFrame();
  // scrub_start_ holds the frame a drag began on and is negative while there is none; the same
  // test is used throughout the loop.
  g_scrubbing_now.store(scrub_start_ >= 0.0f);
}

// Names the two clips of the turn and works out what to cache and in which order. clip_a_ and
// clip_b_ are read by the later steps, from frame requests to the timeline. They fall back to
// "seq" and "seq_b", so they are not left empty when nothing is loaded.
void FrameLoop::PlanCache() {
  // Clip paths of the pass.
  clip_a_ = "seq";
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    if (g_is_video.load() && !g_video_path.empty()) clip_a_ = g_video_path;
  }
  if (!g_is_video.load()) {
    // The sequence on screen names the clip until the switch installs the next.
    const std::int32_t row = g_current_playlist_idx.load();
    std::string path;
    if (!track_a_.seq.empty())
      clip_a_ = track_a_.seq;
    else if (row >= 0 && static_cast<size_t>(row) < g_playlist.size() && g_playlist.GetItemPath(size_t(row), path))
      clip_a_ = path;
    else
      clip_a_ = g_sequence_store_a.FirstOr("seq");
  }
  clip_b_ = "seq_b";
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    if (g_is_video_b.load() && !g_video_path_b.empty()) clip_b_ = g_video_path_b;
  }
  if (!g_is_video_b.load()) clip_b_ = g_sequence_store_b.FirstOr("seq_b");
  // Normalised here once, as frame ids for requests are built from these names and have to match
  // those in the cache.
  clip_a_ = NormalizePath(clip_a_);
  clip_b_ = NormalizePath(clip_b_);

  const std::int32_t count = FrameCount();
  CachePlanInputs in;
  in.clip_a = clip_a_;
  in.clip_b = clip_b_;
  in.movie_a = g_is_video.load();
  in.movie_b = g_is_video_b.load();
  in.playhead = st_.playhead;
  in.count_a = count;
  // Here track B's length counts when it is a movie; for a sequence it is 0 and the range is A's
  // own length.
  in.count_b = static_cast<std::int32_t>(std::clamp<std::int64_t>(g_video_total_frames_b.load(), 0, 0x7fffffff));
  if (!in.movie_b) in.count_b = 0;
  in.range_length = st_.ab_mode ? std::max(in.count_a, in.count_b) : in.count_a;
  in.layer_a = in.movie_a ? 0 : g_active_layer_idx.load();
  in.layer_b = in.movie_b ? 0 : g_active_layer_idx_b.load();
  in.ab_mode = st_.ab_mode;
  in.hide_viewport = g_hide_viewport_glitch.load() || g_playlist_transitioning.load();
  in.matrix_generation = g_matrix_generation.load();
  in.playlist_generation = g_playlist.rows_revision.load();
  in.unprobed_rows = g_unprobed_item_paths.size();
  in.current_row = in.movie_a ? -1 : g_current_playlist_idx.load();
  in.allowance_bytes = g_cache_allowance_bytes.load();
  PlayOrderInputs& o = in.order;
  o.playing = st_.playing;
  o.reverse = st_.reverse;
  o.loop_mode = g_loop_mode.load();
  o.loop_playback = st_.loop;
  o.continuous = g_continuous_playback.load();
  o.dont_wait_incomplete = g_dont_wait_incomplete_shots.load();
  o.missed_this_pass = play_.shot.missed_this_pass;
  o.missed_last_pass = play_.shot.missed_last_pass;
  o.stalled_passes = play_.shot.stalled_passes;
  o.playlist_generation = in.playlist_generation;
  o.current_row = g_current_playlist_idx.load();
  o.rows = static_cast<std::int32_t>(g_playlist.size());
  o.in_point = g_in_point.load();
  o.out_point = g_out_point.load();
  o.fps_idx = st_.fps_idx;
  o.custom_fps = st_.custom_fps;
  o.align_start_frames = g_align_start_frames.load();
  o.b_shift = TrackBFrameShift();
  o.shown_frame_bytes = g_shown_frame_bytes.load();
  o.next_row_with_media = [](std::int32_t d, bool wrap) { return NextPlaylistRowWithMedia(d, wrap); };
  // Handed over as functions, so gathering the rows' facts or a clip's neighbours costs nothing
  // unless the plan asks for them.
  in.row_facts = [] { return PrefetchRowFactsOf(g_playlist); };
  in.related_of = [](const std::string& clip) { return MatrixNeighbourPaths(clip); };
  in.listed_frames = [](const std::string& key) {
    std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
    auto it = g_sequence_cache.find(key);
    // A sequence not listed yet reports 0 frames; the size is capped before it is narrowed to 32
    // bits.
    return it == g_sequence_cache.end() ? 0 : static_cast<std::int32_t>(std::min<size_t>(it->second.size(), 0x7fffffff));
  };
  PlanCacheForPass(plan_, in, *cache_);
  g_shot_loops_at_end.store(plan_.loops_at_end);
}

// Turns decoded frames into this turn's picture. The stages depend on each other: the drain fills
// the cache that the clock's hold and the lookup read, the clock moves the playhead, the lookup
// uses the moved playhead, and requests go out last for what is still absent.
void FrameLoop::PicturePass(double now) {
  PublishPlayback();
  PlanCache();

  const std::int32_t count = FrameCount();
  // In and out points: the current row's own, else the whole clip. They are
  // known before the drain: the GPU frame ring judges each offered frame by
  // the loop it belongs to.
  const std::int32_t row = g_current_playlist_idx.load();
  if (row >= 0 && static_cast<size_t>(row) < g_playlist.size() && count > 0) {
    PlaylistItem item;
    // Works on a copy of the row, so the playlist is not locked while the points are compared.
    if (g_playlist.GetItemCopyForViews(static_cast<size_t>(row), item)) {
      RowPointsIn pi;
      pi.current_row = row;
      pi.range_length = count;
      pi.row_in = item.in_frame;
      pi.row_out = item.out_frame;
      pi.row_frames = item.duration_frames;
      pi.live_in = st_.in_point;
      pi.live_out = st_.out_point;
      const RowPointsOut po = RowPointsStep(upkeep_, pi);
      // Locked points keep their values when the shot changes.
      if (po.load_live && !g_lock_in_out) {
        // A row without an out point gets the last frame: 100 frames give 99.
        st_.in_point = po.live_in;
        st_.out_point = po.live_out >= 0 ? po.live_out : count - 1;
      }
      if (po.store_in || po.store_out) {
        std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
        // The lock was free since the copy was made, so the row may be gone and the size is tested
        // again before writing.
        if (static_cast<size_t>(row) < g_playlist.size()) {
          if (po.store_in) g_playlist[size_t(row)].in_frame = po.row_in;
          if (po.store_out) g_playlist[size_t(row)].out_frame = po.row_out;
        }
        // The points are kept in the last session: saved once they settle,
        // so a crash does not take them with it.
        inout_save_at_ = now + 1.0;
      }
    }
    if (track_a_.rate_row != row) track_a_.TakeRowRate(row);
  } else if (count != track_a_.known_count && count > 0 && !g_lock_in_out) {
    // A clip without a playlist row has no stored points; when its length changes they are set to
    // the whole clip, 0 to 239 for 240 frames.
    st_.in_point = 0;
    st_.out_point = count - 1;
  }
  // A count of 0 while a clip loads does not replace the known one, so the same clip coming back
  // is not taken for a new length.
  if (count > 0) track_a_.known_count = count;
  // A change moves the save one second ahead again, and a held button delays it further. Dragging
  // a point along the timeline therefore ends in one save rather than one for each step.
  if (inout_save_at_ > 0.0 && now >= inout_save_at_ && !ImGui::IsAnyMouseDown()) {
    inout_save_at_ = -1.0;
    SaveSessionConfig(st_.playhead);
  }
  ProbeNextResumedRow(g_shown_frame_a.load() >= 0, st_.playing);
  std::uint64_t offered = 0;
  // A drained frame can change the picture only when it is the frame shown;
  // the background fill's other frames go to the cache unseen.
  drained_shown_ = false;
  const std::int32_t shown_now = FrameShownForPlayhead(st_.playhead, FrameCount());
  int seen_of_a = 0;
  // Called by the drain for frames of track A's clip. It notes whether the picture on screen could
  // have changed and offers the frame to the GPU ring. It captures locals of this function and is
  // used just while they exist.
  auto offer = [&](const SharedFrame& f) {
    ++seen_of_a;
    if (!f || st_.ab_mode || track_a_.movie.empty() || f->id.path != track_a_.movie || f->id.frame == shown_now)
      drained_shown_ = true;
    // The GPU frame ring holds movie frames, and the card's pictures of packed .kvfx frames, which
    // the on-screen upload then copies rather than decoding them again.
    const bool packed = f->gpu_tag == GpuTag::kKevoGpu;
    if (track_a_.movie.empty() && !packed) return;
    const std::string& ring_clip = track_a_.movie.empty() ? f->id.path : track_a_.movie;
    const RingFrame rf = RingFrameOf(*f);
    const std::uint64_t k = VRamRingBytesOf(rf);
    const bool allowed = RingOfferAllowed(offered, k, st_.playing, g_vram_ring_budget_bytes.load(), f->id.frame,
                                          st_.playhead, count);
    // Added before the verdict is looked at, so a refused frame uses up part of the turn's bound
    // too.
    offered += f->byte_count;
    if (!allowed) return;
    RingClipFacts facts;
    facts.is_movie = !track_a_.movie.empty();
    facts.movie_total_frames = facts.is_movie ? count : 0;
    facts.in_point = static_cast<std::int32_t>(st_.in_point);
    facts.out_point = static_cast<std::int32_t>(st_.out_point);
    facts.playing = st_.playing;
    MaybeUploadToVRamRing(rf, ring_clip, st_.playhead, count, facts);
  };
  SlowTurnEnter(2, glfwGetTime());
  // Track B's frames are kept for the clip B holds now (the last plan's key).
  const DrainResult d = DrainDecodedFrames(*cache_, ShownClipA(), TrackBHoldsClip() ? clip_b_ : std::string(), 64, offer);
  // The cover drawn over a clip change is lifted by the first freshly decoded frame of the clip
  // now shown; frames of other clips do not lift it.
  if (d.active_clip_frame && g_hide_viewport_glitch.load()) {
    g_hide_viewport_glitch.store(false);
    switch_.Uncovered();
    LogMsg("[Switch] viewport shown: fresh decode of the active clip");
    LogSwitchViewportShown("fresh decode of the active clip");
  }
  // A full batch means the queue may hold more. RenderAndPresent counts it as activity, so the
  // loop comes back soon for the rest.
  full_batch_ = d.taken >= 64;
  drained_this_pass_ = d.taken;
  // Frames of another clip (track B's) may be on screen too.
  if (d.cached > seen_of_a) drained_shown_ = true;
  // The strip's pictures wait for the launch's first picture, as the cards
  // do: their first drawing would compile a shader in its turn.
  if (FirstPictureWaitOver(now)) DrainStripThumbnails();
  // Kept so that the audio can compare the playhead before and after the step.
  const std::int32_t before = st_.playhead;

  PlaybackStepInputs in;
  in.now = now;
  in.playing = st_.playing;
  in.reverse = st_.reverse;
  in.playhead = st_.playhead;
  in.frame_count = count;
  // The frame shown by the previous turn, as this turn has not uploaded anything yet.
  in.shown_frame = shown_a_;
  in.fps_idx = st_.fps_idx;
  in.custom_fps = st_.custom_fps;
  in.in_point = static_cast<std::int32_t>(st_.in_point);
  in.out_point = static_cast<std::int32_t>(st_.out_point);
  in.loop_mode = g_loop_mode.load();
  in.loop_playback = st_.loop;
  in.continuous = g_continuous_playback.load();
  in.rows = static_cast<std::int32_t>(g_playlist.size());
  in.current_row = row;
  in.dont_wait_incomplete = g_dont_wait_incomplete_shots.load();
  // A sequence may start at once; a movie waits until its metadata is loaded.
  in.latch_a = track_a_.movie.empty() || g_metadata_loaded.load();
  in.movie_a = !track_a_.movie.empty();
  in.preload_all_to_ram = g_preload_all_to_ram.load();
  const PlayRange range{in.in_point, in.out_point, in.reverse};
  const float fps = PlaybackRateFor(in.fps_idx, in.custom_fps);
  // The cold-start hold of a movie filled into RAM: wait for the next frames.
  SlowTurnEnter(3, glfwGetTime());
  // A playing movie may have its clock held until enough frames ahead of the playhead are in RAM.
  // A hold keeps the playhead where it is, and the missed-frame counters below leave such turns
  // out.
  if (st_.playing && !track_a_.movie.empty() && count > 0) {
    ColdPlayInputs cp;
    cp.playing = st_.playing;
    cp.gate = PlaybackGateResult::Open;
    cp.clip = track_a_.movie;
    cp.is_movie = true;
    cp.playhead = st_.playhead;
    cp.frame_count = count;
    cp.range = range;
    cp.loop_mode = in.loop_mode;
    cp.looping = in.loop_playback || in.loop_mode != 0;
    cp.preload_all_to_ram = in.preload_all_to_ram;
    cp.film_intra = g_film_a_intra.load();
    cp.film_intra_key = g_film_a_intra_key.load();
    cp.fill_lead = g_intra_fill_lead_a.load();
    cp.now = now;
    in.hold = ColdPlayHolds(cp, cache_);
  }
  // Every step of the Steps grid keeps pace with the playhead.
  if (StepsGateHolds(st_.playing, st_.playhead, in.in_point, in.out_point, st_.reverse)) {
    // Either hold is enough. The waiting flag is set here because ColdPlayHolds has no part in
    // this reason.
    in.hold = true;
    g_is_waiting_for_cache.store(true);
  }
  in.next_row_with_media = [](int d, bool wrap) { return NextPlaylistRowWithMedia(d, wrap); };
  in.realtime = g_realtime_playback.load();
  // A one-frame still stays its set time before playlist playback moves on.
  in.end_hold = [&] {
    // A sequence of one frame counts as a still, unless it is being compared with track B.
    StillEndInputs still;
    still.is_still = track_a_.movie.empty() && !st_.ab_mode && count == 1;
    still.continuous = g_continuous_playback.load();
    still.row = g_current_playlist_idx.load();
    still.still_seconds = g_still_seconds.load();
    return StillHoldsAtEnd(now, fps, still);
  };
  // These functions refer to local variables, so `in` must not be kept beyond this call.
  in.start_of_play_clock = [&](double acc, double dt) {
    return StartOfPlayClock(acc, dt, now, fps, st_.playhead, shown_a_, count, st_.playhead < count,
                            std::int32_t(passes_), range, !track_a_.movie.empty());
  };
  // The step returns the new state instead of changing st_. The lines below write it back, and the
  // globals read by the audio and the readers are stored after that, so they show this step's
  // result.
  last_step_ = RunPlaybackStep(play_, in);
  for (const std::string& line : last_step_.log_lines) LogMsg(line);
  g_shot_last_end = play_.last_end;
  st_.playhead = last_step_.playhead;
  st_.playing = last_step_.playing;
  st_.reverse = last_step_.reverse;
  g_is_playing_reverse.store(st_.reverse);
  g_current_playback_fps.store(last_step_.fps);
  g_play_fps_atomic.store(last_step_.fps);
  g_play_accumulator_atomic.store(play_.accumulator);
  g_audio_settings.volume.store(st_.volume);
  g_audio_settings.enabled.store(st_.audio_enabled);
  g_audio_settings.track_a.store(st_.show_audio_a);
  g_audio_settings.reverse.store(st_.reverse);
  // Kept for RequestFrames, which joins it with the global flag; the seek still counts there if a
  // reader has already taken that flag.
  seek_asked_a_ = last_step_.seek_a;
  if (last_step_.seek_a) g_streaming_seek_requested.store(true);
  // Playback has run on into another row. The path lookup confirms that the row still exists
  // before it is loaded.
  if (last_step_.load_row >= 0) {
    std::string path;
    if (g_playlist.GetItemPath(static_cast<size_t>(last_step_.load_row), path)) LoadRow(last_step_.load_row);
  }
  // The audio callback reads the clock between passes: the playhead of this
  // step, beside this step's accumulator.
  g_current_playhead_atomic.store(st_.playhead);
  AudioAfterPlaybackStep({before, st_.playhead, last_step_.audio_start, last_step_.seek_a});

  // The frame each track shows.
  SharedFrame frame;
  std::int32_t index = -1;
  const std::string& shown_clip = ShownClipA();
  const std::int32_t shown_layer = track_a_.movie.empty() ? g_active_layer_idx.load() : 0;
  if (!shown_clip.empty() && count > 0) {
    // The frame due is the playhead's, unless the track is locked to a frame of this same clip,
    // which then wins.
    const std::int32_t due = FrameUnderLock(g_frame_lock.lock_a, g_frame_lock.clip_a, g_frame_lock.frame_a, shown_clip,
                                            FrameShownForPlayhead(st_.playhead, count), count);
    frame = cache_->get(FrameID(shown_clip, due, shown_layer));
    const bool usable = frame && frame->complete() && !frame->placeholder;
    if (st_.playing)
      CountMissedFrame(play_.shot, due, usable, last_step_.gate == GateVerdict::Holding || in.hold, false);
    index = due;
    if (frame && frame->placeholder && st_.playing && uploader_.a.alloc_width > 1 && uploader_.a.last_index >= 0 &&
        !uploader_.a.last_placeholder)
      frame.reset();
    if (!frame || !frame->complete()) {
      // Counted when a frame was due and absent; a turn in which the clock was held is not a miss.
      if (st_.playing && last_step_.gate != GateVerdict::Holding && !in.hold) g_loop_iterations_missed.fetch_add(1);
      auto look = [&](std::int32_t f) {
        SharedFrame c = cache_->get(FrameID(shown_clip, f, shown_layer));
        if (!c) return CachedLook::Absent;
        return (c->complete() && !c->placeholder) ? CachedLook::Usable : CachedLook::Unusable;
      };
      // When paused, the list of cached frames is supplied so that a more distant one can stand
      // in. While playing it is left empty and the search relies on `look` alone.
      const std::vector<std::int32_t> cached =
          st_.playing ? std::vector<std::int32_t>() : cache_->get_cached_frames(shown_clip, shown_layer);
      const std::int32_t stand_in = StandInFrame(due, uploader_.a.last_index, st_.playing, st_.reverse,
                                                 in.in_point, in.out_point, look, cached);
      frame.reset();
      index = -1;
      if (stand_in >= 0) {
        SharedFrame c = cache_->get(FrameID(shown_clip, stand_in, shown_layer));
        if (c && c->complete()) {
          frame = c;
          index = stand_in;
        }
      }
    }
  }
  cache_->set_playing(st_.playing);
  uploads_this_pass_ = uploader_.UploadA(frame, index) ? 1 : 0;
  NoteShownFrameA(frame);
  // The shown frame's strip thumbnail waits for the launch's first picture:
  // its sampling, and its first drawing's shader compile, would hold it back.
  if (FirstPictureWaitOver(now)) ThumbnailOfShownFrame(shown_clip, frame, index);
  shown_a_ = g_shown_frame_a.load();
  g_shown_frame_bytes.store(g_shown_frame_bytes_a.load());
  presented_real_ = frame && frame->complete() && !frame->placeholder;
  ShowTrackBFrame();
  FeedAbDifferenceBand();

  SeekTracePass();
  RequestFrames();
  ClipUnderPlayhead();
  RowUpkeep();
}

// Picks the timeline clip at the playhead and loads its view into st_. A clip covers first_frame
// up to but not including end_frame: with clips 0-10 and 10-25, playhead 10 belongs to the second.
// A playhead outside them takes the last clip.
void FrameLoop::ClipUnderPlayhead() {
  clip_index_ = -1;
  if (st_.clips_a.empty()) return;
  clip_index_ = static_cast<std::int32_t>(st_.clips_a.size()) - 1;
  for (size_t i = 0; i < st_.clips_a.size(); ++i) {
    const LoopClipView& c = st_.clips_a[i];
    if (st_.playhead >= c.first_frame && st_.playhead < c.end_frame) {
      clip_index_ = static_cast<std::int32_t>(i);
      break;
    }
  }
  const LoopClipView& c = st_.clips_a[size_t(clip_index_)];
  st_.fit = c.fit;
  st_.zoom = c.zoom;
  st_.pan_x = c.pan_x;
  st_.pan_y = c.pan_y;
}

// The other half of ClipUnderPlayhead: after the interface has run, changed zoom, pan and fit go
// back to the same clip and to the current row. Nothing is written during a row change, when the
// live view and the row index need not belong together.
void FrameLoop::WriteBackClipAndRow() {
  if (g_playlist_transitioning.load()) return;
  if (clip_index_ >= 0 && static_cast<size_t>(clip_index_) < st_.clips_a.size()) {
    LoopClipView& c = st_.clips_a[size_t(clip_index_)];
    c.fit = st_.fit;
    c.zoom = st_.zoom;
    c.pan_x = st_.pan_x;
    c.pan_y = st_.pan_y;
  }
  // The current row keeps its own copy of the live view, grade and rate.
  const std::int32_t row = g_current_playlist_idx.load();
  if (row < 0) return;
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  if (static_cast<size_t>(row) >= g_playlist.size()) return;
  PlaylistItem& r = g_playlist[size_t(row)];
  // A changed grade or view makes the row's thumbnails out of date.
  MarkRowRegradeFromLiveView(g_playlist, row,
                             {gdata.grade_a, view_.par_idx, view_.custom_par, st_.flip_h, view_.flip_v, view_.rotation},
                             glfwGetTime());
  // Written after the regrade mark above, which gets the live values while the row still holds the
  // old ones. In the other order there would be no difference left to see.
  r.has_saved_settings = true;
  r.grading = gdata.grade_a;
  r.par_idx = view_.par_idx;
  r.custom_par = view_.custom_par;
  r.zoom = st_.zoom;
  r.pan_x = st_.pan_x;
  r.pan_y = st_.pan_y;
  r.fit_mode = st_.fit;
  r.flip_h = st_.flip_h;
  r.flip_v = view_.flip_v;
  r.rotation = view_.rotation;
  r.target_fps_idx = st_.fps_idx;
  r.custom_fps = st_.custom_fps;
}

// b_picture_clip_ names the clip whose picture is in track B's texture. The viewport draws B just
// while that name equals clip_b_, so it is cleared whenever the texture stops belonging to the
// clip held.
void FrameLoop::ShowTrackBFrame() {
  // B follows A's playhead through the numbering shift; the nearest cached
  // frame stands in while the due one decodes, so the wipe never shows black
  // once B has a picture.
  if (!st_.ab_mode || !TrackBHoldsClip() || clip_b_.empty()) {
    uploader_.UploadB(nullptr, -1);
    b_picture_clip_.clear();
    return;
  }
  const bool movie = g_is_video_b.load();
  const std::int64_t n = movie ? g_video_total_frames_b.load() : std::int64_t(g_sequence_store_b.Size());
  const std::int32_t count = static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, 0x7fffffff));
  if (count <= 0) {
    uploader_.UploadB(nullptr, -1);
    b_picture_clip_.clear();
    return;
  }
  // Movies have a single layer, numbered 0; the chosen layer applies to sequences. This must match
  // the id used when the frame was requested, or the lookup finds nothing.
  const std::int32_t layer = movie ? 0 : g_active_layer_idx_b.load();
  const std::int32_t due = FrameUnderLock(g_frame_lock.lock_b, g_frame_lock.clip_b, g_frame_lock.frame_b, clip_b_,
                                          TrackBFrameOf(st_.playhead, count, g_align_start_frames.load()), count);
  SharedFrame f = cache_->get(FrameID(clip_b_, due, layer));
  std::int32_t index = due;
  if (!f || !f->complete()) {
    f.reset();
    index = -1;
    // While playing no neighbour is looked for: the previous picture stays up until the due frame
    // arrives.
    if (!st_.playing) {
      std::int32_t best = -1;
      // Takes the cached frame nearest to the due one: with 12, 18 and 23 cached and 20 due, the
      // distances are 8, 2 and 3 and 18 is chosen. On a tie the first one found stays.
      for (const std::int32_t c : cache_->get_cached_frames(clip_b_, layer))
        if (best < 0 || std::abs(c - due) < std::abs(best - due)) best = c;
      if (best >= 0) {
        SharedFrame c = cache_->get(FrameID(clip_b_, best, layer));
        if (c && c->complete()) {
          f = c;
          index = best;
        }
      }
    }
  }
  if (!f) {
    // No frame of the new clip is there yet. The name is cleared so that the old clip's picture is
    // not passed off as the new one's.
    if (b_picture_clip_ != clip_b_) b_picture_clip_.clear();
    return;  // the last picture of this clip stays
  }
  uploader_.UploadB(f, index);
  // The name is set after the upload has produced a texture, not before.
  if (uploader_.b.last_index >= 0 && uploader_.b.texture) b_picture_clip_ = clip_b_;
}

// Fills the view facts the paint tools share and draws the notes' drawings. SelectionStep and the
// painting step read the same facts later in this frame, so this has to run before them. With no
// picture drawn, nothing is updated.
void FrameLoop::DrawPictureAnnotations() {
  if (!g_picture_rect.drawn) return;
  PaintViewFacts& v = g_paint_view;
  v.ab_mode = st_.ab_mode && TrackBHoldsClip();
  v.ab_view = g_viewer_compare.ab_view;
  v.swipe = g_ab_swipe;
  v.angle = g_ab_angle;
  v.flip_h = view_.flip_h;
  v.flip_v = view_.flip_v;
  v.rotation = (view_.rotation % 4 + 4) % 4;
  v.playing = st_.playing;
  v.reverse = st_.reverse;
  v.loop_mode = g_loop_mode.load();
  v.shot_loops = g_shot_loops_at_end.load();
  v.frames_a = FrameCount();
  v.in_point = st_.in_point;
  v.out_point = st_.out_point;
  v.picture_hovered = g_picture_rect.hovered;
  v.ui_scale = g_dpi_scale.load();
  v.tex_width = uploader_.a.tex_width;
  v.tex_height = uploader_.a.tex_height;
  // The drawings belong to the picture on screen, which may trail the playhead.
  const std::int32_t shown = g_shown_frame_a.load();
  // The ring's texture is the playhead's own frame; otherwise the uploaded frame counts, and
  // before a first upload the playhead does.
  const std::int32_t frame = ring_drawn_ ? FrameShownForPlayhead(st_.playhead, FrameCount())
                                         : (shown >= 0 ? shown : st_.playhead);
  RenderViewportAnnotations(ImGui::GetWindowDrawList(), ImVec2(g_picture_rect.x, g_picture_rect.y),
                            ImVec2(g_picture_rect.w, g_picture_rect.h), frame);
}

void FrameLoop::FeedAbDifferenceBand() {
  // The difference belongs to the wipe view of a comparison.
  if (!st_.ab_mode || g_viewer_compare.ab_view != 1) g_viewer_compare.ab_difference = false;
  // The exact difference depends on the plain one, which the line above may just have switched
  // off.
  g_viewer_compare.ab_true_difference = g_viewer_compare.ab_true_difference && g_viewer_compare.ab_difference;
  AbDifferenceFrame f;
  f.ab_mode = st_.ab_mode && TrackBHoldsClip();
  f.ab_view = g_viewer_compare.ab_view;
  f.difference = g_viewer_compare.ab_difference;
  f.playing = st_.playing;
  f.transitioning = g_playlist_transitioning.load();
  // A fill thread that waits is no competition; one that decodes is.
  f.fill_running = FillStateOf(clip_a_).rfind("decoding", 0) == 0 || FillStateOf(clip_b_).rfind("decoding", 0) == 0;
  f.cache = cache_;
  const bool movie_b = g_is_video_b.load();
  const std::int64_t nb = movie_b ? g_video_total_frames_b.load() : std::int64_t(g_sequence_store_b.Size());
  f.pair.key_a = clip_a_;
  f.pair.key_b = TrackBHoldsClip() ? clip_b_ : std::string();
  f.pair.layer_a = track_a_.movie.empty() ? g_active_layer_idx.load() : 0;
  f.pair.layer_b = movie_b ? 0 : g_active_layer_idx_b.load();
  f.pair.count_a = FrameCount();
  f.pair.count_b = static_cast<std::int32_t>(std::clamp<std::int64_t>(nb, 0, 0x7fffffff));
  // Zero when both tracks start together, else the numbering shift, the same rule that positions
  // track B's picture.
  f.pair.offset_b = g_align_start_frames.load() ? 0 : TrackBFrameShift();
  f.pair.lock_a = FrameLockHolds(0, ShownClipA());
  f.pair.lock_b = FrameLockHolds(1, clip_b_);
  f.pair.locked_a = ClampLockedFrame(g_frame_lock.frame_a, f.pair.count_a);
  f.pair.locked_b = ClampLockedFrame(g_frame_lock.frame_b, f.pair.count_b);
  PushFrameLockToCache(*cache_);
  KeepAbDifferenceThisFrame(f);
}

// Asks for one frame to be decoded and returns true when a new request was made. False covers a
// clip without frames, a frame already cached or refused at this scale, and a request still under
// way. A non-empty path means a related clip instead of the track's own.
bool FrameLoop::RequestTrackFrame(std::int32_t frame, int track, const std::string& path, int priority) {
  const bool related = !path.empty();
  std::string clip = related ? path : (track == 0 ? clip_a_ : clip_b_);
  std::int32_t n = 0;
  // A related clip of unknown length counts as one frame, so the frame number is clamped to 0.
  if (related) {
    auto it = plan_.related_frames.find(path);
    n = it != plan_.related_frames.end() ? it->second : 1;
  } else {
    const std::int64_t nb = g_is_video_b.load() ? g_video_total_frames_b.load() : std::int64_t(g_sequence_store_b.Size());
    n = track == 0 ? FrameCount() : static_cast<std::int32_t>(std::clamp<std::int64_t>(nb, 0, 0x7fffffff));
  }
  if (n <= 0) return false;
  const std::int32_t f = std::clamp(frame, 0, n - 1);
  const bool movie = related ? false : (track == 0 ? g_is_video.load() : g_is_video_b.load());
  const std::int32_t layer = movie ? 0 : (track == 0 ? g_active_layer_idx.load() : g_active_layer_idx_b.load());
  const FrameID id(clip, f, layer);
  // A related clip has its own tier; the tracks decode at the pass's scale.
  const float scale = related ? ResolveClipScale(path, false, false) : ProxyScaleOfPass();
  // The scale is part of the test: a frame cached at another tier does not count as present.
  if (cache_->contains_at_scale(id, scale) || cache_->refused_now(id, scale)) return false;
  const RequestKey key{ClipIdFor(id.path), f, layer};
  {
    // The set of requested frames is what stops duplicates: a second insert of the same key fails
    // and no work is queued. Each track has its own set under its own mutex, and ForgetRequest
    // opens the way for asking again.
    std::lock_guard<std::mutex> lock(track == 0 ? g_req_mut : g_req_mut_b);
    std::set<RequestKey>& set = track == 0 ? g_requested_frames : g_requested_frames_b;
    if (!set.insert(key).second) return false;
  }
  // For a movie the request is just noted in the set, as movie frames do not come from this queue.
  if (!movie) EnqueueDecodeRequest(id, priority);
  if (track == 0 && !related && f == g_seek_trace.target)
    SeekTrace::OnRequested(g_seek_trace, SteadyNowSeconds());
  return true;
}

// Collects the turn's state and a table of services, then lets RunFrameRequests decide which
// frames to ask for. That function works through the table alone, so the rules for what may be
// requested stay in RequestTrackFrame and the lambdas here.
void FrameLoop::RequestFrames() {
  FrameRequestInputs in;
  in.playhead = st_.playhead;
  in.playing = st_.playing;
  in.reverse = st_.reverse;
  in.scrubbing = scrub_start_ >= 0.0f;
  in.count_a = FrameCount();
  // B's frames are asked for whatever B holds: a movie, a sequence or a still.
  {
    const std::int64_t nb = g_is_video_b.load() ? g_video_total_frames_b.load() : std::int64_t(g_sequence_store_b.Size());
    in.count_b = static_cast<std::int32_t>(std::clamp<std::int64_t>(nb, 0, 0x7fffffff));
  }
  in.range_length = st_.ab_mode ? std::max(in.count_a, in.count_b) : in.count_a;
  in.in_point = g_in_point.load();
  in.out_point = g_out_point.load();
  in.loop_mode = g_loop_mode.load();
  in.loop_playback = st_.loop;
  in.continuous = g_continuous_playback.load();
  in.ab_mode = st_.ab_mode;
  in.align_start_frames = g_align_start_frames.load();
  in.b_shift = TrackBFrameShift();
  in.movie_a = g_is_video.load();
  in.movie_b = g_is_video_b.load();
  in.clip_a = clip_a_;
  in.clip_b = clip_b_;
  // Copied under the mutex that guards both movie paths.
  if (in.movie_b) {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    in.movie_b_path = g_video_path_b;
  }
  in.seek_asked_a = seek_asked_a_ || g_streaming_seek_requested.load();
  in.seek_asked_b = g_streaming_seek_requested_b.load();
  in.hide_viewport = g_hide_viewport_glitch.load() || g_playlist_transitioning.load();
  in.current_row = g_current_playlist_idx.load();
  in.related = &plan_.seq_prefetch_paths;
  // Other rows matter when there are at least two. Their facts are copied under the lock, so
  // deciding on requests does not hold up the playlist.
  if (g_playlist.size() >= 2) {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    for (size_t i = 0; i < g_playlist.size(); ++i) {
      const PlaylistItem& r = g_playlist[i];
      in.rows.push_back({r.path, r.is_video, r.duration_frames});
    }
  }
  FrameRequestServices sv;
  sv.request = [this](std::int32_t f, int track, const std::string& p, int prio) {
    return RequestTrackFrame(f, track, p, prio);
  };
  sv.drop_queued = [] {
    // Empties the three decode queues. Each dropped id is also forgotten as a request; left in the
    // set, it would block the frame from being asked for again.
    FrameID id;
    for (auto* q : {&viewer_decode_queue, &priority_decode_queue, &decode_queue})
      while (q->try_dequeue(id)) ForgetRequest(id);
  };
  // Refers to `sv` itself in order to reuse its request function, so the table must stay where it
  // is until RunFrameRequests returns.
  sv.paused_fill = [this, &sv](bool room, const FillTurn& t, std::int32_t playhead) {
    const SequenceLogic::TrackFillTurn turn{t.first, t.second, t.both_shown, t.second_hidden};
    DispatchPausedTrackFill(room, turn, *cache_, playhead, g_sequence_store_a.Size(), g_sequence_store_b.Size(),
                            clip_a_, TrackBSequenceClipKeyOr("seq_b"), sv.request);
  };
  sv.start_movie_fill = [this](std::int32_t, const std::string& p) { StartVideoCoarseToFineBackgroundCache(p, pool_); };
  sv.fill_follows_playhead = [] { g_fill_followed_the_playhead.store(true); };
  sv.in_preload_window = [](std::int32_t row, std::int32_t* count) {
    // Returns whether the row is in the preload window and, if so, writes its frame count with
    // negative values raised to 0. *count is left as it was for a row that is not there.
    std::lock_guard<std::mutex> lock(g_preload_window_mut);
    for (const MemoryBudget::WindowEntry& e : g_preload_window.entries)
      if (e.item == row) {
        *count = e.frames > 0 ? e.frames : 0;
        return true;
      }
    return false;
  };
  sv.window_on_hold = [] {
    std::lock_guard<std::mutex> lock(g_preload_window_mut);
    return g_preload_window.paused;
  };
  sv.next_row_in_window = [] {
    // The entry is recognised by the exact text of its reason, so a change of that wording has to
    // be made here as well. -1 means the window names no next row.
    std::lock_guard<std::mutex> lock(g_preload_window_mut);
    for (const MemoryBudget::WindowEntry& e : g_preload_window.entries)
      if (e.why == "next, plays next") return e.item;
    return std::int32_t(-1);
  };
  sv.next_row_frames = [](std::int32_t row) {
    std::lock_guard<std::mutex> lock(g_preload_window_mut);
    // Rows beyond the list of durations report 0 frames.
    return row >= 0 && static_cast<size_t>(row) < g_preload_window_durations.size()
               ? g_preload_window_durations[size_t(row)]
               : std::int32_t(0);
  };
  sv.request_row_frame = [this](std::int32_t row, const std::string& path, std::int32_t f) {
    // Asks for a frame of another row on layer 0 and at that clip's own scale. A frame that is
    // cached or already requested returns false, so the caller can count the requests really made.
    const FrameID id(path, f, 0);
    if (cache_->contains_at_scale(id, ResolveClipScale(path, false, false))) return false;
    if (!RequestOnce(id)) return false;
    (void)row;
    EnqueueDecodeRequest(id, 0);
    return true;
  };
  sv.used_bytes = [this] { return cache_->used_bytes(); };
  sv.max_bytes = [this] { return cache_->get_max_bytes(); };
  sv.bytes_on_screen = [this] { return cache_->bytes_on_screen(); };
  sv.preload_track_b_versions = [this, &in](std::int32_t playhead) {
    if (TrackBHoldsClip()) PreloadTrackBNeighbourVersions(*cache_, playhead, in.count_b, ShownClipA(), clip_b_);
  };
  RunFrameRequests(requests_, in, sv);
  // A locked frame is asked for as the viewer's own, wherever the playhead is.
  if (FrameLockHolds(0, ShownClipA())) RequestTrackFrame(ClampLockedFrame(g_frame_lock.frame_a, in.count_a), 0, "", 2);
  // Track B's lock counts while A/B is on; track A's, above, does not depend on it.
  if (in.ab_mode && FrameLockHolds(1, clip_b_))
    RequestTrackFrame(ClampLockedFrame(g_frame_lock.frame_b, in.count_b), 1, "", 2);
}

// Work that follows the shown picture: ending a tier change, telling the movie readers where the
// playhead is, and noticing a missing file. It runs last in PicturePass because it compares
// against what was just uploaded.
void FrameLoop::RowUpkeep() {
  const std::int32_t count = FrameCount();
  // A proxy-scale change ends when the picture on screen has the new scale.
  if (g_proxy_retier_pending.load()) {
    // A movie's own remembered scale wins over the general one. Scales are compared with a
    // tolerance of 0.01, as they are floating-point numbers: 0.5 and 0.505 count as equal.
    float wanted = g_proxy_scale.load();
    float memo = 0.0f;
    if (!track_a_.movie.empty() && TryGetMemoizedClipScale(track_a_.movie, memo) && memo > 0.0f) wanted = memo;
    if (uploader_.a.last_index >= 0 && std::fabs(uploader_.a.tex_scale - wanted) <= 0.01f)
      g_proxy_retier_pending.store(false);
  }
  PlayheadChangeIn pc;
  pc.playhead = st_.playhead;
  pc.range_length = count;
  pc.reverse = st_.reverse;
  pc.ping_pong = g_loop_mode.load() == 3;
  pc.scrubbing = scrub_start_ >= 0.0f;
  // Looked up during a scrub and with a clip on screen; otherwise the field keeps its default.
  if (pc.scrubbing && !ShownClipA().empty())
    pc.cached_at_scale = cache_->contains_at_scale(FrameID(ShownClipA(), st_.playhead, track_a_.movie.empty() ? g_active_layer_idx.load() : 0),
                                                   ProxyScaleOfPass());
  const PlayheadChangeOut ch = PlayheadChangeStep(upkeep_, pc);
  if (ch.changed) {
    if (ch.seek) {
      // Flags go to the tracks that hold a movie. The target frames below are stored whether or
      // not a seek is needed, so readers follow ordinary playback through them.
      if (g_is_video.load()) g_streaming_seek_requested.store(true);
      if (g_is_video_b.load()) g_streaming_seek_requested_b.store(true);
    }
    g_streaming_target_frame.store(st_.playhead);
    const std::int64_t shift = g_align_start_frames.load() ? 0 : TrackBFrameShift();
    g_streaming_target_frame_b.store(
        static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(st_.playhead) + shift, 0, 0x7fffffff)));
  }
  // A scrub that ends settles the readers on the exact frame.
  const bool scrubbing = scrub_start_ >= 0.0f;
  // Runs once, in the first turn after the drag has ended, by comparing with the state remembered
  // from the turn before.
  if (upkeep_.scrubbing_prev && !scrubbing) {
    if (g_is_video.load()) g_streaming_seek_requested.store(true);
    if (g_is_video_b.load()) g_streaming_seek_requested_b.store(true);
  }
  upkeep_.scrubbing_prev = scrubbing;

  MediaAvailabilityIn av;
  if (!track_a_.movie.empty()) {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    av.movie = g_video_path;  // as the movie thread asks for it
  }
  const std::int32_t row = g_current_playlist_idx.load();
  if (row >= 0) g_playlist.GetItemPath(static_cast<size_t>(row), av.row_path);
  // The row's path and the movie's path are kept apart: one tells whether the row was marked
  // before, the other is what the reader is trying to open now.
  av.row_missing = !av.row_path.empty() && g_playlist.IsMediaMissing(av.row_path);
  av.failure = MovieOpenFailureOf(0);
  av.movie_open = count > 0;
  av.picture_up = presented_real_ && !g_playlist_transitioning.load();
  const MediaAvailabilityOut a = MediaAvailabilityStep(open_failure_seen_, av);
  media_unavailable_ = a.unavailable;
  // The log line and the notice depend on the playlist's answer, so they do not follow from the
  // step's wish alone.
  if (a.mark_missing && g_playlist.MarkMediaMissing(av.movie)) {
    LogMsg("[MainLoop] the movie of row " + std::to_string(row) + " is missing: " + av.movie);
    if (g_content_notice_sink) g_content_notice_sink(MissingMediaNotice(av.movie));
  }
  if (a.forget_missing && g_playlist.ForgetMediaMissing(av.row_path))
    LogMsg("[MainLoop] the file of row " + std::to_string(row) + " is back: " + av.row_path);
}

// Measures how long a jump takes, from the request through decoding to the picture. A new trace
// starts when the playhead moved without playback; later turns fill in the stages, and
// RenderAndPresent adds the time of presenting.
void FrameLoop::SeekTracePass() {
  SeekTrace::Trace& t = g_seek_trace;
  const std::int32_t count = FrameCount();
  const bool moved_by_play = last_step_.steps > 0;
  // -1 marks the first turn, which has nothing to compare with, and steps made by playback are not
  // jumps. The target is clamped, so a playhead past the end is traced by the last frame.
  if (st_.playhead != trace_seen_playhead_ && trace_seen_playhead_ != -1 && count > 0 && !moved_by_play) {
    const std::int32_t target = std::clamp(st_.playhead, 0, count - 1);
    const std::string key = ClipKeyOf(ShownClipA());
    SeekTrace::Trace fresh;
    fresh.count = t.count + 1;
    fresh.target = target;
    fresh.requested_at = SteadyNowSeconds();
    fresh.was_in_ram = cache_->contains_at_scale(FrameID(ShownClipA(), target, track_a_.movie.empty() ? g_active_layer_idx.load() : 0),
                                                 ProxyScaleOfPass());
    t = fresh;
    // Published for the decoders, which note their times when the clip and frame they work on
    // match. The old times are reset to -1, so those of an earlier jump are not read as this
    // one's.
    g_seek_trace_clip.store(SeekTraceClipHash(key.data(), key.size()));
    g_seek_trace_frame.store(target);
    g_seek_trace_decode_start.store(-1.0);
    g_seek_trace_decode_end.store(-1.0);
    trace_drawn_pending_ = false;
  }
  trace_seen_playhead_ = st_.playhead;
  if (t.target < 0 || t.drawn_ms >= 0) return;
  const double now = SteadyNowSeconds();
  // Times are in milliseconds since the request: asked at 10.000 s and looked at in 10.040 s gives
  // 40.
  const double ms = (now - t.requested_at) * 1000.0;
  if (g_seek_trace_frame.load() == t.target) {
    const double ds = g_seek_trace_decode_start.load();
    const double de = g_seek_trace_decode_end.load();
    // The decoders note 0 or less for a time not taken yet.
    if (ds > 0.0 && de <= 0.0) {
      t.decode_start_ms = (ds - t.requested_at) * 1000.0;
      t.decode_end_ms = -1;
      t.decode_start_known = true;
    } else if (ds > 0.0 && de >= t.requested_at) {
      t.decode_start_ms = (ds - t.requested_at) * 1000.0;
      t.decode_end_ms = (de - t.requested_at) * 1000.0;
      t.decode_start_known = true;
    }
  }
  ++t.turns;
  // Noted once, at the first turn that finds the frame. A frame already in the texture counts too,
  // even if the cache has dropped it since.
  if (t.in_ram_ms < 0) {
    SharedFrame f = cache_->get(FrameID(ShownClipA(), t.target, track_a_.movie.empty() ? g_active_layer_idx.load() : 0));
    if ((f && f->complete()) || uploader_.a.last_index == t.target) t.in_ram_ms = ms;
  }
  // The trace is complete as far as drawing goes. Storing -1 ends the match with the decoders, and
  // the pending flag asks RenderAndPresent for the last time, which is known after the swap.
  if (uploader_.a.last_index == t.target && !uploader_.a.last_placeholder) {
    t.drawn_scale = uploader_.a.tex_scale;
    t.drawn_ms = ms;
    g_seek_trace_frame.store(-1);
    trace_drawn_pending_ = true;
  }
}

// Builds the interface for one turn. The viewport comes before the panels, which get pointers and
// copies of the state it leaves, and the view is written back to the row near the end, when the
// windows that can change it have run.
void FrameLoop::Interface() {
  SkinFrameBegin(glfwGetTime());
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  // Queued and injected input goes in after the backend has gathered its own and before NewFrame,
  // which is where ImGui turns input events into this frame's state.
  FeedQueuedMouseButtons();
  FeedInjectedInput();
  FrameBuildBegins(glfwGetTime());
  ImGui::NewFrame();
  ClearViewportBHint();
  OcioFrameStep(st_.playing);
  switch_.ResumeCardStep();
  DrawRestoringSessionCard(glfwGetTime());
  switch_.MediaDetectedPrompt();
  DrawMenusPass(window_, st_, FrameCount());
  const DockArea r = DockFrameBegin(glfwGetWindowMonitor(window_) != nullptr);
  DrawTopBarPass();
  SlowTurnEnter(5, glfwGetTime());
  ViewportWindow(r.x, r.y, r.w, r.h);
  PaintCopyPasteShortcuts(st_.playhead);
  // A card's erase is given back before the viewport's own undo.
  PaintKeysStep(st_.active_tool, st_.paint_keep_selection, st_.playhead,
                [this] { return NotesCardUndoLast(st_.playhead); });
  PaintEscapeStep(st_.active_tool, st_.paint_keep_selection, ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false),
                  ImGui::GetIO().WantTextInput, ImGui::GetFrameCount());
  PublishCacheInspectorFrame(uploader_.a.texture, uploader_.b.texture, [this](const PlayerContext& base) {
    return LoopPictureContext(base, cache_, pool_, uploader_);
  });
  PublishTimelinePanelFrame(TimelineInputs());
  // The rows draw again this frame, or their drop targets are gone.
  g_drop_row_a.drawn = g_drop_row_b.drawn = false;
  PublishTimelineRowsContext(st_, cache_, uploader_.a.tex_width, uploader_.a.tex_height,
                             [this](std::int32_t row) { switch_.LoadRow(row); });
  {
    // The timeline gets pointers into st_, so dragging its playhead or points changes the loop's
    // record directly. They are set again in each turn along with the plain values.
    TimelineFrame& tf = TimelineFrameNow();
    tf.playhead = &st_.playhead;
    tf.playing = &st_.playing;
    tf.frames = FrameCount();
    // Installed once; the function stays valid as it refers to the loop and not to this turn.
    if (!tf.load_row) tf.load_row = [this](std::int32_t row) { switch_.LoadRow(row); };
    tf.in_point = &st_.in_point;
    tf.out_point = &st_.out_point;
    tf.fullscreen = glfwGetWindowMonitor(window_) != nullptr;
  }
  if (!TimelinePanelContext().draw_contact_sheet)
    TimelinePanelContext().draw_contact_sheet = [this] {
      DrawContactSheetInPanel(ContactSheetHostNow(false), "Timeline & Version Board");
    };
  DockHostDrawPanels();
  DrawContactSheetWindow(ContactSheetHostNow(false));
  DrawPlaylistWindows();
  {
    PlayerContext prefs = LoopPictureContext(TimelinePlayerContext(), cache_, pool_, uploader_);
    DrawPreferencesWindow(prefs);
  }
  DrawExportDialog();
  DrawScopesWindow(g_playlist.empty());
  DrawGradingWindows();
  PollNativeDialogs();
  RenderKeymapWindow();
  ConsoleFrame();
  DrawNotificationsOverlay();
  DrawEarlierFullPictureOverlay();
  // Comes after the preferences, scopes and grading windows, so the row's copy includes changes
  // made in them during this frame.
  WriteBackClipAndRow();
  // After the export window's pump, so a task's card shows its start at once.
  DrawExportQueue();
  DrawViewCopies(glfwGetWindowMonitor(window_) != nullptr);
  DrawUpdateAndSupportNotices(r.x, r.y, r.w, r.h);
  DrawSkinWindows(glfwGetTime());
  DrawThemeModeButton();
}

// Gives the contact sheet live pointers to the playhead and the play state, and copies of the
// rest. The same host serves the sheet in the viewer and in its own window.
ContactSheetHost FrameLoop::ContactSheetHostNow(bool in_viewer) {
  ContactSheetHost h;
  h.in_viewer = in_viewer;
  h.playhead = &st_.playhead;
  h.playing = &st_.playing;
  h.reverse = st_.reverse;
  h.in_point = static_cast<int>(st_.in_point);
  h.out_point = static_cast<int>(st_.out_point);
  h.load_row = [this](std::int32_t row) { switch_.LoadRow(row); };
  return h;
}

TimelinePanelInputs FrameLoop::TimelineInputs() {
  TimelinePanelInputs in;
  in.loop = &st_;
  in.cache = cache_;
  in.clip_a = clip_a_;
  in.clip_b = clip_b_;
  in.frames_a = FrameCount();
  // A movie reports its frame total and a sequence its number of files, kept in 64 bits here.
  in.frames_b = g_is_video_b.load() ? g_video_total_frames_b.load() : std::int64_t(g_sequence_store_b.Size());
  in.fps = play_.started ? last_step_.fps : 0.0f;
  in.start_number = ShotFirstNumber(TrackANumbering());
  in.set_start_number = [](std::int32_t v) { SetCurrentShotStartFrame(v); };
  return in;
}

// Runs the selection tool on the picture and returns true when it used the pointer, which keeps
// the press from playing or scrubbing. It also fills g_paint_picture_drawn, which the laser and
// the painting step read after it.
bool FrameLoop::SelectionStep(bool on_picture) {
  PaintPicture& pic = g_paint_picture_drawn;
  pic = PaintPicture();
  if (g_picture_rect.drawn) {
    pic.x = g_picture_rect.x;
    pic.y = g_picture_rect.y;
    pic.width = g_picture_rect.w;
    pic.height = g_picture_rect.h;
    pic.flipX = view_.flip_h;
    pic.flipY = view_.flip_v;
  }
  if (ImGui::IsWindowHovered() || ImGui::IsWindowFocused()) NotePaintPictureActive();
  DrawPaintSelectionOverlay(ImGui::GetWindowDrawList(), pic, st_.playhead);
  ApplyPaintCursor(window_, g_paint_cursor);
  bool took = false;
  // A press on the picture counts when no grade drag and no transport press has it. A selection
  // drag under way goes on even when the pointer leaves the picture.
  const bool free = ActiveGradeDragMode() == GradeDragMode::None && !press_started_;
  if (st_.active_tool == -1 && g_picture_rect.drawn && ((on_picture && free) || g_paint_selection.dragging)) {
    // The track under the pointer: the side of the wipe it is on.
    const PaintViewFacts& v = g_paint_view;
    const ImVec2 m = ImGui::GetIO().MousePos;
    // The pointer is given as a fraction of the picture: at x 500 on a picture that starts at 100
    // and is 800 wide it is 0.5. The lower limit of 1 avoids a division by zero.
    const int track = StrokeTrackAt(v.ab_mode, v.ab_view, (m.x - pic.x) / std::max(1.0f, pic.width),
                                    (m.y - pic.y) / std::max(1.0f, pic.height), v.swipe, v.angle, v.flip_h, v.flip_v,
                                    v.rotation)
                          .track;
    took = SelectMoveOnViewport(track, AnnotationFrameOf(track, st_.playhead), pic);
  }
  // Cleared when the button is neither down nor just released, so the mark still holds in the
  // frame of the release.
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ImGui::IsMouseReleased(ImGuiMouseButton_Left))
    g_paint_void_press = false;
  return took;
}

// Draws the viewer and turns the mouse into zoom, pan, scrub, play and paint. Order is part of its
// logic: picture first, then overlays, then the hit test on the controls, then whoever takes the
// press, from selection through laser and painting to the transport.
void FrameLoop::ViewportWindow(float x, float y, float w, float h) {
  FallBackViewerLayoutIfNotAllowed();
  ImGui::SetNextWindowPos(ImVec2(x, y));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ThemeVec4(ThemeRole::viewport_bg));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("Viewport", nullptr, flags);
  OverlayControlsBeginFrame();
  // The pushed styles are meant for this window's frame and are popped right after Begin, so its
  // contents and popups use the normal ones.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  // The layout view: the cards stand in for the picture.
  // The canvas has its own context menu there.
  if (g_viewer_layout == ViewLayout::kContactSheet && DrawContactSheetInViewer(ContactSheetHostNow(true))) {
    DrawViewerLayoutControl();
    ImGui::End();
    return;
  }

  // The view is worked on in view_ and copied back near the end, so st_ must not be changed in
  // between for zoom, fit or pan. Flip goes in and is not copied back.
  view_.zoom = st_.zoom;
  view_.fit = st_.fit;
  view_.initial_fit = st_.initial_fit;
  view_.pan = {st_.pan_x, st_.pan_y};
  view_.flip_h = st_.flip_h;

  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const TrackPicture& a = uploader_.a;
  const bool has_picture = a.texture != 0;
  const float scale = DisplayScaleFor(has_picture ? a.tex_scale : 0.0f, false, a.alloc_scale, st_.proxy_scale);
  const int tw = has_picture ? a.tex_width : 16;
  const int th = has_picture ? a.tex_height : 9;
  const float par = PixelAspectFor(view_.par_idx, view_.custom_par, -1.0f, tw, th, scale);
  const ViewVec display = DisplaySize(tw, th, scale, par, view_.rotation);
  const ViewVec area{avail.x, avail.y};
  const ImGuiIO& io = ImGui::GetIO();
  const bool hovered = ImGui::IsWindowHovered();
  if (hovered && io.MouseWheel != 0.0f) {
    WheelZoom(view_, io.MouseWheel, {io.MousePos.x, io.MousePos.y},
              {cursor.x + 0.5f * area.x, cursor.y + 0.5f * area.y});
  }
  // A drag grade mode takes the drag; otherwise the middle button pans.
  const bool grade_drag = GradeDragStep(hovered, ImGui::IsMouseDragging(ImGuiMouseButton_Left),
                                        ImGui::IsMouseDragging(ImGuiMouseButton_Middle), io.MouseDelta.x);
  // Panning ends fit mode, because fitting would centre the picture again; a double click with the
  // same button restores it.
  if (!grade_drag && hovered && ImGui::IsMouseDragging(ImGuiMouseButton_Middle)) {
    view_.pan.x += io.MouseDelta.x;
    view_.pan.y += io.MouseDelta.y;
    view_.fit = false;
  }
  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Middle)) {
    view_.fit = true;
    view_.initial_fit = false;
    view_.pan = {0, 0};
  }
  const ViewVec shown = ApplyFit(view_, display, area);
  const ViewVec top_left = PictureTopLeft({cursor.x, cursor.y}, area, shown, view_.pan);
  ImGui::SetCursorScreenPos(ImVec2(top_left.x, top_left.y));

  ViewerViewState vs;
  vs.flip_h = view_.flip_h;
  vs.flip_v = view_.flip_v;
  vs.rotation = view_.rotation;
  vs.ab_swipe = g_ab_swipe;
  vs.ab_angle = g_ab_angle;
  vs.channel_a = g_channel_idx;
  vs.channel_b = g_channel_idx_b;
  vs.ab_mode = st_.ab_mode;
  vs.ab_view = g_viewer_compare.ab_view;
  // A texture may still hold the previous clip, so it counts as track B when the clip it came from
  // is the one held now.
  vs.track_b_shown = st_.ab_mode && !b_picture_clip_.empty() && b_picture_clip_ == clip_b_;
  vs.track_b_texture = uploader_.b.texture;
  SyncViewportGradeState(vs);
  // The GPU frame ring's texture of the playhead's frame, when it holds it,
  // else track A's texture.
  unsigned texture = has_picture ? a.texture : 0;
  ring_drawn_ = false;
  if (!track_a_.movie.empty() && FrameCount() > 0) {
    SwitchVRamRingToClip(track_a_.movie);
    // Resting on a frame: fill the ring outward from what the RAM cache holds.
    if (!st_.playing && !(press_started_ && scrub_start_ >= 0.0f) && g_active_layer_idx.load() == 0 &&
        last_pass_time_ < 0.02) {
      // Reached when paused, not scrubbing, on layer 0 and after a pass shorter than 20 ms. The
      // extra uploads thus wait while the loop is busy or the user is moving.
      RingClipFacts facts;
      facts.is_movie = true;
      facts.movie_total_frames = FrameCount();
      facts.in_point = static_cast<std::int32_t>(st_.in_point);
      facts.out_point = static_cast<std::int32_t>(st_.out_point);
      PreUploadNeighboursToVRamRing(cache_, track_a_.movie, st_.playhead, FrameCount(), st_.proxy_scale, facts);
    }
    // A locked frame is the uploaded one, not the ring's frame at the playhead.
    const unsigned ring = FrameLockHolds(0, ShownClipA())
                              ? 0u
                              : VRamRingTextureFor(track_a_.movie, FrameShownForPlayhead(st_.playhead, FrameCount()));
    // ring_drawn_ is remembered for the rest of the turn: the drawings, the probe, the hints and
    // the present judge then take the playhead's frame instead of the uploaded one.
    if (ring) {
      texture = ring;
      ring_drawn_ = true;
    }
  }
  DrawPictureItem(texture, shown, view_.flip_h, view_.flip_v);
  DrawPictureAnnotations();
  {
    WipeDividerInputs wipe;
    wipe.ab_mode = st_.ab_mode;
    wipe.ab_view = g_viewer_compare.ab_view;
    wipe.picture = {g_picture_rect.x, g_picture_rect.y, g_picture_rect.w, g_picture_rect.h, view_.flip_h,
                    view_.flip_v, (view_.rotation % 4 + 4) % 4};
    wipe.scale = g_dpi_scale.load();
    wipe.playing = st_.playing;
    wipe.now = ImGui::GetTime();
    wipe.frame_dt = ImGui::GetIO().DeltaTime;
    const bool movie_b = g_is_video_b.load();
    const std::int64_t nb = movie_b ? g_video_total_frames_b.load() : std::int64_t(g_sequence_store_b.Size());
    wipe.lock.playhead = st_.playhead;
    wipe.lock.frames_a = FrameCount();
    wipe.lock.frames_b = nb;
    // The same mapping ShowTrackBFrame uses, so the divider's menu names the frame that is due on
    // B.
    wipe.lock.frame_b_due = TrackBFrameOf(st_.playhead, static_cast<std::int32_t>(std::clamp<std::int64_t>(nb, 0, 0x7fffffff)),
                                          g_align_start_frames.load());
    wipe.lock.clip_a = ShownClipA();
    wipe.lock.clip_b = clip_b_;
    wipe.lock.b_holds_clip = TrackBHoldsClip();
    wipe.choose_b_file = [this] {
      ChooseVersionBFile([this](const std::string& path) {
        PutPathOnTrackB(path, *cache_, [this](bool on) { st_.ab_mode = on; });
      });
    };
    wipe.choose_b_folder = ContextChooseBFolder();
    WipeDividerStep(wipe);
  }
  ScopesAfterViewerPicture(view_.flip_h, view_.flip_v);
  // Dividing by the scale gives source pixels: a texture 960 wide at scale 0.5 came from 1920.
  UpdateViewerBadge(ShownFrameA().get(), has_picture ? float(tw) / scale : 0.0f, has_picture ? float(th) / scale : 0.0f, "");
  // Marks over the picture first; the badge and the invitation sit on top.
  PixelProbeStep({ShownFrameA(), ring_drawn_, st_.playhead, st_.playing, st_.ab_mode, view_.flip_h, view_.flip_v});
  LevelsPickerStep(ShownFrameA().get(), view_.flip_h, view_.flip_v);
  // Track B's decoded frame is not reachable here yet: B alone measures nothing.
  MeasureCurvesHistogram(ColorEditTargetNow() == 1 ? nullptr : ShownFrameA().get());
  DrawFramingGuides(g_picture_rect.x, g_picture_rect.y, g_picture_rect.w, g_picture_rect.h);
  DrawViewerHeadline(HeadlineFactsFor(uploader_.a, !track_a_.movie.empty(), cursor.x, cursor.y, cursor.x + area.x));
  DrawViewerInfoMarks(st_, FrameShownForPlayhead(st_.playhead, FrameCount()), texture ? a.tex_width : 0,
                      texture ? a.tex_height : 0, scale);
  GradeModePointer();
  DrawEdgeIndicators(PlanEdgeIndicators({PresentationOn(), glfwGetWindowMonitor(window_) != nullptr,
                                         g_auto_hide_panels, g_show_hover_indicators, st_.active_tool,
                                         cursor.x, cursor.y, area.x, area.y, g_dpi_scale.load(),
                                         ImGui::GetTime(), g_anim_left, g_anim_right, g_anim_timeline,
                                         g_anim_top}));
  DrawViewerBadge({PresentationOn(), ShownFrameA() != nullptr, cursor.x + area.x, cursor.y + area.y,
                   g_picture_rect.x + g_picture_rect.w, g_picture_rect.y + g_picture_rect.h,
                   g_picture_rect.hovered});
  DrawCompareInvitation({st_.ab_mode, !TrackBHoldsClip(), PresentationOn(), vs.ab_swipe, vs.ab_angle,
                         view_.flip_h, view_.flip_v, view_.rotation, g_picture_rect.x, g_picture_rect.y,
                         g_picture_rect.w, g_picture_rect.h, g_picture_rect.hovered},
                        [this] {
                          ChooseVersionBFile([this](const std::string& path) {
                            PutPathOnTrackB(path, *cache_, [this](bool on) { st_.ab_mode = on; });
                          });
                        });
  PictureBRowDropStep(*cache_, [this](bool on) { st_.ab_mode = on; });
  switch_.HoldPresent(cursor.x, cursor.y, area.x, area.y, texture != 0);
  const std::int32_t shown_row = g_current_playlist_idx.load();
  DrawViewerHints({{shown_row >= 0 && static_cast<size_t>(shown_row) < g_playlist.size(), FrameCount() > 0,
                    media_unavailable_, has_picture && a.tex_width >= 2 && a.tex_height >= 2,
                    g_playlist_transitioning.load(), g_hide_viewport_glitch.load(), g_switch_hold.active,
                    g_switch_hold.started_at, ring_drawn_, SecondsSinceStart()},
                   texture != 0, g_picture_rect.x, g_picture_rect.y, g_picture_rect.w, g_picture_rect.h,
                   cursor.x, cursor.y, area.x, area.y, ImGui::GetTime()});

  // A click on the picture plays or pauses; a drag scrubs. Clicks that an
  // overlay control takes are not the picture's.
  AddAbLabelOverlayControls(g_dpi_scale.load());
  // The labels have to be added before this test, or a click on one of them would also fall
  // through to the picture and play it.
  const bool on_control = OverlayControlsAfterPicture();
  // After the hit test, which says whether the pointer is on the wipe line.
  DrawAbLabels({glfwGetTime(), PresentationOn(), st_.ab_mode, g_viewer_compare.ab_view,
                g_viewer_compare.ab_difference, vs.ab_swipe, vs.ab_angle, view_.flip_h, view_.flip_v,
                view_.rotation, g_picture_rect.x, g_picture_rect.y, g_picture_rect.w, g_picture_rect.h,
                cursor.x, cursor.y, cursor.x + area.x, cursor.y + area.y,
                g_overlay_pointer_kind == kOverlayWipeLine || g_overlay_pointer_kind == kOverlayWipeHandle});
  DrawAbLabelVersionMenus();
  // The picture has the pointer when it is hovered and neither an overlay control nor the timecode
  // banner lies there.
  const bool on_picture = g_picture_rect.hovered && !on_control &&
                          !TcBannerContains(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y);
  const bool select_took = SelectionStep(on_picture);
  {
    const float th = static_cast<float>(uploader_.a.tex_height);
    const bool wipe = g_overlay_pointer_kind == kOverlayWipeLine || g_overlay_pointer_kind == kOverlayWipeHandle;
    // The fraction is screen pixels per texture pixel: a picture 1080 high drawn 540 high gives
    // 0.5. The wipe line keeps its own pointer, so the laser is off there.
    LaserPointerStep(ImGui::GetWindowDrawList(), g_paint_picture_drawn, th, th > 0 ? g_picture_rect.h / th : 1.0f,
                     g_picture_rect.drawn && on_picture && !wipe && st_.active_tool == kToolLaser, glfwGetTime());
  }
  bool paint_took = false;
  st_.active_tool = PenEraserEndStep(g_pen_eraser_switch, st_.active_tool,
                                     g_pen_sample.present && g_pen_sample.contact && g_pen_sample.eraser,
                                     ImGui::IsMouseDown(ImGuiMouseButton_Left),
                                     ImGui::IsMouseReleased(ImGuiMouseButton_Left), PenEraserMaySwitch());
  // The press that closes the paint bar's colour palette over the picture
  // starts a stroke too: the open palette kept the picture from being hovered.
  const ImVec2 mp = io.MousePos;
  const bool palette_press =
      ImGui::IsMouseClicked(ImGuiMouseButton_Left) && g_paint_palette_open_frame >= 0 &&
      ImGui::GetFrameCount() - g_paint_palette_open_frame <= 1 && !on_control &&
      ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup) && mp.x >= g_picture_rect.x &&
      mp.y >= g_picture_rect.y && mp.x < g_picture_rect.x + g_picture_rect.w && mp.y < g_picture_rect.y + g_picture_rect.h;
  // A stroke already begun is followed wherever the pointer goes. A new one needs a tool that
  // takes presses, no transport press and no grade drag.
  if (g_picture_rect.drawn &&
      (g_paint_press.painting ||
       ((on_picture || palette_press) && PaintToolTakesPresses(st_.active_tool) && !press_started_ &&
        ActiveGradeDragMode() == GradeDragMode::None))) {
    PaintPointerFrame pf;
    pf.at = {io.MousePos.x, io.MousePos.y};
    pf.pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    pf.down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    pf.released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    pf.shift = io.KeyShift;
    pf.pen_pressure = g_pen_sample.present && g_pen_sample.contact && g_pen_sample.has_pressure;
    pf.pressure = g_pen_sample.pressure;
    const int track = PaintTrackUnder(g_paint_picture_drawn, pf.at);
    // The drawing is stored under the track below the pointer and that track's own frame, which
    // differs from the playhead when the tracks are shifted.
    paint_took = PaintViewportStep(track, AnnotationFrameOf(track, st_.playhead), st_.active_tool,
                                   g_paint_picture_drawn, pf);
  }
  // The drawing tools keep their presses off the transport.
  // A press with the laser points; it never scrubs nor plays.
  if (on_picture && !select_took && !paint_took && !PaintToolTakesPresses(st_.active_tool) &&
      st_.active_tool != kToolLaser && !g_paint_void_press &&
      ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
      !ImGui::IsMouseDown(ImGuiMouseButton_Right) && ActiveGradeDragMode() == GradeDragMode::None) {
    // The press is remembered and not acted on: it becomes a scrub when dragged, or a click when
    // released close to where it began.
    press_started_ = true;
    press_at_ = {io.MousePos.x, io.MousePos.y};
    scrub_start_ = -1.0f;
  }
  if (press_started_ && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    // The scrub is anchored once, at the playhead and the point of the press. The new frame is
    // worked out from the whole distance, so small movements add up without rounding loss, and
    // those made before the drag was recognised count too.
    if (scrub_start_ < 0.0f) {
      scrub_start_ = float(st_.playhead);
      scrub_start_x_ = press_at_.x;
    }
    int ww = 0, wh = 0;
    glfwGetWindowSize(window_, &ww, &wh);
    // A minimised window can report a width of 0, which would make the distance meaningless.
    if (ww > 1 && FrameCount() > 0) {
      st_.playhead = ScrubPlayhead(scrub_start_, scrub_start_x_, io.MousePos.x, float(ww), FrameCount(),
                                   static_cast<std::int32_t>(st_.out_point));
      st_.playing = false;
      g_streaming_target_frame.store(st_.playhead);
      // The reader is told at once, without waiting for RowUpkeep in the next turn.
      g_streaming_seek_requested.store(true);
    }
  }
  if (on_picture && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && !ImGui::IsMouseDown(ImGuiMouseButton_Right)) {
    const bool on_divider = g_overlay_pointer_kind == kOverlayWipeLine || g_overlay_pointer_kind == kOverlayWipeHandle;
    if (!on_divider && g_double_click_fullscreen.load()) {
      // A second change of mode within 0.3 seconds is not made, so quick clicking does not flip
      // the window back and forth.
      const double now = glfwGetTime();
      if (now - last_double_click_fullscreen_ > 0.3) {
        st_.pending_fullscreen = glfwGetWindowMonitor(window_) != nullptr ? 0 : 1;
        last_double_click_fullscreen_ = now;
        // The first click of the pair played or paused: undone.
        if (st_.active_tool < 0) st_.playing = !st_.playing;
      }
      // The second release of the pair would toggle playback once more. Traced from paused: the
      // first release plays, the double click pauses again, and this release is skipped, so the
      // state is as before.
      ignore_next_release_ = true;
    }
  }
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
    // Toggles for a press that began on the picture, did not turn into a scrub and ended close to
    // its start. The press state is cleared whichever way it went.
    if (press_started_ && scrub_start_ < 0.0f && !ignore_next_release_ &&
        IsClick(press_at_, {io.MousePos.x, io.MousePos.y}))
      st_.playing = !st_.playing;
    ignore_next_release_ = false;
    press_started_ = false;
    scrub_start_ = -1.0f;
  }

  if (!has_picture && g_playlist.empty())
    DrawEmptyViewerState(ImGui::GetWindowDrawList(), cursor, ImVec2(cursor.x + avail.x, cursor.y + avail.y),
                         g_dpi_scale.load());
  CornerNoticeFacts corner = CornerFactsNow(static_cast<std::uint32_t>(passes_),
                                            {cursor.x, cursor.y, cursor.x + area.x, cursor.y + area.y}, cache_);
  corner.tech.cache = cache_;
  corner.tech.clip = ShownClipA();
  corner.tech.frames = ShownClipA().empty() ? 0 : FrameCount();
  corner.tech.movie = !track_a_.movie.empty();
  corner.tech.layer = track_a_.movie.empty() ? g_active_layer_idx.load() : 0;
  corner.tech.playing = st_.playing;
  corner.tech.go_to_frame = [this](std::int32_t frame) {
    // Playback stops and the reader seeks, so the chosen frame stays on screen.
    st_.playhead = frame;
    st_.playing = false;
    g_streaming_target_frame.store(frame);
    g_streaming_seek_requested.store(true);
  };
  DrawViewerCornerNotices(corner);
  PointerOverPicture(window_, ImGui::IsWindowHovered(), st_.active_tool >= 0);

  // Copies the worked-on view back to the loop's record. The early return for the contact sheet
  // skips this, which leaves st_ as it was.
  st_.zoom = view_.zoom;
  st_.fit = view_.fit;
  st_.initial_fit = view_.initial_fit;
  st_.pan_x = view_.pan.x;
  st_.pan_y = view_.pan.y;
  // The menus change st_ directly, so they follow the copy above; before it, their zoom or fit
  // would be overwritten in the same frame.
  ViewportMenusPass(window_, st_, &view_.flip_v, track_a_.movie, [this](std::int32_t row) { switch_.LoadRow(row); });
  StepsViewFrame({st_.playhead, st_.playing, cursor.x, cursor.y, area.x, area.y,
                  g_viewer_layout == ViewLayout::kSteps, cache_, &st_.ab_mode, &st_.show_audio_a,
                  &st_.show_audio_b, PresentationOn(), g_viewer_headline_rect});
  // Last, so that it floats above the viewer's other overlays.
  DrawEssentialViewerToolbarFor(st_, &view_, cursor.x, cursor.y, area.x, area.y, has_picture,
                                glfwGetWindowMonitor(window_) != nullptr, [] { DrawGuidesMenuItems(); });
  ImGui::End();
  // Drawn after End because it is a window of its own beside the viewport's.
  DrawPaintToolsWindow({cursor.x, cursor.y, area.x, area.y, st_.playhead, PresentationOn()});
}

// Ends the turn: builds the draw data, decides whether the screen needs it, draws and swaps, and
// records what the next wait depends on. When nothing visible changed, both the drawing and the
// swap are left out.
void FrameLoop::RenderAndPresent(double pass_start) {
  RecoverInterfaceErrors();
  ImGui::Render();
  FrameBuildEnds(glfwGetTime());
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(window_, &fw, &fh);
  // The viewer's state is compared together with the draw data, since the picture's shader
  // settings can change without a single vertex changing.
  ViewerStateBytes(viewer_bytes_);
  DrawBytes(ImGui::GetDrawData(), viewer_bytes_, draw_bytes_);
  TurnFacts turn;
  turn.wake_bits = g_redraw.turn_bits;
  turn.playing = st_.playing;
  // A scope readback in flight is collected by the drawing of a turn.
  turn.textures_written =
      uploads_this_pass_ > 0 || (drained_this_pass_ > 0 && drained_shown_) || g_scope_capture.Busy();
  turn.exposed = TakeWindowExposed();
  turn.framebuffer_w = fw;
  turn.framebuffer_h = fh;
  // Equal bytes alone do not keep the picture: written textures, an exposed window and the
  // framebuffer's size are passed in as well, as they alter the screen without altering the draw
  // data.
  const bool keep = present_skip_.KeepOnScreen(turn, draw_bytes_);
  if (keep) ++g_redraw.kept;
  if (!keep) {
    InterfaceRedraw::Turn t;
    t.ground = ThemeVec4(ThemeRole::app_bg);
    t.atlas = ImGui::GetIO().Fonts->TexID;
    t.atlas_builds = FontAtlasBuilds();
    t.state = &viewer_bytes_;
    // The scope read-back reads the picture as the drawing before it left it.
    static const OnceCallbacks once = {ScopeCaptureDrawCallback};
    // The listed callback reads the picture back, so pictures are drawn before the interface's own
    // first drawing. The list is static because it is the same in each turn.
    DrawPicturesBeforeFirstDrawing(ImGui::GetDrawData(), once);
    // Until the first picture is on screen every turn draws whole: the
    // framebuffer's copy would cost the road to it a compile and a copy.
    interface_redraw_.Draw(ImGui::GetDrawData(), fw, fh, t, once, g_first_picture_presented);
    if (interface_redraw_.last_partial()) ++g_redraw.partial;
    g_redraw.drawn_share = interface_redraw_.last_share();
  }

  const double now = glfwGetTime();
  const ImGuiIO& io = ImGui::GetIO();
  RedrawLogic::FrameFacts& f = g_redraw.facts;
  // A full drain batch counts as input, which keeps the loop turning while decoded frames are
  // still waiting.
  f.input_active = ImGui::IsAnyItemActive() || io.WantTextInput || ImGui::IsAnyMouseDown() || full_batch_;
  if (f.input_active) f.last_input = now;
  f.playing = st_.playing;
  f.refresh_hz = DisplayRefreshHz(window_);
  f.playback_fps = last_step_.fps;
  f.next_due = last_step_.next_due;

  PresentedA presented;
  presented.visible = !ShownClipA().empty();
  // The judge gets the frame that is really on screen: the playhead's from the ring, or the last
  // one uploaded.
  presented.frame = ring_drawn_ ? FrameShownForPlayhead(st_.playhead, FrameCount()) : uploader_.a.last_index;
  presented.drawn = ring_drawn_ || presented_real_;
  JudgeInputs judge;
  judge.now = now;
  // Playback is judged once a frame has been shown and while the playhead is inside the clip; a
  // paused player has no schedule to keep.
  judge.judging = st_.playing && shown_a_ >= 0 && st_.playhead < FrameCount();
  judge.advanced = last_step_.steps;
  judge.current = FrameShownForPlayhead(st_.playhead, FrameCount());
  judge.accumulator = play_.accumulator;
  judge.rate = last_step_.fps;
  judge.waited_seconds = g_redraw.waited_seconds;
  judge.in_frame = static_cast<std::int32_t>(st_.in_point);
  judge.reverse = st_.reverse;
  judge.refresh_hz = &MainRefreshHz;
  JudgeTrackAPresent(presented, judge);
  {
    // Dictation places phrases on the frame this turn put on screen.
    DictationOnScreen on;
    // A phrase is placed when a finished picture with a valid frame number is up, not on a cover
    // or a placeholder.
    on.shown = presented.visible && presented.drawn && presented.frame >= 0;
    on.row = g_current_playlist_idx.load();
    on.media_frame = presented.frame;
    on.first_number = ShotFirstNumber(TrackANumbering());
    RunDictationPump(on);
  }
  g_is_playing_state.store(st_.playing);
  ApplyVSync(g_vsync_wanted.load());
  // A kept turn drew nothing into the back buffer, and swapping would bring old content to the
  // front.
  if (!keep) glfwSwapBuffers(window_);
  // Set after the swap, so the work that waits for the first picture cannot start ahead of it.
  if (presented.visible && presented.drawn) g_first_picture_presented = true;
  // The full viewer program, once the first picture is on screen and the
  // player is paused (its build would cost playing frames), or when it has
  // shown none for a second. A draw that needs it earlier builds it itself.
  if (ViewerProgramPending() && FirstPictureWaitOver(now) && !(g_first_picture_presented && st_.playing))
    BuildPendingViewerProgram();
  // A movie's first picture needs nothing of the image library: it loads on
  // a worker once the full viewer program is built. Its load holds the
  // loader's lock for a few hundred milliseconds, which a shader compile
  // here (the driver looks up symbols) would wait on.
  if (FirstPictureWaitOver(now) && !ViewerProgramPending()) ImageLibrary::LoadAhead();
  SlowTurnEnter(0, glfwGetTime());
  // Taken after the swap, so the figure includes any wait for the display. It is filled once per
  // jump.
  if (trace_drawn_pending_ && g_seek_trace.presented_ms < 0) {
    g_seek_trace.presented_ms = (SteadyNowSeconds() - g_seek_trace.requested_at) * 1000.0;
    trace_drawn_pending_ = false;
  }
  RedrawLogic::EndTurn(g_redraw, now);
  NoteLoopTurn();
  // Used by the next turn's viewport to decide on extra uploads to the ring.
  last_pass_time_ = now - pass_start;
}
