// The playback toolbar under the timeline's tab bar: builds the toolbar's
// model from the loop's state, draws it through the view and applies what
// was pressed through the same routines the automation commands use.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/timeline/timeline_in_out.h"
#include "ui/timeline/toolbar_view.h"

struct PlayerContext;
struct LoopState;
struct LoopServices;
struct PictureView;

// Draws the toolbar at the cursor across the available width and applies
// what was pressed. `total_frames`: track A's current clip's frame count.
void RenderPlaybackToolbar(PlayerContext& ctx, float total_frames);

// What the toolbar acts on, installed once by the main loop.
struct PlaybackToolbarLoop {
  LoopState* st = nullptr;
  const LoopServices* sv = nullptr;
  PictureView* view = nullptr;
  std::function<bool()> fullscreen;
  std::function<void(std::int32_t row)> load_row;
};
// Installing reads back what was saved: "align_start_frames" and
// "dont_wait_incomplete_shots".
void InstallPlaybackToolbar(const PlaybackToolbarLoop& loop);
// Those settings from a session configuration; wrong types are ignored.
void ApplyPlaybackToolbarSettings(const nlohmann::json& config);
// The context the timeline tab hands the toolbar, refreshed on each call.
PlayerContext& PlaybackToolbarContext();
// Track A's frames on screen (0 before the loop installed the toolbar).
std::int64_t PlaybackToolbarFrames();

// The transport buttons drawn lately: widget id, glyph kind, UI frame.
struct TransportIconSeen {
  std::string id;
  int kind = 0;
  int frame = -1;
};
extern std::array<TransportIconSeen, 32> g_transport_icons_seen;
// Reuses the slot with the same id, else the first free one; nothing when
// all 32 hold other ids.
void RememberTransportIcon(const char* id, int kind, int frame);

// The toolbar's last frame in each place: 0 under the timeline, 1 under
// the Version Board.
struct TimelineToolbarLast {
  TimelineToolbarOut out;
  bool counter_toggled = false;
  int ab_view_pick = -1;
  int frame = -1;  // the UI frame it was written in
};
extern std::array<TimelineToolbarLast, 2> g_timeline_toolbar_last;

// Pure rules of the transport buttons, for their tests.
namespace playback_toolbar_detail {
struct ClipSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;  // last frame
};
// The out point in force: total - 1 when unset or out of range.
std::int64_t OutPointOr(std::int64_t out_point, std::int64_t total);
// Previous media inside track A's clips: the clip's start, or the previous
// clip's (the in point before the first) within 2 frames past the start.
std::int64_t SkipBackTarget(const std::vector<ClipSpan>& clips, std::int64_t frame, std::int64_t in_point);
// Next media inside track A's clips: the next clip's start, or the out point.
std::int64_t SkipForwardTarget(const std::vector<ClipSpan>& clips, std::int64_t frame, std::int64_t out_point,
                               std::int64_t total);
// After the toolbar: both points inside 0 .. n - 1 and in <= out (-1, -1
// for an empty clip).
void NormaliseInOut(std::int64_t& in, std::int64_t& out, std::int64_t n);
// Play forward or in reverse as the two buttons do.
struct PlayState {
  std::int64_t frame = 0;
  bool playing = false;
  bool reverse = false;
};
PlayState PressPlay(PlayState s, bool reverse_button, std::int64_t in_point, std::int64_t out_point,
                    std::int64_t total);
// The loop button's cycle: Off, Shot, Playlist, Ping-Pong, Off.
int NextLoopMode(int mode);
// The loop button's tooltip.
std::string LoopTooltip(int mode, const std::string& chord, const std::string& ping_pong_chord);
}  // namespace playback_toolbar_detail
