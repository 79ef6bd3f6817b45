#include "app/playback_step.h"

#include <algorithm>
#include <cstdio>

#include "media/play_clock.h"

// An empty clip gives 0; with 100 frames a playhead of 120 shows frame 99.
std::int32_t FrameShownForPlayhead(std::int32_t playhead, std::int32_t frame_count) {
  if (frame_count <= 0) return 0;
  return std::clamp(playhead, 0, frame_count - 1);
}

namespace {

// Meant for a gate that is not ready: the last return is reached when the latches are up and the
// probe is what remains.
const char* LatchDescription(const PlaybackStepInputs& in) {
  if (!in.latch_a && in.ab_mode && !in.latch_b)
    return "tracks A and B, latches A (g_metadata_loaded) and B (g_metadata_loaded_b) down";
  if (!in.latch_a) return "track A, latch A (g_metadata_loaded) down";
  if (in.ab_mode && !in.latch_b) return "track B, latch B (g_metadata_loaded_b) down";
  return "no latch down, so the clip switch whose probe is still out (g_switch_probe_waiting)";
}

// The gate goes from Holding to GaveUp for a single pass, then stays Open through gave_up.
// Pausing, an empty clip or readiness resets it, so the next wait gets its own 3 s.
GateVerdict RunGate(PlaybackStepState& st, const PlaybackStepInputs& in, bool ready, PlaybackStepOut& out) {
  GateVerdict verdict = GateVerdict::Open;
  if (in.playing && in.frame_count > 0 && !ready) {
    if (st.gate.gave_up) {
      verdict = GateVerdict::Open;
    } else if (!st.gate.armed) {
      st.gate.armed = true;
      st.gate.armed_at = in.now;
      st.gate.logged = false;
      verdict = GateVerdict::Holding;
    } else if (in.now - st.gate.armed_at > 3.0) {
      st.gate.gave_up = true;
      out.log_lines.push_back(
          "[PlaybackLoop] Wait-for-cache gate gave up after 3 s with no metadata for the active clip; resuming "
          "playback anyway (the clip may be unreadable).");
      verdict = GateVerdict::GaveUp;
    } else {
      verdict = GateVerdict::Holding;
    }
  } else {
    st.gate = PlaybackGate{};
  }
  if (st.gate.armed && !st.gate.gave_up && !st.gate.logged && in.now - st.gate.armed_at >= 0.5) {
    st.gate.logged = true;
    out.log_lines.push_back(std::string("[PlaybackLoop] Wait-for-cache gate has held Play for 500 ms: ") +
                            LatchDescription(in) +
                            "; the playhead stays put until the latch rises or the 3 s guard gives up.");
  }
  return verdict;
}

}  // namespace

