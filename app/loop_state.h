// The loop's state (this record, PlayerContext, the playback and launch
// globals) is a library under every folder of app: it uses only app/core and
// the libraries below app.
//
// The main loop's own state record (playhead, transport, view, audio,
// tool, proxy, window requests) and the services through which what it
// changes reaches other subsystems. The loop owns both; the automation
// commands, the key actions and the panels read and change them on the UI
// thread, and the routines below are the moves they share.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// One clip's view record of track A.
struct LoopClipView {
  std::int64_t first_frame = 0;
  std::int64_t end_frame = 0;
  bool fit = true;
  float zoom = 1.0f;
  float pan_x = 0.0f;
  float pan_y = 0.0f;
};

// The active paint tool: -1 select, 0 brush, 1 text, 2 arrow, 3 shape,
// 4 laser, 5 eraser, 6 colour picker.
extern int g_active_tool;

// The loop state these commands read and change (owned by the main loop).
struct LoopState {
  std::int32_t playhead = 0;
  bool playing = false;
  bool reverse = false;
  bool loop = false;
  bool ab_mode = false;
  bool fit = true;
  bool initial_fit = true;
  float zoom = 1.0f;
  float pan_x = 0.0f;
  float pan_y = 0.0f;
  bool flip_h = false;
  std::int64_t in_point = 0;
  std::int64_t out_point = 0;
  float volume = 1.0f;
  bool audio_enabled = true;
  bool show_audio_a = true;
  bool show_audio_b = true;
  int& active_tool = g_active_tool;
  bool paint_keep_selection = false;
  std::int64_t proxy_idx = 0;
  float proxy_scale = 1.0f;
  int pending_fullscreen = -1;    // 1 or 0 once asked; applied by the window code
  int presentation_request = -1;  // likewise
  bool quit_requested = false;
  int fps_idx = 1;  // index into the playback rate list; 6 is "custom"
  float custom_fps = 24.0f;
  std::vector<LoopClipView> clips_a;
};

// The playback step's own record (app/playback_step): the play clock, the
// wait-for-cache gate and the shot wait, kept by the loop between passes;
// the status reads the shot wait from it.
struct PlaybackGate {
  bool armed = false;
  double armed_at = 0.0;
  bool gave_up = false;
  bool logged = false;
};

// The shot wait of playlist playback.
struct ShotPass {
  std::int64_t missed_this_pass = 0;
  std::int64_t missed_last_pass = -1;
  std::int64_t passes = 0;
  std::int64_t stalled_passes = 0;
  std::int32_t last_counted_frame = -1;
  std::int32_t held_frame = -1;
};

struct PlaybackStepState {
  double accumulator = 0.0;
  double last_time = 0.0;
  bool started = false;          // last_time holds a reading
  bool played_last_turn = false;
  double transition_start = 0.0;
  std::uint64_t log_ticks = 0;
  PlaybackGate gate;
  ShotPass shot;
  std::string last_end = "none";  // "advance", "advance-stalled" or "loop"
  std::int64_t loops_waiting = 0;
  std::int64_t advances_incomplete = 0;
};

struct LoopServices {
  // Frames of the shot on screen (movie frames, or the sequence store's size).
  std::function<std::int64_t()> frame_count;
  // The ruler's first number of track A's shot and the current row's frame
  // count (-1 row when none is on screen).
  std::function<std::int64_t()> shot_first_number;
  std::function<std::int32_t()> current_row;
  std::function<std::int32_t()> row_count;
  std::function<std::int64_t(std::int32_t row)> row_frame_count;
  // Read by the movie threads and the streaming capture.
  std::atomic<std::int32_t>* streaming_target_frame = nullptr;
  std::atomic<bool>* streaming_seek_requested = nullptr;
  // The export worker's cancel flag.
  std::atomic<bool>* export_cancel = nullptr;
  std::function<void(std::int64_t layer, std::int64_t track)> switch_active_layer;
  // Track B follows A's first frame instead of A's frame numbers.
  std::atomic<bool>* align_start_frames = nullptr;
  // Writes these members into the session configuration.
  std::function<void(const nlohmann::json& members)> save_settings;
  // Empties a kept panel layout (marked to be rewritten), then restores the
  // layout of a new installation.
  std::function<void()> reset_layout;
  // True when the essential interface level decides decoding itself.
  std::function<bool()> essential_decides_decoding;
  std::function<void(std::int32_t row, std::int64_t proxy_idx)> set_clip_proxy_idx;
  // Sends the local laser to the session (position 0..1, active); the size
  // and colour are the paint bar's.
  std::function<void(double x, double y, bool active)> send_laser;
};

// "set-proxy": the proxy scale of indexes 0 to 3 (1, 0.5, 0.25, 0.125), else -1.
float ProxyScaleForIndex(std::int64_t index);

// The routines the commands and the playback toolbar share. A seek moves
// the playhead and tells the movie threads where to; a step only asks them
// to seek again.
void LoopSeek(LoopState& state, const LoopServices& services, std::int32_t frame);
void LoopStepTo(LoopState& state, const LoopServices& services, std::int32_t frame);
// The timeline's shared mute over the audio switch and both track switches;
// true when sound is now off.
bool LoopToggleMute(LoopState& state);
// A proxy tier chosen for the clip on screen (0..3 fixed, 4 the RAM fit):
// the pass's tier and the current row's own.
void LoopChooseProxyTier(LoopState& state, const LoopServices& services, std::int64_t index);
