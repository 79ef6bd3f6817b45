/*
 * Gathers playback, decoding, audio, colour and viewport state into plain fact structs and hands
 * them to the functions that make the JSON. Callbacks that need the loop capture StatusSources by
 * value, but its pointers still lead to the loop's records: those must outlive the builders, and
 * each reply shows their values at the time it is built. Other figures come from globals loaded
 * one by one, so a block is not a snapshot of a single moment. After the blocks themselves,
 * SetInto callbacks add further members to "playback" and "decode".
 */
#include "app/status/status_sources.h"

#include "media/movie_open_failure.h"

#include <mutex>

#include "app/globals.h"
#include "app/playback_globals.h"
#include "app/status/status_decode.h"
#include "app/status/status_memory.h"
#include "app/status/status_playback.h"
#include "app/status/status_ram_fit.h"
#include "color/grading_json.h"
#include "media/audio_device.h"
#include "media/movie_audio.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/old_tier_frames.h"
#include "media/background_fill.h"
#include "media/decode_workers.h"
#include "playlist/decode_scale.h"
#include "playlist/playlist_manager.h"
#include "playlist/row_switch.h"
#include "playlist/shot_numbering.h"
#include "playlist/timecode_rules.h"
#include "render/grading_shader.h"
#include "render/input_space_screen.h"
#include "render/shown_space.h"

using nlohmann::json;

