/*
 * Measures how well playback reaches the screen and where slow turns spend their time. During a
 * turn SlowTurnEnter stamps the phases; JudgeTrackAPresent then reports and clears that record,
 * and starts the next turn. It goes on to compare the presented frame with the frame the clock
 * says is due, updating the late, lost and on-time counts. Interface build times are kept apart,
 * in a ring fed by paired begin and end calls. The results live in globals that these functions
 * change without taking a lock.
 */
#include "media/presentation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/core/log.h"

SlowTurnRecord g_slow_turn;
bool g_first_picture_presented = false;
double g_first_turn_at = -1.0;

// Gives up on the first picture once more than a second has passed since the first turn. A
// negative first-turn time means no turn was recorded, so the wait goes on.
bool FirstPictureWaitOver(double now) {
  return g_first_picture_presented || (g_first_turn_at >= 0.0 && now - g_first_turn_at > 1.0);
}
PresentationMetrics g_presentation_metrics;
FrameBuildClock g_frame_build_clock;

const char* SlowTurnPhaseName(int i) {
  static const char* const kNames[7] = {"swap",
                                        "loop top (DwmFlush, events, IPC)",
                                        "drain (RAM, VRAM ring)",
                                        "transport + viewport upload",
                                        "interface 16_",
                                        "popups 17_ + viewport 18_",
                                        "render + present"};
  // SlowTurnLine relies on the fallback for its -1 values.
  return (i >= 0 && i < 7) ? kNames[i] : "none";
}

void SlowTurnEnter(int i, double now) {
  if (i < 0 || i >= 7) return;
  // Keeps the first entry time when a phase is entered again in the same turn; last_entered still
  // follows every valid call.
  if (g_slow_turn.phase_start[std::size_t(i)] < 0) g_slow_turn.phase_start[std::size_t(i)] = now;
  g_slow_turn.last_entered = i;
  // The stamp for phase 0 is really the end of the swap: phase 1 starts at that moment, and
  // SlowTurnLine counts the swap from turn_start.
  if (i == 0) {
    if (g_slow_turn.phase_start[1] < 0) g_slow_turn.phase_start[1] = now;
    g_slow_turn.last_entered = 1;
  }
}

std::string SlowTurnLine(const SlowTurnRecord& rec, double now, double waited, bool playing, std::int32_t frame) {
  if (rec.turn_start < 0) return "";
  // Time spent waiting on purpose is not work. A turn begun at 10.0 and judged at 10.4 with 0.1
  // waited gives 300 ms, just over the 250 ms needed for a line.
  const double work = std::max(now - rec.turn_start - waited, 0.0);
  if (!(work > 0.25)) return "";
  char buf[256];
  std::snprintf(buf, sizeof buf, "[SlowTurn] %.0f ms, %s at frame %d:", work * 1000.0, playing ? "playing" : "paused",
                frame);
  std::string line = buf;
  struct P {
    int i;
    double start;
  };
  std::vector<P> ps;
  for (int i = 0; i < 7; ++i) {
    double s = rec.phase_start[std::size_t(i)];
    if (s < 0) continue;
    if (i == 0) s = rec.turn_start;
    ps.push_back({i, s});
  }
  // A stable sort keeps phases with equal start times in index order.
  std::stable_sort(ps.begin(), ps.end(), [](const P& a, const P& b) { return a.start < b.start; });
  int slowest = -1;
  double slowest_d = -1;
  for (std::size_t k = 0; k < ps.size(); ++k) {
    // A phase lasts until the next one starts, and the last until now. Waited time is not taken
    // out here, so the phases can add up to more than the headline figure.
    const double end = k + 1 < ps.size() ? ps[k + 1].start : now;
    const double d = std::max(end - ps[k].start, 0.0);
    std::snprintf(buf, sizeof buf, "%s %s %.0f ms", k == 0 ? "" : ",", SlowTurnPhaseName(ps[k].i), d * 1000.0);
    line += buf;
    if (d > slowest_d) {
      slowest_d = d;
      slowest = ps[k].i;
    }
  }
  line += "; slowest: ";
  line += SlowTurnPhaseName(slowest);
  line += "; last entered: ";
  line += SlowTurnPhaseName(rec.last_entered);
  std::snprintf(buf, sizeof buf, "; drained %d frames; ring textures created %d (%.0f MB)", rec.drained_frames,
                rec.ring_textures_created, double(rec.ring_bytes_created) / 1048576.0);
  line += buf;
  return line;
}

