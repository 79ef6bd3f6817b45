// The keyboard actions the main loop reads itself (play, frame steps, in and
// out points, loop, mute, view, channels, grade resets, A/B views ...), once
// per pass before the playback step, so a key acts in the frame it was pressed.
#pragma once

#include <cstdint>
#include <functional>

struct LoopState;
struct LoopServices;
struct PictureView;

struct KeyActionsInputs {
  LoopState* st = nullptr;
  const LoopServices* sv = nullptr;
  PictureView* view = nullptr;
  std::int32_t frames = 0;  // of the shot on screen
  std::function<void(std::int32_t row)> load_row;
  // The version-B file chooser, when A/B mode turns on with nothing on B.
  std::function<void()> choose_b_file;
  std::function<bool()> track_b_has_media;
  std::function<bool()> fullscreen;
  // "A/B: Next/Previous Version on B" (true for next): Compare Selection's
  // rows while one runs, else the shot's versions.
  std::function<void(bool next)> step_b_version;
};

// Reads the actions of this pass and applies them; the count applied.
int MainLoopKeyActions(const KeyActionsInputs& in);

// The frame-step rule: the playhead after a step of `step` frames forwards
// (or backwards) on a shot of `count` frames, wrapping around.
std::int32_t SteppedFrame(std::int32_t playhead, std::int32_t step, bool forward, std::int32_t count);

// What one action press did last (for the status reply): its id, the pass.
struct KeyActionsLast {
  std::int32_t action = -1;
  std::uint64_t applied = 0;
};
extern KeyActionsLast g_key_actions_last;