namespace {

// Both callbacks are optional. Calling an empty std::function throws, so an unset one counts as 0.
float CurrentFps(const StatusSources& s) { return s.current_fps ? s.current_fps() : 0.0f; }
double Now(const StatusSources& s) { return s.now ? s.now() : 0.0; }

// Dereferences s.loop without a test, as the other facts functions that take StatusSources do.
// RegisterPlaybackStatusBlocks guarantees it by registering nothing when the pointer is null.
PlaybackStatusFacts PlaybackFacts(const StatusSources& s) {
  const LoopState& st = *s.loop;
  PlaybackStatusFacts f;
  f.playing = st.playing;
  f.playhead = st.playhead;
  f.reverse = st.reverse;
  f.playlist_idx = g_current_playlist_idx.load();
  f.start_offset = CurrentShotStartFrame();
  f.first_number = ShotFirstNumber(ShotNumberingForTrackA());
  f.default_start_frame = g_default_start_frame.load();
  f.current_fps = CurrentFps(s);
  // Depends on f.current_fps, so the rate has to be filled in first. The setting alone does not
  // decide: the playback rate goes into the answer too.
  f.drop_frame = TimecodeIsDropFrameAsked(g_timecode_drop_frame.load(), StatusPlaybackRate(f.current_fps));
  f.fps_idx = st.fps_idx;
  f.custom_fps = st.custom_fps;
  return f;
}

PlaylistPlaybackCounters ShotWaitCounters(const StatusSources& s) {
  PlaylistPlaybackCounters c;
  c.has_old_tier = true;
  c.old_tier_kept_frames = g_old_tier_kept_frames.load();
  c.old_tier_dropped_frames = g_old_tier_dropped_frames.load();
  c.dont_wait_incomplete_shots = g_dont_wait_incomplete_shots.load();
  // Without a step state the reply still carries the old tier counts and the setting above; the
  // remaining members keep their defaults.
  if (!s.play) return c;
  const PlaybackStepState& p = *s.play;
  c.missed_this_pass = p.shot.missed_this_pass;
  c.missed_last_pass = p.shot.missed_last_pass;
  c.passes = p.shot.passes;
  c.stalled_passes = p.shot.stalled_passes;
  c.last_end = p.last_end;
  c.loops_waiting = p.loops_waiting;
  c.advances_incomplete = p.advances_incomplete;
  return c;
}

AudioStatusFacts AudioFacts(const StatusSources& s) {
  const LoopState& st = *s.loop;
  AudioStatusFacts f;
  f.rate = StatusPlaybackRate(CurrentFps(s));
  f.volume = st.volume;
  f.enabled = st.audio_enabled;
  f.track_a = st.show_audio_a;
  f.track_b = st.show_audio_b;
  f.ab_mode = st.ab_mode;
  f.media_fps = g_audio_media_fps_a.load();
  f.sample_index = g_audio_sample_index.load();
  f.out_rms = g_audio_out_rms.load();
  {
    // The lock covers both the null test and the size, so a writer that takes the same mutex
    // cannot swap the buffer between them. The braces release it before the rest is read.
    std::lock_guard<std::mutex> lock(g_full_audio_mut);
    f.full_audio_ready = g_full_audio_a.samples != nullptr;
    // Two samples make one pair, and integer division drops an odd one: 9601 samples give 4800
    // pairs.
    if (f.full_audio_ready) f.full_audio_pairs = g_full_audio_a.samples->size() / 2;
  }
  f.decoded_samples = g_decoded_audio_samples.load();
  return f;
}

ViewportStatusFacts ViewportFacts(const StatusSources& s) {
  const LoopState& st = *s.loop;
  ViewportStatusFacts f;
  // Texture 0 means track A has no picture. The decoded size then keeps its defaults instead of
  // repeating the dimensions of an earlier texture.
  if (s.pictures && s.pictures->a.texture != 0) {
    f.decoded_width = s.pictures->a.tex_width;
    f.decoded_height = s.pictures->a.tex_height;
  }
  f.is_movie = g_is_video.load();
  f.native_width = g_video_native_width.load();
  f.native_height = g_video_native_height.load();
  f.source_width = g_source_native_width.load();
  f.source_height = g_source_native_height.load();
  f.frame_a = g_shown_frame_a.load();
  f.frame_b = g_shown_frame_b.load();
  f.proxy_idx = st.proxy_idx;
  f.essential_decides_decoding = g_essential_decides_decoding.load();
  f.proxy_scale = st.proxy_scale;
  f.zoom = st.zoom;
  f.fit_mode = st.fit;
  f.flip_h = st.flip_h;
  // The horizontal flip comes from the loop state, the vertical flip and the rotation from the
  // view. Without a view only the latter two stay at their defaults.
  if (s.view) {
    f.flip_v = s.view->flip_v;
    f.rotation = s.view->rotation;
  }
  // An unset callback reports false.
  f.fullscreen = s.fullscreen && s.fullscreen();
  f.picture[0] = g_picture_rect.x;
  f.picture[1] = g_picture_rect.y;
  f.picture[2] = g_picture_rect.w;
  f.picture[3] = g_picture_rect.h;
  return f;
}

ColorStatusFacts ColorFacts() {
  const GradingParams& g = gdata.grade_a;
  ColorStatusFacts f;
  f.exposure = g.exposure;
  f.gamma = g.gamma;
  f.input_space = g.input_space;
  const std::int32_t row = g_current_playlist_idx.load();
  // The sign is tested before the cast because -1, turned into size_t, would become a huge row
  // index.
  f.input_space_manual = row >= 0 && g_playlist.ColorSpaceChosenByUser(static_cast<size_t>(row));
  f.input_space_detected = DetectedInputSpaceOnScreen();
  f.display_space = g.display_space;
  f.grade = GradingToJson(g, GradingKeys::All);
  return f;
}

PlaybackMetricsFacts MetricsFacts(const StatusSources& s) {
  const LoopState& st = *s.loop;
  PlaybackMetricsFacts f;
  // Two separate time sources: `now` falls to 0 when its callback is unset, `steady_now` does not
  // depend on that callback.
  f.now = Now(s);
  f.steady_now = SteadyNowSeconds();
  f.loop_iterations_missed = g_loop_iterations_missed.load();
  f.playing = st.playing;
  f.rate_setting = PlaybackRateFor(st.fps_idx, st.custom_fps);
  const PlaybackMetricsState& pm = g_playback_metrics;
  f.reading_a = pm.reading_a;
  f.reading_b = pm.reading_b;
  f.slow_decode_tier = g_slow_decode_tier.load();
  f.base_scale = pm.base_scale;
  f.tier_cap = pm.tier_cap;
  f.rule_active = pm.rule_active;
  f.filling = pm.filling;
  f.last_event = pm.last_event;
  f.last_from = pm.last_from;
  f.last_to = pm.last_to;
  f.last_ms_per_frame = pm.last_ms_per_frame;
  f.last_change_at = pm.last_change_at;
  f.last_notice = pm.last_notice;
  f.read_a = VideoReadHealthJson(0);
  f.read_b = VideoReadHealthJson(1);
  // A track that is not showing a movie reports 0 frames, whatever its total still holds.
  f.frames_a = g_is_video.load() ? g_video_total_frames.load() : 0;
  f.frames_b = g_is_video_b.load() ? g_video_total_frames_b.load() : 0;
  f.counts.sequence = g_seq_decodes_total.load();
  f.counts.sequence_served_from_ram = g_seq_decodes_skipped.load();
  f.counts.video_a = g_video_decodes_a.load();
  f.counts.video_b = g_video_decodes_b.load();
  f.counts.video_fill = g_video_fill_decodes.load();
  f.counts.video_b_held_skips = g_video_b_held_skips.load();
  f.counts.video_b_codec_frames = g_video_b_codec_frames.load();
  return f;
}

}  // namespace