namespace {

void AddLost(PresentationMetrics& m, std::uint64_t n, double now) {
  for (std::uint64_t i = 0; i < n; ++i) {
    ++m.lost_events;
    m.lost_times.push_back(now);
  }
  while (!m.lost_times.empty() && m.lost_times.front() < now - m.lost_window) m.lost_times.pop_front();
}

// Counts the frames skipped between two presented ones. Forward from 10 to 13 loses 2. Across a
// forward wrap from 99 to 0, going from 97 to 1 loses 98, 99 and 0, so 3. A backward jump without
// a wrap counts nothing.
void CompareSequence(PresentationMetrics& m) {
  if (!(m.have_current && m.cur_presented >= 0)) return;
  if (m.prev_presented >= 0) {
    long long add = 0;
    if (m.ping_pong) {
      add = std::llabs((long long)m.cur_presented - m.prev_presented) - 1;
    } else {
      const long long d = m.reverse ? (long long)m.prev_presented - m.cur_presented
                                    : (long long)m.cur_presented - m.prev_presented;
      if (d > 0) {
        add = d - 1;
      } else if (m.cur_wraps > m.prev_wraps && m.wrap_start >= 0 && m.wrap_end >= 0) {
        if (m.reverse) {
          add = std::max<long long>((long long)m.prev_presented - m.wrap_start, 0) +
                std::max<long long>((long long)m.wrap_end - m.cur_presented, 0);
        } else {
          add = std::max<long long>((long long)m.wrap_start - m.prev_presented, 0) +
                std::max<long long>((long long)m.cur_presented - m.wrap_end, 0);
        }
      }
    }
    if (add > 0) m.lost_running += std::uint64_t(add);
  }
  m.prev_presented = m.cur_presented;
  m.prev_wraps = m.cur_wraps;
  m.have_current = false;
}

}  // namespace

void JudgeTrackAPresent(const PresentedA& pa, const JudgeInputs& in) {
  PresentationMetrics& m = g_presentation_metrics;
  const double now = in.now;
  // The line has to be built before the record is cleared below.
  const std::string line = SlowTurnLine(g_slow_turn, now, in.waited_seconds, in.judging, pa.frame);
  if (!line.empty()) LogMsg(line);
  g_slow_turn = SlowTurnRecord{};
  g_slow_turn.turn_start = now;

  if (now - m.hz_checked_at > 2.0) {
    m.display_hz = in.refresh_hz ? in.refresh_hz() : 60;
    m.hz_checked_at = now;
  }
  // One and a half refreshes, 25 ms at 60 Hz, is the upper limit. At 24 fps the frame time of 41.7
  // ms is cut to that limit, and the tolerance never falls below 2 ms.
  const double limit = m.display_hz < 2 ? 0.025 : 1.5 / m.display_hz;
  m.late_tolerance = in.rate > 0 ? std::max(0.002, std::min(1.0 / in.rate, limit)) : std::max(0.002, limit);

  const bool judging = in.judging && pa.visible;
  // The presented sequence and its lost frames.
  if (judging) {
    // After a change of direction or mode the old frame is no baseline, as the jump would be
    // counted as lost frames.
    if (in.reverse != m.reverse || in.ping_pong != m.ping_pong) {
      m.prev_presented = -1;
      m.have_current = false;
      m.anchor = in.current;
    }
    m.reverse = in.reverse;
    m.ping_pong = in.ping_pong;
    const std::int32_t n = in.advanced;
    // Detects a wrap from the previous due frame, so it must run before due_frame is replaced.
    // With in point 0, due frame 98 and 2 steps to frame 0, wrap_start becomes 99 and wrap_end 0.
    if (n >= 1 && m.due_frame >= 0 && !in.ping_pong) {
      if (!in.reverse && in.current == in.in_frame && in.current < m.due_frame + n - 1) {
        m.wrap_start = m.due_frame + n - 1;
        m.wrap_end = in.in_frame;
        ++m.wraps;
      } else if (in.reverse && m.due_frame - (n - 1) == in.in_frame && in.current > in.in_frame) {
        m.wrap_start = in.in_frame;
        m.wrap_end = in.current;
        ++m.wraps;
      }
    }
    // A repeated picture is left out, so the baseline stays at the last different frame.
    if (pa.drawn && pa.frame >= 0 && pa.frame != m.prev_presented) {
      m.cur_presented = pa.frame;
      m.cur_wraps = m.wraps;
      m.have_current = true;
    }
    CompareSequence(m);
    m.lost_frames = m.lost_running;
  }

  if (!judging) {
    // Settling here keeps a frame still owed when judging stops from being charged later.
    m.due_frame = -1;
    m.settled = true;
  } else if (in.advanced >= 1) {
    std::uint64_t lost = 0;
    // The previous due frame never arrived and is now lost. It is added to the late count unless
    // an earlier turn already did so.
    if (!m.settled && m.due_frame >= 0) {
      ++lost;
      if (!m.late_counted) ++m.late_frames;
    }
    // An advance of 3 makes 3 frames due; 2 were jumped over and count as late and lost at once,
    // and the last is judged below.
    m.frames_due += std::uint64_t(in.advanced);
    m.late_frames += std::uint64_t(in.advanced - 1);
    lost += std::uint64_t(in.advanced - 1);
    m.settled = false;
    m.late_counted = false;
    m.due_frame = in.current;
    if (pa.frame == m.due_frame && pa.drawn) {
      // With a 25 ms tolerance, an accumulator of 0.010 is on time and 0.030 is late. The frame is
      // settled either way.
      if (m.late_tolerance >= std::max(in.accumulator, 0.0)) {
        ++m.frames_on_time;
      } else {
        ++m.late_frames;
      }
      m.settled = true;
    } else {
      ++m.late_frames;
      m.late_counted = true;
    }
    AddLost(m, lost, now);
    // The frames jumped over can never be presented; the frame due now can.
    m.due_window.emplace_back(in.current, false);
    if (m.due_window.size() > PresentationMetrics::kDueWindow) m.due_window.pop_front();
  } else {
    // The playhead moved without a clock step, so the new position is not judged.
    if (m.due_frame != in.current) {
      m.due_frame = in.current;
      m.settled = true;
    } else if (!m.settled) {
      if (pa.frame == m.due_frame && pa.drawn) {
        // Arriving on a later turn makes the frame late but not lost; late_counted stops it being
        // counted twice.
        if (!m.late_counted) ++m.late_frames;
        m.settled = true;
      } else if (!m.late_counted) {
        ++m.late_frames;
        m.late_counted = true;
      }
    }
  }

  if (judging && pa.drawn && pa.frame >= 0) {
    // Searches from the newest entry, so a frame number that came round again in a loop credits
    // its latest turn, and just once.
    for (auto it = m.due_window.rbegin(); it != m.due_window.rend(); ++it) {
      if (it->first != pa.frame) continue;
      if (!it->second) {
        it->second = true;
        ++m.due_presented;
      }
      break;
    }
  }

  if (m.last_judged_at >= 0) {
    const double d = std::max(now - m.last_judged_at - in.waited_seconds, 0.0);
    while (!m.longest.empty() && m.longest.back().second <= d) m.longest.pop_back();
    // Smaller gaps behind a new larger one can never be the maximum again. Gaps of 20, 50 and 30
    // ms leave 50 and 30, with the longest in the window at the front.
    m.longest.emplace_back(now, d);
    while (!m.longest.empty() && now - m.longest_window >= m.longest.front().first) m.longest.pop_front();
  }
  m.last_judged_at = now;

  if (pa.visible) {
    if (pa.frame >= 0 && pa.frame != m.last_shown) {
      // The frame it replaces left the screen before a refresh could show it.
      if (judging && m.last_present_at >= 0 && m.display_hz > 0 && now - m.last_present_at < 1.0 / m.display_hz)
        ++m.shown_briefly;
      // Minus one while not judging keeps the first change after playback resumes from counting as
      // shown briefly.
      m.last_present_at = judging ? now : -1;
      m.presented.push_back(now);
      while (!m.presented.empty() && m.presented.front() < now - m.presented_window) m.presented.pop_front();
    }
    m.last_shown = pa.frame;
  }
  if (in.dictation_pump) in.dictation_pump(pa);
}

