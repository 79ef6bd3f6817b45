// The player's entry point. Start-up runs in one fixed order (allocator,
// early-ending launch modes, profile, hand-off, libraries, window and GL,
// interface, memory, workers, audio, automation), then the frame loop runs
// until the quit flag is set, and the close runs in its own fixed order.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/mouse_button_queue.h"
#include "app/core/loop_turns.h"
#include "app/dictation/dictation_control.h"
#include "app/compare/ab_difference_band.h"
#include "app/compare/track_b_session.h"
#include "app/routes/transcode_worker.h"
#include "app/ipc/ipc_thumbnail_commands.h"
#include "app/ipc/skin_wiring.h"
#include "app/compare/steps_worker.h"
#include "app/essential/contact_sheet.h"
#include "media/memory_facts.h"
#include "app/close_plan.h"
#include "app/core/close_joins.h"
#include "app/core/app_state.h"
#include "app/core/crash_handler.h"
#include "app/core/instance_channel.h"
#include "app/core/launch_args.h"
#include "app/core/launch_handoff.h"
#include "app/core/log.h"
#include "app/core/log_signal.h"
#include "app/core/profile.h"
#include "app/core/singleshot.h"
#include "app/core/thread_names.h"
#include "app/frame_loop.h"
#include "app/keymap/keyboard_layout.h"
#include "app/keymap/keymap_file.h"
#include "app/compare/version_discovery_tick.h"
#include "compare/versions/version_matrix_state.h"
#include "playlist/playlist_dialogs.h"
#include "playlist/playlist_manager.h"
#include "app/keys_wiring.h"
#include "app/core/version.h"
#include "app/grading/ocio_wiring.h"
#include "color/ocio_config_loader.h"
#include "app/globals.h"
#include "app/ipc/ipc_server.h"
#include "app/launch_files.h"
#include "media/image_library.h"
#include "export/review_folder_export.h"
#include "app/routes/playlist_workers.h"
#include "app/shell/resume_offer.h"
#include "app/support/send_log_files.h"
#include "app/support/send_log_sender.h"
#include "app/update/update_download.h"
#include "app/update/update_install.h"
#include "app/update/release_notes.h"
#include "app/update/update_policy.h"
#include "app/core/session_config_file.h"
#include "app/playback_globals.h"
#include "app/prefs/prefs_settings.h"
#include "app/prefs/prefs_values.h"
#include "app/prefs/session_config_load.h"
#include "app/launch_warm.h"
#include "media/clip_scale.h"
#include "app/startup.h"
#include "app/startup_libraries.h"
#include "app/startup_wiring.h"
#include "app/routes/strip_thumbnails.h"
#include "app/routes/swf_wiring.h"
#include "app/player_context.h"
#include "export/export_run.h"
#include "export/headless_export.h"
#include "export/notes_export.h"
#include "export/swf_background.h"
#include "kevo/player/kvfx_still_hooks.h"
#include "media/kvfx_hooks.h"
#include "media/audio_device.h"
#include "media/technical_check.h"
#include "media/audio_sources.h"
#include "media/compression_cache_roots.h"
#include "media/decode_workers.h"
#include "media/background_fill.h"
#include "media/disk_cache.h"
#include "media/frame_queues.h"
#include "media/memory_ceiling.h"
#include "media/memory_ledger.h"
#include "media/memory_pool.h"
#include "media/out_of_memory.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/ram_cache.h"
#include "media/redraw.h"
#include "media/redraw_glfw.h"
#include "media/scratch_pool.h"
#include "media/sequence_watcher.h"
#include "app/routes/media_hooks.h"
#include "render/gl_ext.h"
#include "render/shader_warmup.h"
#include "render/grading_shader.h"
#include "media/r3d_report.h"
#include "render/scope_capture.h"
#include "app/grading/pixel_probe_wiring.h"
#include "ui/console_inbox.h"
#include "app/shell/dock_wiring.h"
#include "app/shell/window_placement_wiring.h"
#include "app/review/paint_tools_kept.h"

