/*
 * Joins trimmed playlist rows into one edit clock and converts between that clock, source frames
 * and pixels. BuildCut makes the segments and picks the clock's rate, and the band, playhead and
 * seek functions only read the cut it returns. A seek runs from TargetForPointer to
 * DestinationForTarget, and PlayheadEditFrame goes the other way. No state is kept here, so a
 * changed row needs a new cut.
 */
#include "ui/timeline/edit_cut.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "app/core/timecode.h"

namespace Edit {

double RowFps(int choice, double custom) {
  switch (choice) {
    case 0: return static_cast<double>(23.976f);
    case 1: return 24.0;
    case 2: return 25.0;
    case 3: return 30.0;
    case 4: return 50.0;
    case 5: return 60.0;
    default: return custom > 0.0 ? custom : 24.0;
  }
}

bool UsableRate(double fps) { return std::isfinite(fps) && fps >= 1.0 && fps <= 1000.0; }

// The tolerance lets 23.976 and 24000/1001 count as one rate, while 23.976 and 24 still differ.
bool RatesDiffer(double a, double b) { return std::fabs(a - b) >= 0.001; }

Cut BuildCut(const std::vector<RowLength>& rows) {
  Cut cut;
  cut.row_segment.assign(rows.size(), -1);
  // The first row with frames and a usable rate sets the clock. If there is none, the rate stays 0
  // and each source frame counts as one edit frame.
  for (const RowLength& r : rows) {
    if (r.frames > 0 && UsableRate(r.fps)) {
      cut.fps = r.fps;
      break;
    }
  }
  // p is the exact running end and e the whole-frame one, so rounding does not pile up: on a 24
  // clock, two 10-frame shots at 25 take p to 9.6 and 19.2, and last 10 and 9 frames.
  double p = 0.0;
  std::int64_t e = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const RowLength& r = rows[i];
    if (r.frames <= 0) continue;
    const int last = r.frames - 1;
    int start = 0, end = last;
    if (r.in_frame < 0) {
      if (r.out_frame >= 0) end = std::min(r.out_frame, last);
    } else {
      end = r.out_frame < 0 ? last : std::min(r.out_frame, last);
      start = std::min(r.in_frame, last);
    }
    // An out point before the in point voids both: in 50, out 20 of 100 frames plays 0 to 99.
    if (end < start) {
      start = 0;
      end = last;
    }
    Segment s;
    s.row = static_cast<int>(i);
    s.first = start;
    s.length = end - start + 1;
    s.fps = UsableRate(r.fps) ? r.fps : cut.fps;
    if (cut.fps == 0.0 || !RatesDiffer(s.fps, cut.fps)) {
      s.edit_length = s.length;
      p += s.length;
    } else {
      p += s.length * cut.fps / s.fps;
      const std::int64_t rp = std::llround(p);
      // A shot too short to reach the next whole frame still gets one, and p moves up with it: one
      // frame at 60 on a 24 clock adds only 0.4.
      if (rp <= e) {
        s.edit_length = 1;
        p = static_cast<double>(e + 1);
      } else {
        s.edit_length = rp - e;
      }
      ++cut.other_rate_shots;
    }
    s.edit_start = e;
    cut.row_segment[i] = static_cast<int>(cut.segments.size());
    cut.segments.push_back(s);
    e += s.edit_length;
  }
  cut.total_frames = e;
  cut.valid = true;
  return cut;
}

std::vector<PixelRun> BuildPixelRuns(const Cut& cut, float width) {
  std::vector<PixelRun> runs;
  const double W = width;
  const double T = static_cast<double>(cut.total_frames);
  if (T <= 0 || W <= 0 || cut.segments.empty()) return runs;
  const int n = static_cast<int>(cut.segments.size());
  const auto end_x = [&](int i) {
    const Segment& s = cut.segments[static_cast<size_t>(i)];
    return static_cast<double>(s.edit_start + s.edit_length) * W / T;
  };
  // A run takes in segments until it is a pixel wide: at 0.4 pixels each, three make a run of 1.2.
  int i = 0;
  while (i < n) {
    PixelRun run;
    run.first = i;
    const double x0 = static_cast<double>(cut.segments[static_cast<size_t>(i)].edit_start) * W / T;
    int last = i;
    while (last + 1 < n && end_x(last) - x0 < 1.0) ++last;
    run.last = last;
    run.x0 = static_cast<float>(x0);
    run.x1 = last == n - 1 ? width : static_cast<float>(end_x(last));
    runs.push_back(run);
    i = last + 1;
  }
  // The last run has nothing after it to grow with, so a sliver joins the run before.
  if (runs.size() > 1 && runs.back().x1 - runs.back().x0 < 1.0f) {
    const PixelRun tail = runs.back();
    runs.pop_back();
    runs.back().x1 = tail.x1;
    runs.back().last = tail.last;
  }
  return runs;
}