PlaybackStepOut RunPlaybackStep(PlaybackStepState& st, const PlaybackStepInputs& in) {
  PlaybackStepOut out;
  out.playhead = in.playhead;
  out.playing = in.playing;
  out.reverse = in.reverse;
  out.fps = PlaybackRateFor(in.fps_idx, in.custom_fps);

  // Elapsed time.
  if (!st.started) {
    st.started = true;
    st.last_time = in.now;
  }
  // Restarting the clock here keeps paused time out of the first delta, which is therefore 0 on
  // the pass where play begins.
  if (in.playing && !st.played_last_turn) {
    out.audio_start = true;
    st.last_time = in.now;
  }
  double delta = in.now - st.last_time;
  st.last_time = in.now;
  if (!in.playing && delta > 0.1) delta = 0.1;
  st.played_last_turn = in.playing;

  const bool ready = in.latch_a && (!in.ab_mode || in.latch_b) && !in.switch_probe_waiting;
  ++st.log_ticks;

  // A transition that never completes is ended by force after 3 s.
  if (in.transitioning) {
    // 0.0 marks that no transition is being timed.
    if (st.transition_start == 0.0) {
      st.transition_start = in.now;
    } else if (in.now - st.transition_start > 3.0) {
      st.transition_start = 0.0;
      out.transition_ended = true;
    }
  } else {
    st.transition_start = 0.0;
  }

  out.gate = RunGate(st, in, ready, out);

  const bool advance = in.playing && in.frame_count > 0 && out.gate != GateVerdict::Holding && !in.hold;
  if (!advance) {
    // Time spent held is dropped, otherwise the playhead would leap forward on release.
    st.accumulator = 0.0;
  } else {
    out.transition_ended = out.transition_ended || in.transitioning;
    st.accumulator = in.start_of_play_clock ? in.start_of_play_clock(st.accumulator, delta)
                                            : st.accumulator + delta;
    const double frame_time = 1.0 / double(out.fps);
    std::int32_t playhead = in.playhead;
    bool reverse = in.reverse;
    bool ended_pass = false;
    // At 24 fps in real time, 0.1 s gives two steps and leaves about 0.017 s for the next pass.
    // ended_pass allows one jump, stop or row change per call.
    while (st.accumulator >= frame_time && !ended_pass) {
      std::int32_t out_pt = in.out_point;
      // An unset or too large out point means the last frame. The playhead is then pulled inside
      // the range before the step is tried.
      if (out_pt < 0 || out_pt >= in.frame_count) out_pt = in.frame_count - 1;
      const std::int32_t in_pt = std::max(in.in_point, 0);
      playhead = std::max(playhead, in_pt);
      playhead = std::min(playhead, out_pt);
      std::int32_t next = reverse ? playhead - 1 : playhead + 1;
      const bool inside = reverse ? next >= in_pt : next <= out_pt;
      if (!inside) {
        // Asked just at the range's end; true keeps the playhead on the end frame and discards the
        // time, so the end is tried again later.
        if (in.end_hold && in.end_hold()) {
          st.accumulator = 0.0;
          break;
        }
        // Sets ended_pass, so the leftover time cannot run into the new pass. A forward loop with
        // everything preloaded needs no decoder seek; reverse still asks for one.
        auto jump_to_start = [&](bool preload_exception) {
          playhead = reverse ? out_pt : in_pt;
          ++out.steps;
          const bool skip_seek = preload_exception && !reverse && in.preload_all_to_ram;
          if (!skip_seek) {
            out.seek_a = out.seek_a || in.movie_a;
            out.seek_b = out.seek_b || in.movie_b;
          }
          st.accumulator = 0.0;
          ended_pass = true;
        };
        if (in.loop_mode == 3) {
          // For a range of 10 to 20 the turn at 20 goes to 19, so the end frame is not stepped
          // onto twice. Unlike the other ends this falls through to the ordinary step below; a
          // one-frame range stays put.
          if (out_pt > in_pt) {
            reverse = !reverse;
            next = reverse ? out_pt - 1 : in_pt + 1;
          } else {
            next = out_pt;
          }
        } else if (in.loop_mode == 1) {
          jump_to_start(true);
          continue;
        } else {
          bool handled = false;
          if (in.continuous && in.rows > 1 && in.current_row >= 0 && in.current_row < in.rows) {
            const int dir = reverse ? -1 : 1;
            std::int32_t row = in.next_row_with_media ? in.next_row_with_media(dir, in.loop_mode != 0) : -1;
            if (row < 0 && in.loop_mode != 0) {
              handled = false;  // even a wrapping search found nothing: the plain end rules apply
            } else if (row < 0) {
              // With the loop off and no further row, playback stops on the end frame.
              out.playing = false;
              handled = true;
              ended_pass = true;
            } else {
              handled = true;
              ShotPass& sp = st.shot;
              std::string end;
              // PredictedEnd in the play order applies the same rule ahead of time; the two must
              // agree or the cache is planned for the wrong ending.
              if (in.dont_wait_incomplete || sp.missed_this_pass == 0) {
                end = "advance";
              } else if (sp.missed_last_pass >= 0 && sp.missed_this_pass >= sp.missed_last_pass &&
                         sp.stalled_passes > 1) {
                end = "advance-stalled";
              } else {
                end = "loop";
              }
              st.last_end = end;
              if (end != "loop") {
                if (sp.missed_this_pass > 0) {
                  ++st.advances_incomplete;
                  if (!reverse)
                    out.log_lines.push_back("[ShotWait] shot left incomplete (" + end +
                                            "): " + std::to_string(sp.missed_this_pass) +
                                            " frames missed in its last pass");
                }
                // The playhead stays at the end frame here; the row change is a request to the
                // caller.
                out.load_row = row;
                st.accumulator = 0.0;
                ended_pass = true;
              } else {
                // Counts passes in a row that failed to lower the misses. With 8 missed every
                // time, the first three ends loop and leave 0, 1 and 2, and the fourth advances as
                // stalled. An improving pass resets the count.
                sp.stalled_passes = (sp.missed_last_pass >= 0 && sp.missed_last_pass <= sp.missed_this_pass)
                                        ? sp.stalled_passes + 1
                                        : 0;
                ++sp.passes;
                ++st.loops_waiting;
                // Copied before the reset below, and after the stall test above, which needs the
                // older value.
                sp.missed_last_pass = sp.missed_this_pass;
                sp.missed_this_pass = 0;
                sp.last_counted_frame = -1;
                sp.held_frame = -1;
                playhead = reverse ? out_pt : in_pt;
                ++out.steps;
                st.accumulator = 0.0;
                ended_pass = true;
              }
            }
          }
          if (handled) continue;
          if (in.loop_playback || in.loop_mode != 0) {
            jump_to_start(false);
            continue;
          }
          out.playing = false;
          ended_pass = true;
          continue;
        }
      }
      g_is_waiting_for_cache.store(false);
      ++out.steps;
      st.accumulator -= frame_time;
      playhead = next;
      // Not real time: a late pass shows the next frame rather than skipping
      // to the due one, and the time it lost is not made up.
      if (!in.realtime) {
        // One step per pass, with at most one frame of time carried over: after 0.2 s at 24 fps
        // the next pass steps again at once.
        st.accumulator = std::min(st.accumulator, frame_time);
        break;
      }
    }
    out.playhead = playhead;
    out.reverse = reverse;
    if (out.playing && out.fps > 0.0f) out.next_due = in.now + (frame_time - st.accumulator);
  }
  out.live = in.playing && in.frame_count > 0 && out.gate != GateVerdict::Holding;
  // A stop decided in this step must clear the flag too, so the next play is seen as a fresh start
  // with its own clock and audio start.
  if (!out.playing) st.played_last_turn = false;
  return out;
}