namespace {

// How long the close waits for notes files still being written.
constexpr double kNotesFileCloseWaitSeconds = 60.0;

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

void LogLaunchArgs(const std::vector<std::string>& raw, const LaunchArgs& args) {
  LogMsg("[Launch] " + std::to_string(raw.size()) + " argument(s)");
  // An export's arguments are option values, some of them private (who
  // receives it): the export logs what it needs itself.
  if (args.export_mode) {
    LogMsg("[Launch] switches: --export");
    return;
  }
  const std::vector<std::string> files = UniqueLaunchFiles(args.files, false);
  LogMsg("[Launch] files: " + std::to_string(files.size()) +
         (files.size() != args.files.size()
              ? " (" + std::to_string(args.files.size() - files.size()) + " repeated path(s) dropped)"
              : std::string()));
  for (const std::string& f : files) LogMsg("[Launch] file: " + Quoted(f));
  LogMsg("[Launch] links: " + std::to_string(args.links.size()) +
         (args.links.empty() ? "" : " (a launch with a link opens only its links)"));
  for (const std::string& l : args.links) LogMsg("[Launch] link: " + Quoted(l));
  LogMsg("[Launch] automation port: " + std::to_string(args.ipc_port) +
         (args.ipc_port_given ? " (given on the command line)" : " (default)"));
  if (args.frame != -1) LogMsg("[Launch] frame: " + std::to_string(args.frame));
  if (!args.review_dir.empty()) LogMsg("[Launch] review folder: " + Quoted(args.review_dir));
  std::string switches;
  if (args.export_mode) switches += " --export";
  if (args.fullscreen_test) switches += " --fullscreen-test";
  if (args.self_crash) switches += " --self-crash";
  if (args.singleshot_child) switches += " --singleshot-child";
  if (!switches.empty()) LogMsg("[Launch] switches:" + switches);
}

void GlfwError(int code, const char* text) {
  LogMsg("[GLFW] error " + std::to_string(code) + ": " + (text ? text : ""));
}

const char* const kNoDisplayHint =
    "[Window] no display to open the window on: run the player inside a desktop session, or under a virtual "
    "display with scripts/with-display.sh build/vestrelplayer <clip>";

// A fatal signal leaves a report in the profile's "crashes" folder, unless
// VESTRELPLAYER_NO_CRASH_HANDLER turns that off; "--self-crash" tests it.
void InstallPlayerCrashHandler(const LaunchArgs& args) {
  if (CrashHandlerWanted(std::getenv("VESTRELPLAYER_NO_CRASH_HANDLER"))) {
    try {
      InstallCrashHandler(GetUserDataDir(), VestrelVersion::kBuild, &FlushLogFromSignal);
    } catch (const std::exception&) {
      // No profile folder: nowhere to write a report.
    }
  }
  if (args.self_crash) {
    LogMsg("[Crash] --self-crash requested: dereferencing a null pointer on purpose");
    TriggerSelfCrash();
  }
}

}  // namespace


