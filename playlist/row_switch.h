// Switching the viewer to a row: the row loader that makes a row the one on
// screen on track A and hands its media to the main loop, and the steps to
// the next row with media.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SwitchHold {
  bool active = false;
  bool log_pending = false;
  double started_at = 0.0;
  int32_t held_presents = 0;
  int32_t background_presents = 0;
};

extern double g_switch_t0;
extern int32_t g_switch_track_b;
extern SwitchHold g_switch_hold;
extern uint64_t g_switch_probe_generation;
extern bool g_switch_probe_waiting;
extern bool g_switch_uses_listing;
extern bool g_switch_par_probed;
extern float g_switch_par;

// The hand-over the main loop opens on its next frame.
extern bool g_dropped_is_video;
extern std::string g_dropped_video;
extern std::vector<std::string> g_dropped_sequence;
extern std::atomic<int32_t> g_drop_state;
extern std::atomic<bool> g_playlist_transitioning;
extern bool g_initial_fit;
extern std::atomic<bool> g_hide_viewport_glitch;

// What the main loop and the neighbouring subsystems lend the switch. Each
// part is optional: an unset one is a player without that subsystem (no live
// session, no track B, no GPU textures yet).
struct RowSwitchContext {
  int32_t* playhead = nullptr;                 // track A's frame counter
  int32_t* last_uploaded_frame_a = nullptr;
  int32_t* last_uploaded_frame_b = nullptr;
  std::function<bool()> may_change_row;         // the session rights check; unset: yes
  std::function<bool()> track_b_kept;           // track B holds a clip and is pinned
  std::function<void(bool track_b_kept)> hold_picture;  // capture the grade, drop track B's picture
  std::function<bool()> has_track_a_texture;
  std::function<void()> release_track_b_strips;
  std::function<void(const std::string& clip_key)> leave_shot_track_b;        // remember its setup
  std::function<void(const std::string& clip_key, bool kept)> enter_shot_track_b;
  std::function<void(int32_t input_space)> set_track_a_input_space;
  std::function<bool(const std::string& path, std::vector<std::string>* layers, bool* alpha, bool* layered,
                     bool* high_bit_depth)> restore_media_facts;
  std::function<void()> reset_playback_counters;
  std::function<void(const std::string& track_b_clip)> start_pin_check;
  std::function<std::string()> track_b_clip;
  std::function<void(int32_t row, const std::string& path)> warm_up_movie;
  std::function<int32_t()> loop_mode;           // 2 "Loop Playlist"
  std::function<bool()> resume_playback_by_default;
  std::function<bool()> ab_mode;
};
void SetRowSwitchContext(RowSwitchContext context);

void LoadPlaylistItem(int32_t index, bool keep_frame);
int32_t NextPlaylistRowWithMedia(int32_t direction, bool wrap);
bool StepOntoStillRow(int32_t direction, const std::function<void(int32_t)>& loader);
// The start frame of a switch to a row of `count` frames.
int32_t SwitchStartFrame(bool keep_frame, int32_t playhead, int32_t count, int32_t in_frame, bool reversed,
                         bool resume, const std::string& path);

// Starts the detached "vp-pin-check-b" that asks whether the pinned clip of
// track B still exists and reports (path, exists).
void StartTrackBPinCheck(const std::string& path, const std::function<void(const std::string&, bool)>& report);
