/*
 * Gives the application's process-wide variables their single definitions and start values; the
 * playhead and playing pointers start null, so neither may be read through until other code has
 * set it.
 */
#include "app/globals.h"

// Construction order is this file's order; destruction runs in reverse.
std::string g_review_dir;
std::vector<std::vector<std::string>> g_instance_waiting;
std::vector<std::vector<std::string>> g_instance_handoff;
std::atomic<std::int64_t> g_loop_iterations_missed{0};
std::string g_shot_last_end = "none";
std::int32_t* g_current_playhead_ptr = nullptr;
bool* g_is_playing_ptr = nullptr;
bool g_audio_initialized = false;
bool g_trigger_dock_rebuild = false;
std::atomic<float> g_play_fps_atomic{24.0f};
std::atomic<double> g_play_accumulator_atomic{0.0};
std::atomic<int> g_vsync_wanted{1};
std::atomic<std::uint64_t> g_rows_turn_builds{0};
std::atomic<std::uint64_t> g_rows_turn_asked{0};