int main(int argc, char** argv) {
  // 1. Allocator.
  Startup::TuneAllocator();
  // A closed standard output (a pipe whose reader went away) must not end the player.
  std::signal(SIGPIPE, SIG_IGN);
  InstallConsoleLogInbox();
  // A crash still gets its last lines out.
  InstallLogCrashFlush();

  // 2. Single-shot launcher.
  const std::vector<std::string> raw = ProgramArguments(argc, argv);
  if (Startup::SingleShotLaunch(raw)) {
    const int code = RunSingleShotLauncher(argc, argv);
    std::fflush(nullptr);
    _exit(code);
  }

  // 4. Profile and its one-time migration (the first call resolves the folder).
  try {
    const std::string dir = GetUserDataDir();
    LogMsg("[Profile] profile folder: " + dir);
  } catch (const std::exception& e) {
    LogMsg(std::string("[Profile] the profile folder cannot be created (") + e.what() +
           "); settings and the log file are not kept in this run");
  }
  const ProfileMigration::Result& migration = ProfileMigrationResult();
  if (!migration.message.empty()) LogMsg(migration.message);

  // The launch line is logged before anything can end the run, so every log
  // says what was asked; its options take effect below, in their place.
  const LaunchArgs args = ParseLaunchArgs(raw);
  LogLaunchArgs(raw, args);
  InstallPlayerCrashHandler(args);

  // 5. Hand-off to a running player.
  g_instance_on_arrival = [] { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); };
  if (HandLaunchToRunningPlayer(argc, argv)) {
    FlushLogBlocking();
    return 0;
  }

  // 6, 7, 9. Compression cache folder, EXR memory routines, library settings.
  {
    const ProfileMigration::Result cc = ProfileMigration::MigrateCompressionCacheFolder();
    if (!cc.message.empty()) LogMsg(cc.message);
  }
  InstallExrMemoryRoutines();
  LogMsg(ConfigureMediaLibraries());
  SetKvfxHooks(KvfxStillHooks());
  Startup::InstallSwfSources();

  // 10. Headless export.
  if (Startup::HeadlessExportRequested(raw)) {
    HeadlessExportSetup setup;
    setup.on_frame = PrintExportProgress;
    setup.swf_exporter = RuffleExporterPath();
    setup.program_dir = GetExecutableDir();
    const int code = RunHeadlessExport(raw, setup);
    FlushLogBlocking();
    return code;
  }

  // What the first frame needs of the launch movie is made ready on workers
  // while the window is made; the steps below take it in their own places.
  // Injected allocation refusals must meet movie thread A's own open, so
  // they keep this warm start off.
  const std::vector<std::string> launch_files = UniqueLaunchFiles(args.files, false);
  const std::string launch_movie = FirstLaunchMovie(launch_files);
  // Stills, sequences and playlists need the image library for their first
  // picture: it loads here, before the window's own libraries (beside them
  // it would only hold the loader's lock they wait on). A movie alone leaves
  // it for later.
  if (LaunchNeedsImageLibrary(launch_files)) ImageLibrary::Get();
  LaunchWarmStart warm;
  if (OutOfMemory::PeriodFromText(std::getenv("VP_TEST_REFUSE_ALLOCATIONS")) == 0) warm.Start(launch_movie);

  // The naming rule files every row added from here on.
  LoadNamingRules();
  MatrixIngestHook() = &IngestPlaylistPathToMatrix;
  MatrixRelinkHook() = &RelinkMediaInMatrix;
  InstallVersionDiscoveryWake([] { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); });

  // 8. The keymap, read before the window so the first frame has its chords.
  g_keymap_loaded = LoadKeymap("", true);

  // 11. Window.
  glfwSetErrorCallback(GlfwError);
  if (!glfwInit()) {
    LogMsg(kNoDisplayHint);
    warm.Finish();
    FlushLogBlocking();
    return 1;
  }
  // The screen's size before any clip is probed: a probe that ran first
  // would keep the full-size tier for a picture larger than the screen.
  if (const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor())) {
    g_screen_width.store(mode->width);
    g_screen_height.store(mode->height);
  }
  // The audio back end is looked for while the window is made (after the
  // toolkit's own library loading, which it would slow); step 23 takes the
  // device, starts it and logs.
  const AudioDeviceOptions audio_options = AudioDeviceOptionsFromEnvironment();
  PrepareAudioDeviceAhead(audio_options);
  // The interface scale and its font atlas are made while the window is.
  StartSkinAhead();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_DECORATED, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  // Nothing draws with depth or stencil, and a window without them has the
  // target of the interface's own framebuffer: no second set of shaders.
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  GLFWwindow* window = glfwCreateWindow(1280, 720, "Vestrel Review", nullptr, nullptr);
  if (!window) {
    LogMsg("[Window] the window could not be created (no OpenGL 3.0 context on this display)");
    warm.Finish();
    DiscardAudioDeviceAhead();
    DiscardSkinAhead();
    glfwTerminate();
    FlushLogBlocking();
    return 1;
  }
  if (PlaceMainWindowAtStart(window, glfwGetPrimaryMonitor())) glfwMaximizeWindow(window);
  glfwShowWindow(window);

  // 12, 13. Context, entry points, graphics facts.
  glfwMakeContextCurrent(window);
  ApplyVSync(1);
  LoadGLExtensions();
  ProbeGpuCapabilities();

  // 14. Viewer grading program: its texts now; the first picture's reduced
  // build is compiled when it is drawn, the full program after it is shown.
  PrepareGradingShaderTexts();

  // 15. Layout migration and the first layout.
  try {
    if (Startup::MigrateLayoutFiles(GetUserDataDir())) g_trigger_dock_rebuild = true;
  } catch (const std::exception&) {
    g_trigger_dock_rebuild = true;
  }

  // 16 to 19. Interface.
  IMGUI_CHECKVERSION();
  CreateSkinContext(window);
  InstallDockLayer();
  // The interface's settings file is read here and written only by the
  // close, atomically; the interface itself never writes it.
  static std::string ini_path;
  ImGui::GetIO().IniFilename = nullptr;
  try {
    ini_path = GetUserDataDir() + "/imgui.ini";
    std::error_code ec;
    if (std::filesystem::is_regular_file(ini_path, ec)) ImGui::LoadIniSettingsFromDisk(ini_path.c_str());
  } catch (const std::exception&) {
    ini_path.clear();
  }
  StartSkin(window);
  // Ours first: the interface's back end chains to it for every key event.
  glfwSetKeyCallback(window, KeyOriginCallback);
  glfwSetMouseButtonCallback(window, QueueMouseButtonEvent);
  InstallKeyActionsWiring();
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 130");
  MakeInterfaceDeviceObjects();
  // The interface's shaders compile on a worker while the first drawing
  // compiles the picture's.
  StartInterfaceShaderWarmup(window);

  // 20, 21. Memory facts and the RAM cache.
  MemoryPool pool(2147483648ull);
  RAMCache cache(g_mem_hard_ceiling_bytes.load() ? g_mem_hard_ceiling_bytes.load() : (1ull << 30), &pool);
  g_ram_cache_ptr.store(&cache);
  DiskCache disk;
  disk.claim_ownership();
  g_disk_cache.store(&disk);
  {
    std::lock_guard<std::mutex> lock(cache.mutex());
  }
  cache.attach_disk(&disk);
  const char* renderer = glGetString_ptr ? reinterpret_cast<const char*>(glGetString_ptr(GL_RENDERER)) : nullptr;
  {
    const char* vendor = glGetString_ptr ? reinterpret_cast<const char*>(glGetString_ptr(GL_VENDOR)) : nullptr;
    R3DGpuLogic::SetDisplayGpu(vendor ? vendor : "", renderer ? renderer : "");
  }
  StartMemoryCeiling(&cache, renderer ? renderer : "", 16, false);
  MemoryRelief::InstallCacheRelief();
  OutOfMemory::ReadInjectionFromEnvironment();
  Startup::ConnectMediaServices(&cache);
  InstallPlaylistMediaHooks();
  Startup::ConnectTierAndFillServices();

  // 22. Workers.
  ThreadNames::SetCurrentThreadName("vp-main");
  g_application_running.store(true);
  const int hw = static_cast<int>(std::thread::hardware_concurrency());
  const int n_decode = Startup::SequenceDecodeWorkers(hw);
  g_decode_worker_count.store(n_decode + 1);
  std::vector<std::thread> decode_threads;
  for (int i = 0; i < n_decode; ++i)
    decode_threads.push_back(
        ThreadNames::StartNamedThread(ThreadNames::ThreadNameFor("vp-decode", i), DecodeThreadWrapper, &pool));
  decode_threads.push_back(ThreadNames::StartNamedThread("vp-decode-view", ViewerDecodeThreadWrapper, &pool));
  std::thread video_a = ThreadNames::StartNamedThread("vp-video-a", VideoThreadWrapper, &pool);
  std::thread video_b = ThreadNames::StartNamedThread("vp-video-b", VideoThreadWrapperB, &pool);
  // A render still running grows the sequences on screen.
  std::thread seq_watch = StartSequenceWatcher();
  PlaylistWorkers playlist_workers = StartPlaylistWorkers();
  InstallStripThumbnailHooks([] { return g_load_alpha.load(); });
  SetTrackBSheetSource(&TrackBSheetNow);
  StripWorkers strip_workers = StartStripWorkers();
  StartContactSheetWorkers(
      Startup::ContactSheetWorkers(ContactSheetProcessorsForThisProcess(), g_total_ram_bytes.load()));

  // 23. Audio: the device reads the movie threads' sound and the loop's clock.
  ConnectAudioToMovieThreads();
  g_audio_sources.fps = &g_play_fps_atomic;
  g_audio_sources.playhead = &g_current_playhead_atomic;
  g_audio_sources.accumulator = &g_play_accumulator_atomic;
  g_audio_sources.playing = &g_is_playing_state;
  // A failed open is logged by the device; the run goes on without sound.
  g_audio_initialized = OpenAudioDevice(audio_options);

  // 24. Launch options.
  g_singleshot = args.singleshot_child;
  g_review_dir = args.review_dir;
  RegisterReviewDirExport(g_review_dir);
  const std::vector<std::string> files = UniqueLaunchFiles(args.files, false);

  // 25. Automation server.
  bool start_ipc = true;
  const int port = IpcPortForLaunch(args, &start_ipc);
  g_ipc_port_wanted = port;
  g_ipc_server.SetWake([] { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Ipc); });
  if (start_ipc) StartIpcServerAtLaunch(g_ipc_server, g_ipc_port_retry, port, glfwGetTime());

  // 26, 27. Preferences: the built-in values are kept for the factory
  // reset before the profile's replace them; then the RAM limit.
  // Some owners read their keys before this step, so the factory values are
  // the record's built-in ones rather than a read of the live settings.
  g_prefs_factory = PrefsValues();
  g_prefs_factory.show_watermark = false;
  g_prefs_factory.info_bar = DefaultBurnInSpec();
  g_prefs_factory.dpi_scale = 1.0f;
  g_prefs_factory.ram_limit_gb = g_available_ram_gb.load();
  LoadSessionConfig(&disk);
  LoadPaintToolsAtStart();
  OpenPinnedPanelsAtStart();
  // The dictation service wakes the loop when it becomes ready, fails or
  // has phrases; installed before the kept switch may start it.
  SetDictationWake([] { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); });
  LoadPrefsKeys();
  ArmTrackBRestore(SessionConfigAtStart());
  ApplyRamLimitAtStart(&cache, &disk);
  // 12 of the start: the updates folder's housekeeping (before the resume
  // decision reads its restore marker), the update policy and the check.
  SetUpdateRestartServices({[window] { glfwSetWindowShouldClose(window, GLFW_TRUE); }});
  StartUpdateCheckAtLaunch(args.ipc_port_given);
  g_release_notes_scripted = args.ipc_port_given;
  try {
    OfferCrashReportAtStart(GetUserDataDir());
  } catch (const std::exception&) {
    // No profile folder: no reports either.
  }

  // The kept OCIO choice loads off the UI thread while the first content comes.
  InstallOcioWiring();
  RestoreOcioFromSessionConfig();

  // 28, 29. First content and the loop.
  FrameLoop loop(window, &cache, &pool, &g_ipc_server, port);
  g_current_playhead_ptr = &loop.state().playhead;
  g_is_playing_ptr = &loop.state().playing;
  SetSessionPlayheadSource([&loop] { return loop.playhead(); });
  OfferLastSessionAtStart(files, args.singleshot_child, g_startup_behavior);
  StartKeepingLastSession(TrackBSessionJsonToSave);
  // Files of the command line play at once when the preference says so; it
  // is read after the profile, so a profile that turns it off starts paused.
  // The switch to row 0 takes the wish; with no row loaded it is dropped,
  // or it would start a later, unrelated load.
  if (!files.empty() && PlayFilesOnOpen()) g_start_playing_after_load.store(true);
  // Files opened through File > Open follow the same setting.
  SetOpenedFilesPlayRule([] { return PlayFilesOnOpen(); });
  if (OpenLaunchFiles(files, [&loop](std::int32_t row) { loop.LoadRow(row); }) < 0)
    g_start_playing_after_load.store(false);
  if (args.frame >= 0) {
    loop.state().playhead = args.frame;
    g_streaming_target_frame.store(args.frame);
    g_streaming_seek_requested.store(true);
  }
  LogMsg("[MainLoop] the window is up; the frame loop starts");
  loop.Run();

  // Shutdown. Launches not opened yet go to a new player; from here on the
  // channel takes no more files for this one.
  for (auto& batch : g_instance_waiting) g_instance_handoff.push_back(std::move(batch));
  g_instance_waiting.clear();
  for (auto& batch : g_instance_server.BeginClosing()) g_instance_handoff.push_back(std::move(batch));
  if (!g_instance_handoff.empty()) {
    LogMsg("[Instance] closing: " + std::to_string(InstanceHandoff::HandoffFiles(g_instance_handoff).size()) +
           " file(s) received and not opened yet go to a new player once the place is given up");
  }
  SaveMainWindowPlacement(window);
  glfwHideWindow(window);
  if (!g_review_dir.empty() && !g_playlist.empty()) {
    const std::uint64_t pictures = ReviewExportPictureCount(g_playlist.GetItemsCopy());
    g_ipc_server.BroadcastEvent(ReviewExportingEvent(g_review_dir, pictures).dump());
  }
  RemoveWakePoster();
  RedrawLogic::PendingWakes().store(0);
  g_application_running.store(false);
  WakeSleepersToStop();
  // Version scans still listing a slow folder finish on their own, touching
  // only what they share; they wake nothing from here on.
  StopVersionDiscovery();
  // Its reader holds frames of the cache, which dies with this function.
  StopTechnicalCheck();
  StopAbDifferenceBand();
  const auto close_started = std::chrono::steady_clock::now();
  g_viewer_decode_work.signal();
  WakeDecodeWorkersForShutdown(n_decode);
  for (std::thread& t : decode_threads) CloseFast::JoinReaderForClose(t, "an image decode thread");
  CloseFast::JoinReaderForClose(video_a, "the film thread of track A");
  CloseFast::JoinReaderForClose(video_b, "the film thread of track B");
  CloseFast::JoinForClose(seq_watch, "the watcher");
  StopPlaylistWorkers(playlist_workers);
  StopStripWorkers(strip_workers);
  StopStepsWorker();
  // They read the playlist's snapshots and the colour layer, both gone soon.
  StopContactSheetWorkers();
  warm.Finish();
  ImageLibrary::FinishLoadAhead();
  FinishInterfaceShaderWarmup();

  CloseFast::CloseInputs inputs;
  inputs.review_dir_set = !g_review_dir.empty();
  inputs.playlist_empty = g_playlist.empty();
  inputs.clear_disk_cache = disk.clear_on_exit() && disk.enabled();
  CloseFast::CloseServices services;
  services.close_disk_cache = [&disk](std::uint64_t* written, std::uint64_t* dropped) {
    disk.close(1000.0, written, dropped);
  };
  services.clear_disk_cache = [&disk] { disk.clear(); };
  services.take_instance_batches = [] { return CloseFast::TakeInstanceBatchesForClose(g_instance_handoff); };
  services.update_install_requested = [] { return g_update_install_requested; };
  services.update_download_ready = [] { return g_update_downloader.Get().phase == UpdateInstall::kReady; };
  services.automation_port_given = args.ipc_port_given;
  services.automation_port = port;
  services.review_dir = g_review_dir;
  services.playlist_empty = inputs.playlist_empty;
  services.publish_review_dir = [](const std::string& folder, const std::string&, bool empty) {
    const ReviewDirAtClose done = ExportReviewDirAtClose(folder, empty);
    CloseFast::ReviewDirOutcome out;
    out.all_published = done.report.published;
    out.missing_pictures = static_cast<int>(done.report.missing.size());
    out.complete = done.report.complete;
    out.event_line = ReviewExportedEvent(g_review_dir, done.report).dump();
    return out;
  };
  services.review_export_running = [] { return ReviewDirExportStillRuns(); };
  services.ipc_server = &g_ipc_server;
  services.stop_export = [] {
    StopExport();
    WaitNotesFileExportsAtClose(kNotesFileCloseWaitSeconds);
  };
  services.movie_fills = &g_movie_fills_alive;
  services.save_session_config = [](std::int32_t frame, std::string* error) {
    return SaveSessionConfig(frame, error);
  };
  services.layout_to_save = [](std::string* path, std::string* bytes) {
    if (ini_path.empty()) return false;
    *path = ini_path;
    *bytes = saved_layout::LayoutToSave(g_layout_keeper);
    return true;
  };
  services.service_stops.emplace_back("the log sender", [] { g_send_log_sender.Stop(2000); });
  services.service_stops.emplace_back("the SWF renders", [] {
    if (const int left = StopSwfRenders(2000); left > 0)
      LogMsg("[Close] " + std::to_string(left) + " SWF render(s) still running: left behind");
  });
  // The player ends with _exit: the close waits for the dictation threads
  // here, not in a destructor.
  services.service_stops.emplace_back("dictation", [] { StopDictationForClose(); });
  services.service_stops.emplace_back("the scope capture", [] { g_scope_capture.Shutdown(); });
  // A config load wakes the loop through the window system, which ends
  // below: after this no load posts or wakes anything.
  services.service_stops.emplace_back("the OCIO config loads",
                                      [] { CloseOcioConfigLoads(std::chrono::milliseconds(1000)); });
  services.service_stops.emplace_back("the transcode worker", [] {
    // A proxy being made ends at its next frame; an upload still running is
    // left behind with the process.
    if (const int left = StopTranscodeWorkerForClose(2000))
      LogMsg("[Close] " + std::to_string(left) + " session proxy upload still running");
  });
  services.service_stops.emplace_back("the original-frame reader", [] { StopPixelProbe(); });
  services.service_stops.emplace_back("the audio device", [] {
    if (g_audio_initialized) CloseAudioDevice();
  });
  services.end_window_system = [window] {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
  };
  CloseFast::RunClosePlan(CloseFast::ClosePlan(inputs), loop.playhead(), close_started, services);
  SetSessionPlayheadSource(nullptr);
  return 0;
}
