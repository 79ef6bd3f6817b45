/*
 * Connects the media threads, tier rules and background fills to the player by installing
 * callbacks for notices, settings and clip facts. Most callbacks are small lambdas that read the
 * globals when called, so a changed setting is seen without installing them again. Detected input
 * spaces come back the other way: a callback posts a note for its track and requests a redraw, and
 * ApplyDetectedInputSpaces takes the note on the UI thread and writes it into that track's grade.
 * The connecting functions belong before the start of the threads that use the hooks.
 */
#include "app/startup_wiring.h"
#include "app/prefs/prefs_settings.h"

#include <mutex>

#include <GLFW/glfw3.h>

#include "app/core/log.h"
#include "app/core/text.h"
#include "app/routes/fill_wiring.h"
#include "color/input_space_detect.h"
#include "playlist/playlist_manager.h"
#include "render/grade_state.h"
#include "media/redraw.h"
#include "app/playback_globals.h"
#include "media/clip_media_store.h"
#include "media/clip_scale.h"
#include "media/decode_workers.h"
#include "media/file_sniff.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_store.h"
#include "playlist/tier_loop_hooks.h"
#include "app/track_a_media.h"
#include "render/grading_shader.h"
#include "render/vram_ring.h"
#include "app/routes/kevo_gpu_route.h"
#include "media/memory_ceiling.h"
#include "media/memory_facts.h"
#include "media/movie_track_reader.h"
#include "media/ram_cache.h"
#include "media/video_read_retry.h"
#include "render/view_lut.h"
#include "ui/shell/notifications.h"
#include "app/viewer/viewer_notice_stack.h"
#include "app/viewer/viewer_notices.h"
#include "app/core/atomic_file.h"
#include "app/core/save_trouble.h"

