// The preload window: once per frame the UI thread gives the GPU routes their
// turn, tells the RAM cache what plays (the tier each shown track is held at,
// whether playback runs) and plans which playlist rows besides the one on
// screen are decoded ahead into RAM, how much of each and why. The plan is
// published for the background fills and the automation status.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace MemoryBudget {

// One row of the plan. `frames` counts from the row's start; -1 is the whole row.
struct WindowEntry {
  std::int32_t item = -1;
  std::int32_t frames = -1;
  std::string why;  // "on screen", "next, plays next", "next, start", "previous, start", "whole playlist"
};

struct PreloadPlan {
  std::vector<WindowEntry> entries;  // the row on screen first
  bool paused = false;               // the user scrubs or paints: fills hold back
};

// What one plan is made of.
struct PreloadInputs {
  std::int32_t current = -1;
  std::vector<std::int32_t> durations;  // one per row
  bool loop_playlist = false;
  bool continuous = false;
  bool whole_playlist = false;
  bool playing = false;
  bool paused = false;
};

// Pure.
PreloadPlan PlanPreloadWindow(const PreloadInputs& in);

}  // namespace MemoryBudget

// The published plan, and every row's path (slashes) and duration at planning
// time, indexed by WindowEntry::item; all three change together under the mutex.
extern std::mutex g_preload_window_mut;
extern MemoryBudget::PreloadPlan g_preload_window;
extern std::vector<std::string> g_preload_window_paths;
extern std::vector<std::int32_t> g_preload_window_durations;

// UI thread, once per frame, with the playing state and the painting flag.
void RefreshPreloadWindow(bool playing, bool painting);

// Step 2 of the refresh, for the cache alone (UI thread).
void TellTheCacheWhatPlays(bool playing);

// Any thread. `path` must already have slashes. True when a planned row has
// that path: its frame count (-1 whole) and whether it plays next; `paused`
// is the plan's hold flag either way.
bool PreloadWindowFor(const std::string& path, std::int32_t& frames, bool& paused, bool& plays_next);

// The clip on track A: its movie, else the first frame of its sequence.
std::string OnScreenClipPathA();

namespace PreloadWindowDetail {
// Forgets the hand-over count TellTheCacheWhatPlays remembers (tests).
void ResetForTests();
}  // namespace PreloadWindowDetail