// A due frame seen over several passes counts once. A frame that was held is remembered and not
// counted if it is still unusable after the hold.
void CountMissedFrame(ShotPass& shot, std::int32_t due, bool usable, bool held, bool locked) {
  if (held) {
    shot.held_frame = due;
    return;
  }
  if (locked || usable) return;
  if (due == shot.held_frame || due == shot.last_counted_frame) return;
  ++shot.missed_this_pass;
  shot.last_counted_frame = due;
}

std::int32_t StandInFrame(std::int32_t due, std::int32_t last_shown, bool playing, bool reverse,
                          std::int32_t in_point, std::int32_t out_point,
                          const std::function<CachedLook(std::int32_t)>& look,
                          const std::vector<std::int32_t>& cached_frames) {
  if (playing) {
    if (due == last_shown) return -1;
    const std::int32_t low = std::max(in_point, 0);
    // Looks among frames already passed: for due frame 50 it tries 49, 48, 47 forward, or 51, 52,
    // 53 in reverse, within the in and out points.
    const int step = reverse ? 1 : -1;
    for (int k = 1; k <= 3; ++k) {
      const std::int32_t f = due + step * k;
      if (f < low) break;
      if (out_point >= 0 && f > out_point) break;
      if (look(f) == CachedLook::Usable) return f;
      // Going past the picture on screen would make playback appear to step back.
      if (f == last_shown) break;
    }
    if (last_shown >= 0 && look(last_shown) == CachedLook::Usable) return last_shown;
    return -1;
  }
  if (cached_frames.empty()) return -1;
  std::int32_t best = -1;
  // Paused, the nearest cached frame at or before the due one wins: with 10, 20 and 30 cached, 25
  // gives 20, while 5 falls back to the list's first entry, 10.
  for (std::int32_t f : cached_frames)
    if (f <= due && f > best) best = f;
  return best >= 0 ? best : cached_frames.front();
}