namespace Startup {

// The memory report captures `cache` as a plain pointer, so the cache must outlive every use of
// the movie hooks.
void ConnectMediaServices(RAMCache* cache) {
  // Notices about the picture (unreadable files, a refused view LUT) show
  // in the viewer and wake an idle loop to draw them.
  SetMediaNoticeSink(&PostViewerNotice);
  // A folder that stops taking files (a full disk, a read-only profile) is
  // told once on screen, not only in the log.
  SetSaveTroubleSink(&PostViewerNotice);
  SetWriteOutcomeObserver(&NoteWriteOutcome);
  g_view_lut_notice = [](const std::string& text) { PostViewerNotice(text); };
  InstallViewerNoticeCards();

  VideoReadHooks read;
  read.post_warning_notice = [](const std::string& text) {
    // A read warning goes to two places: the notification list and the notice over the picture.
    AddLocalNotification(text, NotificationRoleColour("notify_warning"));
    ShowMediaNotice(text);
  };
  SetVideoReadHooks(read);

  // Starts from the hooks already installed, so members not assigned below keep their present
  // values when the set is put back.
  MovieThreadHooks movie = GetMovieThreadHooks();
  movie.refresh_system_cap = [] { RefreshSystemCap(false); };
  movie.memory_line = [cache] {
    SystemMemory::LineInput in;
    in.cache_bytes = cache->used_bytes();
    in.cache_ceiling_bytes = cache->get_max_bytes();
    const std::uint64_t cap = cache->system_cap();
    // The system cap is reported only when it is the tighter limit: a cap of 6 GiB under an 8 GiB
    // ceiling is passed on, while a cap of 8 GiB or more becomes the all-ones value.
    in.system_cap_bytes = cap < in.cache_ceiling_bytes ? cap : ~0ull;
    std::uint64_t anon = 0, resident = 0;
    // When the process figures cannot be read, process_bytes keeps its default.
    if (ProcessMemoryNow(anon, resident)) in.process_bytes = anon;
    {
      // The lock covers just the copying of the shared facts; the text is put together after its
      // release.
      std::lock_guard<std::mutex> lock(g_system_memory_mut);
      in.system = g_system_memory;
      in.margin_bytes = g_system_margin_bytes;
    }
    in.refused_allocations = g_out_of_memory_refusals.load();
    return SystemMemory::MemoryLine(in);
  };
  movie.memoized_scale = [](const std::string& path, float& scale) { return TryGetMemoizedClipScale(path, scale); };
  movie.resolve_scale = [](const std::string& path) { return ResolveClipScale(path, true, false); };
  movie.record_clip_meta = [](const std::string& path, const ClipMediaMeta& meta) { g_clip_media_store.Record(path, meta); };
  // The input space of a movie: its metadata, else its extension. The UI
  // thread applies it (and checks the user's own choice) on its next pass.
  movie.detect_input_space = [](const std::map<std::string, std::string>& meta) {
    return DetectInputSpaceFromMeta(meta);
  };
  movie.resolve_input_space = [](const std::string& path) {
    return DefaultInputSpaceForPath(path, g_default_space_scene_linear, g_default_space_display);
  };
  movie.set_grade_spaces = [](int track, int input, int display) {
    std::string clip;
    {
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      // The note carries the path the track has at this moment, which lets the UI thread recognise
      // a note for a clip since replaced. The path is copied under its mutex, and the mutex is
      // released before posting.
      clip = track == 1 ? g_video_path_b : g_video_path;
    }
    PostDetectedSpaces(track, DetectedSpaces{clip, input, display});
    // An idle loop would otherwise leave the note waiting until something else woke it.
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  };
  movie.drop_late_frames = [] { return g_realtime_playback.load(); };
  SetMovieThreadHooks(movie);

  // Unlike the movie hooks, this set starts from defaults, so a member not assigned here stays at
  // its default.
  DecodeWorkerHooks workers;
  workers.proxy_scale = [] { return g_proxy_scale.load(); };
  workers.cache_depth = [](const std::string& path) { return EffectiveCacheDepth(path); };
  // Track A's clip is the sequence installed there, not a row still switching.
  workers.track_a_reference = [] { return TrackASequenceKey(); };
  workers.record_clip_meta = [](const std::string& path, const SequenceFrameDecode& decoded) {
    g_clip_media_store.Record(path, ClipMediaMetaOf(decoded));
  };
  workers.kevo_gpu_takes = KevoGpuTakesFrame;
  // The first picture of a sequence tells its input space (an EXR's own
  // colour tag; none: scene-linear by its extension).
  workers.first_facts = [](std::int32_t track, const SequenceFrameDecode& decoded, const std::string& file) {
    int code = DetectInputSpaceFromMeta(decoded.metadata);
    // A code of -1 means the metadata named no space; the file's path then decides, using the two
    // default-space settings.
    if (code == -1) code = DefaultInputSpaceForPath(file, g_default_space_scene_linear, g_default_space_display);
    // Only track A's clip name is compared when notes are applied, so track B posts an empty one.
    const std::string clip = track == 1 ? std::string() : TrackASequenceKey();
    // A detection that yields no note posts nothing and wakes nobody.
    if (auto note = SpacesOfDetection(code, clip)) {
      PostDetectedSpaces(track, *note);
      RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
    }
  };
  workers.load_alpha = [] { return g_load_alpha.load(); };
  SetDecodeWorkerHooks(workers);
}

void ConnectTierAndFillServices() {
  TierLoopHooks tiers;
  tiers.rate_choice = [] { return g_target_fps_idx.load(); };
  tiers.custom_rate = [] { return g_custom_fps.load(); };
  tiers.ui_seconds = [] { return glfwGetTime(); };
  tiers.notify = [](const std::string& text, std::int32_t) {
    AddLocalNotification(text, NotificationRoleColour("notify_warning"));
  };
  tiers.notifications_on = [] { return g_enable_chat_notifications.load(); };
  SetTierLoopHooks(tiers);

  SequenceLogic::SetTrackPlaceReader([] {
    return SequenceLogic::TrackPlace{g_is_video.load(), g_is_video_b.load(), g_ab_mode_on.load()};
  });

  FillLoopReaders fills;
  fills.ab_mode = [] { return g_ab_mode_on.load(); };
  fills.ab_view = [] { return g_ab_view_now.load(); };
  fills.scrubbing = [] { return g_scrubbing_now.load(); };
  fills.vram_ring_upload = [](const SharedFrame& f, const std::string& clip, std::int32_t playhead) {
    // An empty frame pointer is ignored before anything dereferences it.
    if (!f) return;
    RingClipFacts facts;
    facts.is_movie = true;
    // The 64-bit frame count is limited to 2147483647 before narrowing, so a huge total cannot
    // turn negative.
    facts.movie_total_frames = static_cast<std::int32_t>(std::min<std::int64_t>(g_video_total_frames.load(), 0x7fffffff));
    facts.in_point = g_in_point.load();
    facts.out_point = g_out_point.load();
    facts.playing = g_is_playing_state.load();
    MaybeUploadToVRamRing(RingFrameOf(*f), clip, playhead, facts.movie_total_frames, facts);
  };
  Startup::ConnectFillEnvironment(fills);
}

void ApplyDetectedInputSpaces(const std::string& shown_clip_a) {
  if (auto a = TakeDetectedSpaces(0)) {
    const std::int32_t row = g_current_playlist_idx.load();
    // The range is tested first because the row indexes the playlist in the condition below; -1
    // means no usable row.
    const bool have_row = row >= 0 && static_cast<std::size_t>(row) < g_playlist.size();
    // A note of a clip no longer shown, or a row whose space the user chose, changes nothing.
    if (have_row && !g_playlist.ColorSpaceChosenByUser(static_cast<std::size_t>(row)) && !shown_clip_a.empty() &&
        NormalizePath(a->clip) == NormalizePath(shown_clip_a)) {
      gdata.grade_a.input_space = a->input;
      // A negative display value means the detection suggests none, and the grade keeps its
      // current one.
      if (a->display >= 0) gdata.grade_a.display_space = a->display;
      // Raised after the grade fields are written, so whoever reacts to the flag finds the new
      // values.
      g_grading_set_externally.store(true);
      LogTrace("[ColorSpace] resolved input space " + std::to_string(a->input) + " for " + a->clip);
    }
  }
  if (auto b = TakeDetectedSpaces(1)) {
    gdata.grade_b.input_space = b->input;
    if (b->display >= 0) gdata.grade_b.display_space = b->display;
  }
}

}  // namespace Startup
