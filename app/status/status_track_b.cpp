/*
 * Describes the second compare track in two steps. The registered builder copies the scattered
 * playback, wipe, grade and pin globals into a TrackBStatusFacts, and TrackBStatusJsonFor turns
 * that struct into JSON without touching a global. The playlist and selection parts are added
 * afterwards, as they arrive as finished JSON.
 */
#include "app/status/status_track_b.h"

#include <algorithm>
#include <mutex>

#include "render/grade_drag.h"
#include "app/compare/compare_selection_wiring.h"
#include "app/playback_globals.h"
#include "app/status/status_reply.h"
#include "app/compare/track_b_drop.h"
#include "app/compare/track_b_media.h"
#include "app/compare/track_b_session.h"
#include "app/viewer/viewport_picture.h"
#include "color/grading_json.h"
#include "compare/track_b_frames.h"
#include "compare/wipe_geometry.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/ram_cache.h"
#include "media/sequence_store.h"
#include "render/grading_shader.h"

using nlohmann::json;

json TrackBStatusJsonFor(const TrackBStatusFacts& f) {
  json b = json::object();
  b["path"] = f.path;
  // A movie flag without a path is reported as false, so "is_video" true implies a non-empty
  // "path".
  b["is_video"] = f.is_video && !f.path.empty();
  b["frames"] = f.frames;
  b["align_start_frames"] = f.align_start_frames;
  b["frame"] = f.frame;
  b["shown_frame"] = f.shown_frame;
  b["decoded_width"] = f.decoded_width;
  b["decoded_height"] = f.decoded_height;
  // Any value other than 1 is reported as 0.
  b["edit_target"] = f.edit_target == 1 ? 1 : 0;
  b["wipe_position"] = double(f.wipe_position);
  b["wipe_angle"] = double(f.wipe_angle);
  b["exposure"] = double(f.grade.exposure);
  b["gamma"] = double(f.grade.gamma);
  b["grade"] = GradingToJson(f.grade, GradingKeys::All);
  b["session_restore"] = f.session_restore;
  b["pinned"] = f.holds_clip && f.pinned_flag;
  b["last_switch"] = f.last_switch;
  return b;
}

// The pointer itself is captured and read on each build, so what it points to must live as long as
// the builder.
void RegisterTrackBStatusBlock(StatusBlockBuilders& blocks, const std::int32_t* playhead) {
  blocks.Set("track_b", [playhead] {
    TrackBStatusFacts f;
    f.is_video = g_is_video_b.load();
    if (f.is_video) {
      // The path is a string shared under this mutex, so it is copied while locked; the lock ends
      // with this small scope, before the rest of the block is built.
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      f.path = g_video_path_b;
    }
    if (!f.is_video && !g_sequence_store_b.Empty()) f.path = g_sequence_store_b.First();
    f.frames = f.is_video ? g_video_total_frames_b.load() : std::int64_t(g_sequence_store_b.Size());
    f.align_start_frames = g_align_start_frames.load();
    // Frame counts are 64-bit but TrackBFrameOf is given a 32-bit one. Clamping first stops a
    // wrap: 3000000000 becomes 2147483647, and a negative count becomes 0.
    const std::int32_t count = std::int32_t(std::clamp<std::int64_t>(f.frames, 0, 0x7fffffff));
    f.frame = TrackBFrameOf(playhead ? *playhead : 0, count, f.align_start_frames);
    f.shown_frame = g_shown_frame_b.load();
    f.decoded_width = g_shown_frame_b_width.load();
    f.decoded_height = g_shown_frame_b_height.load();
    f.edit_target = g_edit_target;
    f.wipe_position = g_ab_swipe;
    f.wipe_angle = g_ab_angle;
    f.grade = gdata.grade_b;
    f.holds_clip = TrackBHoldsClip();
    f.pinned_flag = g_track_b_pinned.load();
    f.last_switch = g_track_b_last_switch;
    f.session_restore = g_track_b_restore_outcome;
    json b = TrackBStatusJsonFor(f);
    b["from_playlist"] = TrackBFromPlaylistJson(g_ram_cache_ptr.load());
    b["compare_selection"] = TrackBCompareSelectionJson(g_ab_mode_on.load());
    return b;
  });
}
