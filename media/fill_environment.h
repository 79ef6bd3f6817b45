// What the preload window, the paused track fill and the background movie
// fills read of the layers above them: the main loop's playback and compare
// state, the playlist's rows and the GPU frame ring. The main program installs
// the readers once before the fills start; tests install their own. Every
// member may be left empty and then reads as a player without that subsystem.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/frame_data.h"

// The playlist as the preload window plans it, read in one step under the
// playlist's lock.
struct PreloadRows {
  std::vector<std::string> paths;      // backslashes as slashes; empty for a row without media
  std::vector<std::int32_t> durations;  // frames per row
  std::int32_t current = -1;            // the row on screen
};

struct FillEnvironment {
  // --- the main loop's state (any thread) ---
  std::function<bool()> ab_mode;                // A/B compare is on
  std::function<std::int32_t()> ab_view;         // 0 A, 1 wipe, 2 B, 3 difference
  std::function<bool()> scrubbing;              // the user scrubs a track
  std::function<bool()> clip_switch_in_flight;  // a playlist transition or a hidden viewport
  std::function<std::int32_t()> loop_mode;       // 2 loops the playlist
  std::function<bool()> continuous_playback;
  std::function<std::int32_t()> out_point;       // -1 unset
  std::function<bool()> shot_loops_at_end;      // the shot plays again from its start
  // --- the playlist ---
  std::function<PreloadRows()> preload_rows;
  std::function<bool(const std::string& path)> playlist_holds_movie;
  // --- track B and the RAM fit ---
  // Track A's frame on track B: shifted and clamped into 0 .. count - 1.
  std::function<std::int32_t(std::int32_t playhead, std::int32_t b_frames)> track_b_frame_of;
  // The bytes the RAM fit sets aside for track B's clip at a scale.
  std::function<std::uint64_t(const std::string& path, float scale)> track_b_fit_share_bytes;
  // --- the GPU (UI thread, from the preload window) ---
  std::function<void()> gpu_render_turns;  // the kevo turn, then the YUV tick
  std::function<std::string()> vram_ring_clip;
  std::function<void(const SharedFrame& frame, const std::string& clip, std::int32_t playhead)> vram_ring_upload;
};

void SetFillEnvironment(FillEnvironment env);
// A shared snapshot; never null.
std::shared_ptr<const FillEnvironment> CurrentFillEnvironment();

// The readers with their defaults for a missing member.
namespace FillEnv {
bool AbMode(const FillEnvironment& e);
std::int32_t AbView(const FillEnvironment& e);
bool Scrubbing(const FillEnvironment& e);
bool ClipSwitchInFlight(const FillEnvironment& e);
std::int32_t LoopMode(const FillEnvironment& e);
bool ContinuousPlayback(const FillEnvironment& e);
std::int32_t OutPoint(const FillEnvironment& e);
bool ShotLoopsAtEnd(const FillEnvironment& e);
PreloadRows Rows(const FillEnvironment& e);
bool PlaylistHoldsMovie(const FillEnvironment& e, const std::string& path);
std::int32_t TrackBFrameOf(const FillEnvironment& e, std::int32_t playhead, std::int32_t b_frames);
std::uint64_t TrackBFitShareBytes(const FillEnvironment& e, const std::string& path, float scale);
}  // namespace FillEnv
