// The frame of the automation "status" reply: its envelope, its top-level
// members in the order the loop fills them, the small values the loop writes
// itself and the rectangle forms. The blocks of the other subsystems come
// through StatusBlockBuilders, registered by the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

// The 69 top-level keys in the order the loop builds them.
const std::vector<std::string_view>& StatusReplyKeys();

// A drawn element's rectangle: [x0, y0, x1, y1], or null when not drawn.
nlohmann::json SessionUiRectJson(bool drawn, float x0, float y0, float x1, float y1);
// A drop-target row: {"offered": flag, "rect": [x0, y0, x1, y1]}, the rectangle always given.
nlohmann::json DropRowRectJson(bool offered, float x0, float y0, float x1, float y1);

// Frames drawn within the last second: walking back from the newest entry
// of the ring of drawing times, times in (now - 1, now] are counted; the walk
// stops at the first time one second old or older.
int RedrawFramesInLastSecond(const double* ring, int ring_size, int write_index, int filled, double now);

// The "playlist_playback" block's counters.
struct PlaylistPlaybackCounters {
  std::uint64_t old_tier_kept_frames = 0;
  std::uint64_t old_tier_dropped_frames = 0;
  bool dont_wait_incomplete_shots = false;
  std::int64_t missed_this_pass = 0;
  std::int64_t missed_last_pass = -1;
  std::int64_t passes = 0;
  std::int64_t stalled_passes = 0;
  std::string last_end = "none";
  std::int64_t loops_waiting = 0;
  std::int64_t advances_incomplete = 0;
  std::uint64_t ab_shots = 0;
  std::string ab_last_restore = "none";
};
nlohmann::json PlaylistPlaybackStatusJson(const PlaylistPlaybackCounters& c);

// The values of the frame that the loop writes itself.
struct StatusFrameValues {
  int redraw_fps = 0;
  std::uint64_t redraw_frames = 0;
  int theme = 1;            // ThemeMode in force
  int theme_requested = 1;  // ThemeMode asked for
  std::optional<int> theme_system;  // the desktop's answer once read (1 dark, 2 light)
  int theme_rebuilds = 0;
  int theme_font_builds = 0;
  int ui_level = 1;  // 0 essential
  PlaylistPlaybackCounters playlist_playback;
  bool theme_button_drawn = false;
  float theme_button_rect[4] = {0, 0, 0, 0};
};

// Block builders by key. A builder returns its block; an "into" builder adds
// members to the reply itself (the view layout's "view", "edit", "steps",
// the playback metrics). A key without a builder is left out of the reply.
// A builder that throws makes the whole request fail: no partial reply.
struct StatusBlockBuilders {
  using Builder = std::function<nlohmann::json()>;
  using IntoBuilder = std::function<void(nlohmann::json& reply)>;

  // False (and nothing kept) for a key that is not a block of the reply or
  // that the frame writes itself.
  bool Set(std::string_view key, Builder builder);
  // Runs at the place of `key` in the order ("view" for the layout trio,
  // "playback" to extend the playback block after it is built).
  bool SetInto(std::string_view key, IntoBuilder builder);

  std::unordered_map<std::string, Builder> blocks;
  std::unordered_map<std::string, std::vector<IntoBuilder>> into;
};

// True for the keys whose values the frame itself writes.
bool StatusKeyWrittenByFrame(std::string_view key);

// Builds the whole reply on the UI thread, builders in key order.
nlohmann::json BuildStatusReply(const StatusFrameValues& values, const StatusBlockBuilders& builders);

class IpcCall;

// The "status" command: builds the reply from the values of the moment and
// the registered builders and sends it as one strict line (text that is not
// UTF-8, or a builder that throws, answers with the failure reply instead).
std::function<void(IpcCall&)> MakeStatusHandler(std::function<StatusFrameValues()> values,
                                                const StatusBlockBuilders* builders);