void RegisterPlaybackStatusBlocks(StatusBlockBuilders& b, const StatusSources& s) {
  // The loop state is the one pointer these blocks cannot do without. If it is null nothing is
  // registered, not even blocks such as "preload_window" that do not read it.
  if (!s.loop) return;
  b.Set("playback", [s] { return PlaybackStatusJson(PlaybackFacts(s)); });
  b.Set("redraw", [s] { return RedrawStatusJson(g_redraw, g_frame_build_clock, Now(s)); });
  b.Set("memory", [s] { return MemoryStatusBlock(s.loop->proxy_scale); });
  b.Set("playlist_playback", [s] { return PlaylistPlaybackStatusJson(ShotWaitCounters(s)); });
  b.Set("color", [] {
    // The object has to exist before PutShownSpaceNameStatus, which writes into it.
    json c = ColorStatusJson(ColorFacts());
    PutShownSpaceNameStatus(c);
    return c;
  });
  // After "color": the row change flags and the presentation and decode figures.
  b.SetInto("color", [s](json& reply) {
    // Indexing creates "playback" if the reply lacks it, so these writes do not depend on the
    // block being there already.
    json& p = reply["playback"];
    p["transitioning"] = g_playlist_transitioning.load();
    p["viewport_hidden"] = g_hide_viewport_glitch.load();
    AddPlaybackMetricsToStatus(reply, g_presentation_metrics, MetricsFacts(s));
    // A file that will not open must be tried again only when something
    // changed: these counts stay put while nothing does.
    json opens = json::object();
    for (int track = 0; track < 2; ++track) {
      // Track 0 is reported as "a" and track 1 as "b". An empty path means no failure on record:
      // "failed" is then null and "missing" false, whatever the flag holds.
      const MovieOpenFailure f = MovieOpenFailureOf(track);
      opens[track == 0 ? "a" : "b"] = {{"attempts", MovieOpenAttempts(track)},
                                       {"failed", f.path.empty() ? json(nullptr) : json(f.path)},
                                       {"missing", !f.path.empty() && f.missing}};
    }
    reply["decode"]["movie_opens"] = std::move(opens);
  });
  b.Set("audio", [s] { return AudioStatusJson(AudioFacts(s)); });
  // After "audio": compare and the in and out points.
  b.SetInto("audio", [s](json& reply) {
    const LoopState& st = *s.loop;
    // The members go into "playback" although the callback is attached to "audio".
    json& p = reply["playback"];
    p["ab_mode"] = st.ab_mode;
    AbViewFacts ab;
    ab.ab_mode = st.ab_mode;
    ab.ab_view = g_viewer_compare.ab_view;
    ab.difference = g_viewer_compare.ab_difference;
    ab.true_difference = g_viewer_compare.ab_true_difference;
    ab.difference_gain = static_cast<int>(g_viewer_compare.ab_difference_gain);
    AbViewStatusInto(p, ab);
    p["in_point"] = st.in_point;
    p["out_point"] = st.out_point;
    p["in_out_locked"] = g_lock_in_out;
  });
  b.Set("preload_window", [] { return PreloadWindowStatus(); });
  b.Set("viewport", [s] { return ViewportStatusJson(ViewportFacts(s)); });
  b.SetInto("viewport", [s](json& reply) {
    json& p = reply["playback"];
    p["seek"] = SeekTraceStatusJson(g_seek_trace);
    // Without a memo the key is left out altogether, not set to null, so a reader must test for
    // its presence.
    if (s.related) p["related_clips"] = RelatedClipsStatusJson(*s.related);
    p["rows_turn"] = RowsTurnStatusJson(g_rows_turn_builds.load(), g_rows_turn_asked.load());
  });
  // The fit's summary and its rows from one publication.
  b.SetInto("ram_fit", [](json& reply) { RamFitStatusInto(reply); });
}
