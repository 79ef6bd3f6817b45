// Judging of track A's presented frames (on time, late, lost), the rolling
// playback figures, the slow-turn report and the interface build clock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

struct PresentedA {
  bool visible = false;
  std::int32_t frame = -1;
  bool drawn = false;
};

struct SlowTurnRecord {
  double turn_start = -1;
  std::array<double, 7> phase_start{-1, -1, -1, -1, -1, -1, -1};
  std::int32_t last_entered = -1;
  std::int32_t drained_frames = 0;
  std::int32_t ring_textures_created = 0;
  std::uint64_t ring_bytes_created = 0;
};
extern SlowTurnRecord g_slow_turn;

// Set by the main loop once a turn has presented a picture of track A; work
// that the first picture does not need waits for it. UI thread only.
extern bool g_first_picture_presented;
// The time (GLFW seconds) of the main loop's first turn, -1 before it.
extern double g_first_turn_at;
// Whether work that waits for the first picture may run at `now`: once a
// picture is on screen, or when none came within a second of the first turn
// (a missing or unreadable clip), so the work is never put off for good.
bool FirstPictureWaitOver(double now);

struct PresentationMetrics {
  std::uint64_t frames_due = 0;
  std::uint64_t frames_on_time = 0;
  std::uint64_t late_frames = 0;
  std::uint64_t lost_events = 0;
  std::int32_t due_frame = -1;
  bool settled = true;
  bool late_counted = false;
  std::uint64_t lost_running = 0;
  std::uint64_t lost_frames = 0;
  std::int32_t prev_presented = -1, prev_wraps = 0;
  std::int32_t cur_presented = -1, cur_wraps = 0;
  bool have_current = false;
  bool ping_pong = false;
  bool reverse = false;
  std::int32_t wraps = 0;
  std::int32_t wrap_start = -1, wrap_end = -1;
  std::int32_t anchor = -1;
  double longest_window = 10.0;
  std::deque<std::pair<double, double>> longest;
  double presented_window = 1.0;
  std::deque<double> presented;
  double lost_window = 2.0;
  std::deque<double> lost_times;
  // What the screen really showed of the due frames: each due frame is
  // marked when it is presented (late ones too, while they are among the
  // last kDueWindow due frames); a frame replaced before one display
  // refresh passed was never held on screen.
  static constexpr std::size_t kDueWindow = 64;
  std::uint64_t due_presented = 0;
  std::uint64_t shown_briefly = 0;
  std::deque<std::pair<std::int32_t, bool>> due_window;
  double last_present_at = -1;
  double last_judged_at = -1;
  std::int32_t last_shown = -1;
  std::int32_t display_hz = 60;
  double hz_checked_at = -100;
  double late_tolerance = 0.025;

  double longest_iteration_ms() const { return longest.empty() ? 0.0 : longest.front().second * 1000.0; }
  // Due frames that never reached the screen (the frame due now, not yet
  // presented, among them).
  std::uint64_t frames_not_shown() const { return frames_due > due_presented ? frames_due - due_presented : 0; }
  std::size_t presented_fps() const { return presented.size(); }
};
// The presentation part of the playback metrics; the slow-decode block lives
// with the decode-speed readout (g_playback_metrics).
extern PresentationMetrics g_presentation_metrics;

// What the loop knows this turn beyond PresentedA.
struct JudgeInputs {
  double now = 0;             // GLFW time
  bool judging = false;       // playing with a frame of track A to judge
  std::int32_t advanced = 0;  // frames the clock advanced this turn
  std::int32_t current = -1;  // the frame of track A that should be on screen
  double accumulator = 0;
  float rate = 0;
  double waited_seconds = 0;  // the turn's blocked wait (g_redraw)
  std::int32_t in_frame = 0;  // in point used for the wrap rule
  bool ping_pong = false;
  bool reverse = false;
  int (*refresh_hz)() = nullptr;  // DisplayRefreshHz of the main window
  void (*dictation_pump)(const PresentedA&) = nullptr;
};

// Phase names of the slow-turn report, by index.
const char* SlowTurnPhaseName(int i);
// Enters phase i (0 also enters 1) at time `now`.
void SlowTurnEnter(int i, double now);
// The "[SlowTurn]" line of a turn, or "" when the work was 250 ms or less.
std::string SlowTurnLine(const SlowTurnRecord& rec, double now, double waited, bool playing, std::int32_t frame);

void JudgeTrackAPresent(const PresentedA& presented, const JudgeInputs& in);
void ResetPlaybackCounters();

// The interface build clock, called by the interface's new-frame and
// render hooks.
struct FrameBuildClock {
  double build_start = -1;
  std::array<double, 240> ui_ms{};
  std::int32_t index = 0, count = 0;
  double ui_last_ms = 0, ui_total_ms = 0;
  std::uint64_t ui_samples = 0;
  double recent_max() const;
};
extern FrameBuildClock g_frame_build_clock;
void FrameBuildBegins(double now);
void FrameBuildEnds(double now);
