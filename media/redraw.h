// What ends the render loop's wait: wake requests from any thread (with a
// reason), the facts recorded at the end of each turn, the pure rule that
// turns them into "draw now" or "wait this long", and the wait itself.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace RedrawLogic {

enum class WakeReason : std::uint8_t {
  None = 0,
  Ipc = 1,
  Session = 2,
  Decode = 3,
  Thumbnail = 4,
  Cache = 5,
  Other = 6,
  Input = 7,
  Playback = 8,
  Scheduled = 9,
  Safety = 10,
};
constexpr int kWakeReasonCount = 11;

// "none", "ipc", ... "safety"; "none" for a value out of range.
const char* WakeReasonText(WakeReason r);
inline std::uint32_t WakeBit(WakeReason r) { return 1u << unsigned(r); }

// Bit r set when reason r was requested since the UI thread last drained it.
std::atomic<std::uint32_t>& PendingWakes();

using Poster = void (*)();
// Interrupts the UI thread's event wait; none before the first turn and
// after shutdown begins.
std::atomic<Poster>& WakePoster();

// Any thread, lock-free, never blocks. Posts one wake per drain.
void RequestRedraw(WakeReason reason);

enum class LoopState : std::int32_t { Asleep = 0, Playing = 1, Animating = 2 };
const char* LoopStateText(LoopState s);

struct FrameFacts {
  double now = 0.0;
  bool playing = false;
  double next_due = -1.0;
  double playback_fps = 0.0;
  double refresh_hz = 60.0;
  bool input_active = false;
  bool animation_asked = false;
  double last_input = -1e9;
  double scheduled = -1.0;
  std::int32_t frames_to_draw = 0;
};

struct Decision {
  bool draw_now = true;
  double wait_seconds = 0.0;
  LoopState state = LoopState::Animating;
};

// Pure.
Decision Decide(const FrameFacts& facts);

// Producers that have pushed an answer notify waiters; a UI-thread consumer
// that expects an answer within milliseconds waits on it with a deadline.
struct AnswerSignal {
  std::mutex mutex;
  std::condition_variable cv;
  void Notify() {
    { std::lock_guard<std::mutex> lock(mutex); }
    cv.notify_all();
  }
};

// The event source of the UI thread: the window system's event poll and
// timed wait, its clock, and whether the interface has input queued.
struct EventPump {
  double (*now)() = nullptr;
  void (*poll)() = nullptr;
  void (*wait_timeout)(double seconds) = nullptr;
  bool (*input_queued)() = nullptr;
};

}  // namespace RedrawLogic

struct RedrawRecord {
  RedrawLogic::FrameFacts facts;
  std::int32_t state = 0;
  std::int32_t last_wake = 0;
  const char* animation = "";
  bool animation_ask = false;
  double scheduled_next = -1.0;
  std::array<std::uint64_t, RedrawLogic::kWakeReasonCount> wake_counts{};
  std::array<double, 512> present_times{};
  std::int32_t present_index = 0;
  std::int32_t present_count = 0;
  std::uint64_t frames = 0;
  double waited_seconds = 0.0;
  // Wake bits that ended the current turn's wait (the reasons' bits, with
  // Input for a turn the live interface asked for).
  std::uint32_t turn_bits = 0;
  // Turns that left the picture on screen instead of drawing it again.
  std::uint64_t kept = 0;
  // Turns that drew only where the window could change, and the share of
  // the window the last drawn turn drew (1 for a whole drawing).
  std::uint64_t partial = 0;
  double drawn_share = 1.0;
};

// Owned by the UI thread.
extern RedrawRecord g_redraw;

namespace RedrawLogic {

// UI thread: asks for a frame at GLFW time t (keeps the earliest).
void WakeAt(double t);
// UI thread: something animated and wants another frame.
void AskAnimationFrame(const char* name);

// The end-of-turn bookkeeping of steps 5 to 8 (the caller has stored
// input_active, refresh_hz, next_due, playback_fps and playing).
void EndTurn(RedrawRecord& rec, double now);

// Seconds between turns drawn for thumbnail wakes alone while paused.
constexpr double kThumbnailDrawPace = 0.5;

// UI thread, first step of every turn: returns when the turn must draw.
void WaitForNextFrame(RedrawRecord& rec, const EventPump& pump);

// The wake recorded for a set of bits: the first of Ipc, Session, Decode,
// Thumbnail, Cache, Other, Input, Playback, Scheduled, Safety; None for 0.
WakeReason FirstWake(std::uint32_t bits);

// Refresh rate choice: the window's rectangle (or none), the full-screen
// monitor (index, -1 none) and the monitors' rectangles and rates.
struct MonitorFacts {
  int x = 0, y = 0, width = 0, height = 0;
  bool has_mode = false;
  int refresh_hz = 0;
};
int PickRefreshHz(bool have_window, int win_x, int win_y, int win_w, int win_h, int fullscreen_monitor,
                  const MonitorFacts* monitors, int monitor_count, int primary_index);

}  // namespace RedrawLogic
