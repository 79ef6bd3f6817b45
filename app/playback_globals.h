// The playback settings of the main loop that other subsystems read: the
// loop mode, playlist playback, the rate choice, start-frame alignment and
// the out point. The loop keeps its own record for the automation commands
// and publishes it here once a pass, before it plans the cache.
#pragma once

#include <atomic>
#include <cstdint>

// 0 "Loop Off", 1 "Loop Single Video", 2 "Loop Playlist", 3 "Loop Ping-Pong".
extern std::atomic<std::int32_t> g_loop_mode;
// The plain loop switch kept beside the mode.
extern std::atomic<bool> g_loop_playback;
// Playlist playback: at a shot's end, play on with the next row.
extern std::atomic<bool> g_continuous_playback;
extern std::atomic<bool> g_dont_wait_incomplete_shots;
// Playback starts once the media being loaded is installed.
extern std::atomic<bool> g_start_playing_after_load;
// The rate choice: 0 23.976, 1 24, 2 25, 3 30, 4 50, 5 60, 6 the custom rate.
extern std::atomic<std::int32_t> g_target_fps_idx;
extern std::atomic<float> g_custom_fps;
extern std::atomic<bool> g_align_start_frames;
// Track A's out point; negative when unset (the in point lives with the
// movie threads, which read it).
extern std::atomic<std::int32_t> g_out_point;
// The shot on screen will play again from its start at its end.
extern std::atomic<bool> g_shot_loops_at_end;
// The mouse does not move the in and out points ("lock_in_out"), nor does
// a new clip reset them. UI thread only; the timeline saves it with the
// session configuration.
extern bool g_lock_in_out;

// The compare state and the scrub, for the fill threads.
extern std::atomic<bool> g_ab_mode_on;
extern std::atomic<std::int32_t> g_ab_view_now;  // 0 A, 1 wipe, 2 B, 3 difference
// B stays when the user changes the clip of track A.
extern std::atomic<bool> g_track_b_pinned;
extern std::atomic<bool> g_scrubbing_now;
// A proxy-scale change waits for its first picture on screen.
extern std::atomic<bool> g_proxy_retier_pending;

// The picture on screen as the viewer published it: the shown frames, read
// by other threads and the status reply, and where the picture was drawn
// this frame, read by the tools that work over it.
extern std::atomic<std::int32_t> g_shown_frame_a;
extern std::atomic<std::int32_t> g_shown_frame_b;
// The size of the picture in track B's texture.
extern std::atomic<std::int32_t> g_shown_frame_b_width, g_shown_frame_b_height;
extern std::atomic<std::uint64_t> g_shown_frame_bytes_a;
extern std::atomic<float> g_shown_frame_scale;
struct PictureRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool drawn = false;
  bool hovered = false;
};
extern PictureRect g_picture_rect;
