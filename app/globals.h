// The main program's own long-lived globals of the application core and the
// main loop, built before main in this file's order and never replaced.
// The other subsystems' globals live with their owners.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// "--review-dir", empty when none.
extern std::string g_review_dir;
// Launch batches sent by new launches and not opened yet (UI thread), and
// the batches kept at the close for a new player.
extern std::vector<std::vector<std::string>> g_instance_waiting;
extern std::vector<std::vector<std::string>> g_instance_handoff;
// Passes in which track A had no frame to show while playing.
extern std::atomic<std::int64_t> g_loop_iterations_missed;
// "advance", "advance-stalled", "loop" or "none": how the last shot end of
// playlist playback was decided.
extern std::string g_shot_last_end;
// The loop's playhead and playing flag, for code outside main.
extern std::int32_t* g_current_playhead_ptr;
extern bool* g_is_playing_ptr;
extern bool g_audio_initialized;
// The factory panel arrangement is to be built on the next frame.
extern bool g_trigger_dock_rebuild;
// The play clock as the audio device reads it: the rate and the seconds of
// play time not yet turned into frame steps.
extern std::atomic<float> g_play_fps_atomic;
extern std::atomic<double> g_play_accumulator_atomic;
// The vertical-sync setting (swap interval 0 or 1), applied once a pass.
extern std::atomic<int> g_vsync_wanted;
// The cache planning's rows turn: its rebuilds, and the related image
// sequences asked for in the last pass (for the status).
extern std::atomic<std::uint64_t> g_rows_turn_builds;
extern std::atomic<std::uint64_t> g_rows_turn_asked;