std::int64_t PlayheadEditFrame(const Cut& cut, int row, int source_frame, int* segment) {
  if (segment) *segment = -1;
  if (row < 0 || static_cast<size_t>(row) >= cut.row_segment.size()) return -1;
  const int si = cut.row_segment[static_cast<size_t>(row)];
  if (si < 0) return -1;
  const Segment& s = cut.segments[static_cast<size_t>(si)];
  if (source_frame < s.first || source_frame >= s.first + s.length) return -1;
  std::int64_t local = source_frame - s.first;
  if (cut.fps > 0 && s.fps > 0 && RatesDiffer(cut.fps, s.fps)) {
    // Rounds up to the first edit frame not before the source frame. The cap keeps it in the
    // segment: with 10 frames at 25 fitted into 9 at 24, source frame 9 gives 8.64, then 9, held
    // to 8.
    local = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(local * cut.fps / s.fps - 1e-9)),
                                   s.edit_length - 1);
  }
  if (segment) *segment = si;
  return s.edit_start + local;
}

Destination DestinationForTarget(const Cut& cut, std::int64_t target) {
  Destination d;
  if (target < 0 || target >= cut.total_frames || cut.segments.empty()) return d;
  // The last segment starting at or before the target.
  auto it = std::upper_bound(cut.segments.begin(), cut.segments.end(), target,
                             [](std::int64_t t, const Segment& s) { return t < s.edit_start; });
  if (it == cut.segments.begin()) return d;
  const Segment& s = *(it - 1);
  // A retimed offset rounds down to the source frame on show: in a shot at 12 on a 24 clock,
  // offset 5 gives frame 2.
  std::int64_t local = target - s.edit_start;
  if (cut.fps > 0 && s.fps > 0 && RatesDiffer(cut.fps, s.fps))
    local = static_cast<std::int64_t>(std::floor(local * s.fps / cut.fps + 1e-9));
  local = std::min<std::int64_t>(local, s.length - 1);
  d.row = s.row;
  d.frame = static_cast<int>(s.first + local);
  return d;
}

std::int64_t TargetForPointer(float x, float w, std::int64_t total) {
  if (total <= 0 || !(w > 0)) return -1;
  // Pinned just inside the right edge, a drag past the end holds the last frame: x 150 on width
  // 100 with 1000 frames gives 999.9, so 999.
  const float pos = x < w - 0.01f ? std::max(0.0f, x) : w - 0.01f;
  const std::int64_t t = static_cast<std::int64_t>(std::floor(static_cast<double>(pos) / w * total));
  return std::clamp<std::int64_t>(t, 0, total - 1);
}

std::string RateMarkText(double fps) {
  const double whole = std::round(fps);
  if (std::fabs(fps - whole) < 0.001) return std::to_string(static_cast<long long>(whole));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", fps);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string EditPrefix(const std::string& sequence, const std::string& department, const std::string& shot) {
  std::string d = department;
  // Empty names leave no stray separator, and three empty names give an empty prefix.
  if (!shot.empty()) d = d.empty() ? shot : d + " " + shot;
  const std::string sep = " \xC2\xB7 ";
  std::string prefix = sequence;
  if (!d.empty()) prefix += (sequence.empty() ? "" : sep) + d;
  if (!prefix.empty()) prefix += sep;
  return prefix;
}

std::string EditLine(const std::string& prefix, std::int64_t shot_number, std::int64_t edit_frame, double rate) {
  const std::int64_t n = std::clamp<std::int64_t>(shot_number, INT32_MIN, INT32_MAX);
  const std::string tc = edit_frame >= 0 ? SmpteTimecode(edit_frame, rate, false) : "--:--:--:--";
  return prefix + "frame " + std::to_string(n) + " / edit " + tc;
}

}  // namespace Edit
