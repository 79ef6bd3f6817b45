/*
 * Decides when the render loop must draw and blocks the UI thread until then. Threads set a reason
 * bit through RequestRedraw; WaitForNextFrame drains those bits, weighs them against the facts in
 * the record and returns when a turn is due. During the turn, WakeAt and AskAnimationFrame ask for
 * another, and EndTurn moves these asks into the facts the next wait reads. The loop therefore
 * needs one wait and one EndTurn per turn, in that order.
 */
#include "media/redraw.h"

#include <algorithm>

RedrawRecord g_redraw;

namespace RedrawLogic {

const char* WakeReasonText(WakeReason r) {
  static const char* const kNames[kWakeReasonCount] = {"none",  "ipc",   "session",  "decode",    "thumbnail", "cache",
                                                       "other", "input", "playback", "scheduled", "safety"};
  const unsigned v = unsigned(r);
  return v < unsigned(kWakeReasonCount) ? kNames[v] : "none";
}

const char* LoopStateText(LoopState s) {
  switch (s) {
    case LoopState::Asleep:
      return "asleep";
    case LoopState::Playing:
      return "playing";
    case LoopState::Animating:
      return "animating";
  }
  return "asleep";
}

std::atomic<std::uint32_t>& PendingWakes() {
  static std::atomic<std::uint32_t> word{0};
  return word;
}

std::atomic<Poster>& WakePoster() {
  static std::atomic<Poster> slot{nullptr};
  return slot;
}

void RequestRedraw(WakeReason reason) {
  std::atomic<std::uint32_t>& word = PendingWakes();
  const std::uint32_t bit = WakeBit(reason);
  std::uint32_t before = word.load();
  // A failed exchange reloads before, so the loop ends with the word as it was just ahead of this
  // bit. Only the request that finds it empty calls the poster; later ones ride along until the UI
  // thread drains the word to 0.
  while (!word.compare_exchange_weak(before, before | bit)) {
  }
  if (before != 0) return;  // the UI thread is already being woken
  if (Poster p = WakePoster().load()) p();
}

namespace {

bool AliveNow(const FrameFacts& f) {
  return f.input_active || f.animation_asked || f.frames_to_draw >= 1 || f.now - f.last_input < 1.0;
}

struct WaitPlan {
  double cap = 1.0;
  bool paced = false;
  LoopState state = LoopState::Asleep;
};

WaitPlan PlanWait(const FrameFacts& f) {
  WaitPlan w;
  if (f.playing) {
    w.state = LoopState::Playing;
    w.cap = 0.0;
    // Playback well below the refresh rate sleeps until its next frame: 24 fps at 60 Hz is under
    // 54 and is paced, 60 fps is not and draws at once. The extra 1.5 ms aims the wake just after
    // the due time rather than just before.
    if (f.playback_fps > 0 && f.refresh_hz > 0 && f.playback_fps < 0.9 * f.refresh_hz && f.next_due >= 0) {
      w.cap = std::clamp(f.next_due - f.now + 0.0015, 0.0, 1.0);
      w.paced = true;
    }
  }
  // A scheduled time can only shorten the wait, and one already past makes it 0.
  if (f.scheduled >= 0) w.cap = std::min(w.cap, std::max(f.scheduled - f.now, 0.0));
  return w;
}

}  // namespace

Decision Decide(const FrameFacts& f) {
  Decision d;
  if (AliveNow(f)) return d;
  const WaitPlan w = PlanWait(f);
  d.state = w.state;
  d.wait_seconds = w.cap;
  d.draw_now = w.cap < 0.0005;
  return d;
}

WakeReason FirstWake(std::uint32_t bits) {
  static const WakeReason kOrder[] = {WakeReason::Ipc,   WakeReason::Session,  WakeReason::Decode,
                                      WakeReason::Thumbnail, WakeReason::Cache, WakeReason::Other,
                                      WakeReason::Input, WakeReason::Playback, WakeReason::Scheduled,
                                      WakeReason::Safety};
  for (WakeReason r : kOrder) {
    if (bits & WakeBit(r)) return r;
  }
  return WakeReason::None;
}

void WakeAt(double t) {
  if (g_redraw.scheduled_next < 0 || g_redraw.scheduled_next > t) g_redraw.scheduled_next = t;
}

void AskAnimationFrame(const char* name) {
  g_redraw.animation_ask = true;
  // The pointer is kept, not the text, so name must outlive the turn, as a literal does.
  g_redraw.animation = name ? name : "";
}

void EndTurn(RedrawRecord& rec, double now) {
  // Asks last one turn: whatever still animates or needs a timed wake has to ask again before the
  // next EndTurn.
  rec.facts.animation_asked = rec.animation_ask;
  if (!rec.animation_ask) rec.animation = "";
  rec.animation_ask = false;
  rec.facts.scheduled = rec.scheduled_next;
  rec.scheduled_next = -1.0;
  if (rec.facts.frames_to_draw > 0) --rec.facts.frames_to_draw;
  rec.present_times[std::size_t(rec.present_index)] = now;
  rec.present_index = (rec.present_index + 1) % 512;
  if (rec.present_count < 512) ++rec.present_count;
  ++rec.frames;
}

namespace {

void Record(RedrawRecord& rec, WakeReason r) {
  if (r == WakeReason::None) return;
  rec.turn_bits |= WakeBit(r);
  rec.last_wake = std::int32_t(r);
  ++rec.wake_counts[std::size_t(r)];
}

// Steps 6 and 7; returns the recorded reason.
WakeReason TakeBits(RedrawRecord& rec, std::uint32_t bits) {
  FrameFacts& f = rec.facts;
  rec.turn_bits |= bits;
  auto has = [bits](WakeReason r) { return (bits & WakeBit(r)) != 0; };
  // The larger count wins, so repeated wakes do not pile up turns. Worker results ask for none
  // during playback, which draws anyway.
  if (has(WakeReason::Ipc) || has(WakeReason::Session)) f.frames_to_draw = std::max(f.frames_to_draw, 2);
  if (has(WakeReason::Input)) f.frames_to_draw = std::max(f.frames_to_draw, 1);
  if (!f.playing && (has(WakeReason::Decode) || has(WakeReason::Thumbnail) || has(WakeReason::Cache) ||
                     has(WakeReason::Other))) {
    f.frames_to_draw = std::max(f.frames_to_draw, 1);
  }
  const WakeReason first = FirstWake(bits);
  Record(rec, first);
  return first;
}

}  // namespace

void WaitForNextFrame(RedrawRecord& rec, const EventPump& pump) {
  rec.waited_seconds = 0.0;
  rec.turn_bits = 0;
  std::atomic<std::uint32_t>& word = PendingWakes();
  // Thumbnail wakes held back for the paced draw below; any other wake takes
  // them along at once.
  std::uint32_t held = 0;
  auto take = [&word, &held] {
    const std::uint32_t b = word.exchange(0) | held;
    held = 0;
    return b;
  };
  for (;;) {
    FrameFacts& f = rec.facts;
    f.now = pump.now ? pump.now() : 0.0;
    if (AliveNow(f)) {
      rec.state = std::int32_t(LoopState::Animating);
      rec.turn_bits |= WakeBit(WakeReason::Input);
      if (pump.poll) pump.poll();
      TakeBits(rec, take());
      return;
    }
    const WaitPlan w = PlanWait(f);
    rec.state = std::int32_t(w.state);
    if (w.cap < 0.0005) {
      if (pump.poll) pump.poll();
      TakeBits(rec, take());
      return;
    }
    const double t0 = pump.now ? pump.now() : 0.0;
    if (pump.wait_timeout) pump.wait_timeout(w.cap);
    const double t1 = pump.now ? pump.now() : t0 + w.cap;
    const double blocked = std::max(0.0, t1 - t0);
    rec.waited_seconds += blocked;
    const std::uint32_t bits = take();
    // Paused, thumbnails landing one after another (a strip being made) are
    // drawn a few times a second rather than in a turn each: every turn
    // redraws the whole window, which costs far more than a thumbnail.
    if (!f.playing && bits == WakeBit(WakeReason::Thumbnail) && rec.present_count > 0) {
      const double due = rec.present_times[std::size_t((rec.present_index + 511) % 512)] + kThumbnailDrawPace;
      if (t1 < due) {
        held = bits;
        // This caps the next pass's wait: with the last turn at 10.0 s, a thumbnail at 10.2 s
        // waits until 10.5 s, and others arriving meanwhile join it.
        if (f.scheduled < 0 || f.scheduled > due) f.scheduled = due;
        continue;
      }
    }
    if (bits == 0) {
      // No bits and time left over means an event ended the wait. It earns a turn unless playback
      // is paced and no input is queued.
      if (w.cap > blocked + 0.001) {
        if ((pump.input_queued && pump.input_queued()) || !w.paced) {
          Record(rec, WakeReason::Input);
          return;
        }
        continue;  // a paced wait woken by an event that brought nothing
      }
      // The schedule is what limited this wait; the extra microsecond absorbs rounding in the sum.
      if (f.scheduled >= 0 && f.now + w.cap + 0.000001 >= f.scheduled) {
        Record(rec, WakeReason::Scheduled);
        return;
      }
      if (w.paced) {
        if (f.next_due > t1) continue;
        Record(rec, WakeReason::Playback);
        return;
      }
      Record(rec, WakeReason::Safety);
      return;
    }
    const WakeReason first = TakeBits(rec, bits);
    const std::uint32_t ending =
        WakeBit(WakeReason::Input) | WakeBit(WakeReason::Playback) | WakeBit(WakeReason::Scheduled) |
        WakeBit(WakeReason::Safety);
    const bool worker_only = first == WakeReason::Decode || first == WakeReason::Thumbnail ||
                             first == WakeReason::Cache || first == WakeReason::Other;
    // FirstWake ranks Ipc and Session ahead of the worker reasons, so a worker reason here rules
    // them out, and ending rules out the rest. The bits stay in turn_bits while the loop waits on
    // for the playback frame.
    if (f.playing && worker_only && (bits & ending) == 0) continue;
    return;
  }
}

int PickRefreshHz(bool have_window, int win_x, int win_y, int win_w, int win_h, int fullscreen_monitor,
                  const MonitorFacts* monitors, int monitor_count, int primary_index) {
  int chosen = -1;
  if (have_window && fullscreen_monitor >= 0 && fullscreen_monitor < monitor_count) {
    chosen = fullscreen_monitor;
  } else if (have_window) {
    const int cx = win_x + win_w / 2;
    const int cy = win_y + win_h / 2;
    for (int i = 0; i < monitor_count; ++i) {
      const MonitorFacts& m = monitors[i];
      if (!m.has_mode) continue;
      // The window's centre picks the monitor: at x 1800 and 400 wide it lies at 2000, on a
      // monitor starting at 1920. Right and bottom edges are excluded, so a point on a shared edge
      // belongs to one side only.
      if (cx >= m.x && cx < m.x + m.width && cy >= m.y && cy < m.y + m.height) {
        chosen = i;
        break;
      }
    }
  }
  if (chosen < 0) chosen = primary_index;
  if (chosen < 0 || chosen >= monitor_count) return 60;
  const MonitorFacts& m = monitors[chosen];
  return (m.has_mode && m.refresh_hz > 0) ? m.refresh_hz : 60;
}

}  // namespace RedrawLogic
