/*
 * Holds the settings and shown-picture values shared between the loop and its readers, with what
 * they contain before the first publish. The atomics are separate, so a reader of two may see one
 * old and one new.
 */
#include "app/playback_globals.h"

std::atomic<std::int32_t> g_loop_mode{1};  // Loop Single Video until the user picks another
std::atomic<bool> g_loop_playback{true};
std::atomic<bool> g_continuous_playback{false};
std::atomic<bool> g_start_playing_after_load{false};
std::atomic<bool> g_dont_wait_incomplete_shots{false};
std::atomic<std::int32_t> g_target_fps_idx{1};
std::atomic<float> g_custom_fps{24.0f};
std::atomic<bool> g_align_start_frames{false};
std::atomic<std::int32_t> g_out_point{-1};
std::atomic<bool> g_shot_loops_at_end{true};
bool g_lock_in_out = false;
std::atomic<bool> g_ab_mode_on{false};
std::atomic<std::int32_t> g_ab_view_now{1};
std::atomic<bool> g_track_b_pinned{false};
std::atomic<bool> g_scrubbing_now{false};
std::atomic<bool> g_proxy_retier_pending{false};
std::atomic<std::int32_t> g_shown_frame_a{-1};
std::atomic<std::int32_t> g_shown_frame_b{-1};
std::atomic<std::int32_t> g_shown_frame_b_width{0}, g_shown_frame_b_height{0};
std::atomic<std::uint64_t> g_shown_frame_bytes_a{0};
std::atomic<float> g_shown_frame_scale{1.0f};
// Not atomic: reading it on another thread while it is being written would be a data race.
PictureRect g_picture_rect;
