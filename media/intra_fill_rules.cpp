/*
 * Works out by arithmetic alone which frame a movie fill wants next, how far ahead it works and
 * how many decoders it gets. The frame pickers keep no state: they put candidates to the caller's
 * readiness function, so a fill asks again once the last answer is ready. FramesAhead and
 * PlayingFillFrame share one range rule and the same wrap, so distance and choice agree at a
 * loop's ends.
 */
#include "media/intra_fill_rules.h"

#include <algorithm>
#include <cmath>

#include "app/core/text.h"

VideoFillPlace PlaceOfVideoFill(const std::string& path_a, const std::string& path_b, const std::string& fill_path,
                                bool compare_shows_b) {
  VideoFillPlace p;
  if (fill_path.empty()) return p;
  // Only the track paths are normalized here, so fill_path must arrive normalized or it matches
  // neither track.
  p.on_track_a = !path_a.empty() && NormalizePath(path_a) == fill_path;
  p.on_track_b = !path_b.empty() && NormalizePath(path_b) == fill_path;
  p.b_only = p.on_track_b && !p.on_track_a;
  p.on_screen = p.on_track_a || (p.on_track_b && compare_shows_b);
  return p;
}

namespace IntraPlayback {

namespace {

struct Range {
  std::int32_t lo = 0;
  std::int32_t hi = -1;
  std::int32_t length() const { return hi - lo + 1; }
  bool holds(std::int64_t f) const { return f >= lo && f <= hi; }
};

// [in, out] when the playhead lies inside it, else the whole clip.
Range PlayRange(std::int32_t count, std::int32_t playhead, std::int32_t in, std::int32_t out) {
  Range whole{0, count - 1};
  // A negative in becomes 0, and an out that is negative or past the end becomes the last frame.
  // If in still lies after out, the whole clip is used.
  Range r{std::max(in, 0), (out < 0 || out >= count) ? count - 1 : out};
  if (r.lo <= r.hi && r.holds(playhead)) return r;
  return whole;
}

}  // namespace

const char* FillWorkerWhyText(int why) {
  switch (why) {
    case kFillStarted: return "the fill started";
    case kFilmOnScreen: return "the film is on screen";
    case kFilmLeftScreen: return "the film left the screen";
    case kFillEnded: return "the fill ended";
    case kNewTierFailed: return "the new tier could not be opened";
    case kFilmInRam: return "the film is in RAM";
    case kSoftLimitReached: return "the RAM soft limit is reached";
    default: return "?";
  }
}

std::string FillWorkerLogLine(const std::string& file_name, int index, int count, bool started, int why) {
  return "[IntraFill] decoder " + std::to_string(index + 1) + "/" + std::to_string(count) +
         (started ? " started for " : " stopped for ") + file_name + ": " + FillWorkerWhyText(why);
}

std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::int32_t FramesAhead(std::int32_t count, std::int32_t playhead, std::int32_t frame, bool reverse,
                         std::int32_t in, std::int32_t out) {
  if (count <= 0 || frame < 0 || frame >= count) return -1;
  const Range r = PlayRange(count, playhead, in, out);
  if (!r.holds(frame)) return -1;
  const std::int64_t n = r.length();
  const std::int64_t d = reverse ? std::int64_t(playhead) - frame : std::int64_t(frame) - playhead;
  // The remainder can be negative, so n is added and the remainder taken again. In range 10..19
  // with the playhead at 18, frame 11 gives -7 and so 3 going forward: 19, 10, 11.
  return std::int32_t(((d % n) + n) % n);
}

std::int32_t PlayingFillFrame(std::int32_t count, std::int32_t playhead, bool reverse, bool loops, std::int32_t offset,
                              const Readiness& ready, std::int32_t window, std::int32_t in, std::int32_t out) {
  if (count <= 0) return -1;
  const Range r = PlayRange(count, playhead, in, out);
  const std::int64_t n = r.length();
  // Capped at the range's length so that a looping search does not come round to the same frame
  // twice.
  window = std::int32_t(std::min<std::int64_t>(window, n));
  for (std::int32_t k = std::max(offset, 0); k < window; ++k) {
    std::int64_t f = reverse ? std::int64_t(playhead) - k : std::int64_t(playhead) + k;
    if (!r.holds(f)) {
      if (!loops) return -1;
      // Reverse from playhead 11 in range 10..19, step 3 gives 8, which wraps to 18.
      f = r.lo + (((f - r.lo) % n) + n) % n;
    }
    if (!ready(std::int32_t(f))) return std::int32_t(f);
  }
  return -1;
}

std::int32_t CoarseToFineFrame(std::int32_t count, const Readiness& ready, bool on_screen, std::int32_t window,
                               double fps) {
  if (count <= 0) return -1;
  std::int32_t candidate = -1;
  if (!ready(0)) {
    candidate = 0;
  } else if (!ready(count - 1)) {
    candidate = count - 1;
  } else {
    // The stride starts at the largest power of two below count and halves; each pass visits the
    // odd multiples, which earlier strides skipped. With 10 frames the order is 0, 9, 8, 4, 2, 6,
    // 1, 3, 5, 7. A single frame has no stride and skips the loop.
    std::int64_t s = 1;
    while (s * 2 < count) s *= 2;
    if (s >= count) s = 0;
    for (; s >= 1 && candidate < 0; s /= 2) {
      for (std::int64_t m = s; m < count; m += 2 * s) {
        if (!ready(std::int32_t(m))) {
          candidate = std::int32_t(m);
          break;
        }
      }
    }
  }
  if (candidate < 0 || on_screen) return candidate;
  if (window > 0) {
    const std::int32_t head = std::min(count, window);
    for (std::int32_t i = 0; i < head; ++i) {
      if (!ready(i)) return i;
    }
    return -1;  // filled up to the window
  }
  const double rate = fps > 0 ? fps : 24.0;
  // Without a window the head is two seconds, 48 frames at 24 fps; once it is ready, the
  // bisection's candidate is used.
  const std::int32_t head = std::int32_t(std::min<double>(count, std::ceil(2.0 * rate)));
  for (std::int32_t i = 0; i < head; ++i) {
    if (!ready(i)) return i;
  }
  return candidate;
}

std::int32_t PlayingLead(double fps, std::int32_t p90_ms, std::int32_t average_ms) {
  const double rate = fps > 0 ? fps : 24.0;
  const double latency = p90_ms >= 0 ? double(p90_ms) : 2.0 * average_ms;
  const double lead = std::ceil(rate * latency / 1000.0) + 2.0;
  return std::int32_t(std::clamp(lead, 1.0, 48.0));
}

std::int32_t DoesNotFitWindow(std::int32_t lead, double fps, std::uint64_t frame_bytes, std::uint64_t cache_max) {
  const double rate = fps > 0 ? fps : 24.0;
  std::int64_t window = lead + std::max<std::int64_t>(1, std::int64_t(std::ceil(rate)));
  const double share = 0.15 * double(cache_max);
  if (frame_bytes > 0) {
    if (double(frame_bytes) > share) {
      window = 1;
    } else {
      // With a lead of 5 at 24 fps the window starts at 29. A cache of 1,000 MB allows 150 MB, so
      // 12 MB frames cut it to 12.
      window = std::min<std::int64_t>(window, std::int64_t(share / double(frame_bytes)));
    }
  }
  // The floor outranks the memory share: 32 MB frames would leave 4 in that example, and a lead of
  // 5 raises it to 7.
  window = std::max<std::int64_t>(window, std::int64_t(lead) + 2);
  return std::int32_t(std::min<std::int64_t>(window, 1 << 30));
}

int FillDecoderCount(unsigned hardware_threads, bool playing) {
  // Tested before the subtraction, so a thread count of 0 also yields one decoder.
  if (hardware_threads <= 2) return 1;
  int n = std::min(int(hardware_threads) - 2, 8);
  if (playing) n = std::min(n, 2);
  return n;
}

std::uint64_t UploadBackPressure(std::uint64_t cache_max, std::uint64_t frame_bytes) {
  // An unknown frame size takes the upper bound and avoids dividing by zero.
  if (frame_bytes == 0) return 16;
  return std::clamp<std::uint64_t>(cache_max / 20 / frame_bytes, 2, 16);
}

}  // namespace IntraPlayback