// Clears the counts and the sequence baseline. The timed lists of losses, gaps and presents are
// left to age out by their own windows.
void ResetPlaybackCounters() {
  PresentationMetrics& m = g_presentation_metrics;
  m.frames_due = m.frames_on_time = m.late_frames = m.lost_events = m.lost_running = m.lost_frames = 0;
  m.due_presented = m.shown_briefly = 0;
  m.due_window.clear();
  m.last_present_at = -1;
  m.due_frame = -1;
  m.settled = true;
  m.late_counted = false;
  m.prev_presented = m.cur_presented = -1;
  m.prev_wraps = m.cur_wraps = 0;
  m.have_current = false;
  m.ping_pong = m.reverse = false;
  m.wraps = 0;
  m.wrap_start = m.wrap_end = m.anchor = -1;
}

double FrameBuildClock::recent_max() const {
  double m = 0;
  // Until the ring is full, the written slots are 0 to count - 1, so the write position does not
  // matter for a maximum.
  for (std::int32_t i = 0; i < count; ++i) m = std::max(m, ui_ms[std::size_t(i)]);
  return m;
}

void FrameBuildBegins(double now) { g_frame_build_clock.build_start = now; }

void FrameBuildEnds(double now) {
  FrameBuildClock& c = g_frame_build_clock;
  // An end without a begin is ignored, and resetting build_start below makes a second end do
  // nothing.
  if (c.build_start < 0) return;
  const double ms = std::max((now - c.build_start) * 1000.0, 0.0);
  c.ui_ms[std::size_t(c.index)] = ms;
  // The wrap at 240 has to match the length of ui_ms and the cap on count.
  c.index = (c.index + 1) % 240;
  if (c.count < 240) ++c.count;
  c.ui_last_ms = ms;
  c.ui_total_ms += ms;
  ++c.ui_samples;
  c.build_start = -1;
}
