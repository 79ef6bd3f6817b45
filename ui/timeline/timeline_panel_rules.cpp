/*
 * Holds the timeline panel's arithmetic: label column width, range texts, conversion between
 * pixels and frames, in and out editing, and how tracks and audio rows share the height. Two pixel
 * scales are in use: the playhead spreads n - 1 steps over the width, while brackets mark the
 * edges of n cells. DragBracketTo and ParseTypedBracket both yield frames clamped to the clip. The
 * functions keep no state; the caller holds the had_sound flag that NoteTrackAudioState updates
 * and TrackAudioRowWanted reads.
 */
#include "ui/timeline/timeline_panel_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

float TimelineLabelColumnPx(float avail, float s) {
  const float lo = s > 0.0f ? 200.0f * s : 200.0f;
  const float hi = s > 0.0f ? 280.0f * s : 280.0f;
  // 30% of the width within 200 to 280 scaled pixels, but at most half: at scale 1, 800 gives 240,
  // 2000 gives 280 and 300 gives 150.
  return std::round(std::max(0.0f, std::min(0.5f * avail, std::max(lo, std::min(0.3f * avail, hi)))));
}

std::int64_t TimelineLoopLength(std::int64_t in, std::int64_t out, std::int64_t n) {
  // An out of -1 stands for the last frame: in 10 of 100 frames then gives a length of 90. A
  // reversed range counts as 1.
  const std::int64_t last = out == -1 ? n - 1 : out;
  return std::max<std::int64_t>(1, last - in + 1);
}

std::string TimelineRangeText(std::int64_t in, std::int64_t out, std::int64_t n,
                              const std::function<std::string(std::int64_t)>& number) {
  const std::int64_t len = TimelineLoopLength(in, out, n);
  if (n > len) return "range " + number(len) + " / " + number(n);
  return "range " + number(n);
}

std::string TimelineRangeTooltip(std::int64_t in, std::int64_t out, std::int64_t n,
                                 const std::function<std::string(std::int64_t)>& timecode) {
  const std::int64_t len = TimelineLoopLength(in, out, n);
  char buf[512];
  if (n > len) {
    std::snprintf(buf, sizeof buf,
                  "Timeline Playback Range:\n - Loop Selection: %lld frames (%s)\n - Total Sequence: %lld frames "
                  "(%s)\n\nCtrl+Click to toggle between Frame and Timecode display.",
                  static_cast<long long>(len), timecode(len).c_str(), static_cast<long long>(n),
                  timecode(n).c_str());
  } else {
    std::snprintf(buf, sizeof buf,
                  "Timeline Playback Range:\n - Total Sequence: %lld frames (%s)\n\nCtrl+Click to toggle between "
                  "Frame and Timecode display.",
                  static_cast<long long>(n), timecode(n).c_str());
  }
  return buf;
}

std::int32_t TimelineFrameAtX(float mouse_x, float x0, float w, std::int64_t n) {
  if (n < 1 || w <= 0.0f) return 0;
  const double cells = double(std::max<std::int64_t>(n - 1, 1));
  // Inverse of TimelinePlayheadX: with 101 frames on 200 px, 50 px in is frame 25.
  const long long f = std::llround(double(mouse_x - x0) / double(w) * cells);
  return static_cast<std::int32_t>(std::clamp<long long>(f, 0, n - 1));
}

float TimelinePlayheadX(std::int64_t playhead, std::int64_t n, float x0, float w) {
  const double div = n < 2 ? 1.0 : double(n - 1);
  return float(double(playhead) / div * w + x0);
}

float TimelineInX(std::int64_t in, std::int64_t n, float x0, float w) {
  return n > 0 ? float(double(in) / double(n) * w + x0) : x0;
}

float TimelineOutX(std::int64_t out, std::int64_t n, float x0, float w) {
  // out + 1 is the far edge of the last included cell, so with 100 frames on 200 px a range of
  // frame 10 alone still spans 20 to 22.
  return n > 0 ? float(double(out + 1) / double(n) * w + x0) : x0;
}

// For 100 frames, {-1, -1} becomes {0, 99}, {40, 10} becomes {10, 40}, and {150, 20} becomes {20,
// 99}, because in is clamped before the swap.
InOutPoints NormaliseInOut(InOutPoints p, std::int64_t n) {
  const std::int64_t last = n - 1;
  const bool out_outside = p.out < 0 || p.out > last;
  if (p.in < 0) {
    p.in = 0;
    if (out_outside) p.out = last;
    return p;
  }
  if (p.in >= n) p.in = last;
  if (out_outside) p.out = last;
  if (p.in > p.out) std::swap(p.in, p.out);
  return p;
}

// The bracket being set wins and pushes the other along: moving in to 30 on {10, 20} gives {30,
// 30}. Bracket values other than 1 and 2 change nothing.
InOutPoints SetBracket(InOutPoints p, int bracket, std::int64_t frame, std::int64_t n) {
  const std::int64_t f = std::clamp<std::int64_t>(frame, 0, std::max<std::int64_t>(n - 1, 0));
  if (bracket == 1) {
    p.in = f;
    if (p.out < p.in) p.out = p.in;
  } else if (bracket == 2) {
    p.out = f;
    if (p.in > p.out) p.in = p.out;
  }
  return p;
}

InOutPoints DragBracketTo(InOutPoints p, int bracket, float mouse_x, float x0, float w, std::int64_t n) {
  if (n < 1 || w <= 0.0f) return SetBracket(p, bracket, 0, n);
  const long r = std::lroundf((mouse_x - x0) / w * float(n));
  // Undoes TimelineInX and TimelineOutX: with 100 frames on 200 px, the edge at 40 px means in =
  // 20 but out = 19.
  return SetBracket(p, bracket, bracket == 2 ? r - 1 : r, n);
}

bool ParseTypedBracket(const std::string& text, std::int64_t current, std::int64_t start, std::int64_t n,
                       std::int64_t& value) {
  if (n <= 0) return false;
  std::size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
  const std::string t = text.substr(a, b - a);
  if (t.empty()) return false;
  // A sign makes the number relative to current, so "-3" steps back three frames. A lone sign
  // fails the digit check below.
  const bool offset = t.size() >= 2 && (t[0] == '+' || t[0] == '-');
  std::int64_t digits = 0;
  for (std::size_t i = offset ? 1 : 0; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    digits = digits * 10 + (t[i] - '0');
    // Stops long input before the sum can overflow.
    if (digits > 1000000000) return false;
  }
  // Plain numbers are as displayed: "1005" with start 1001 is frame 4. Results outside the clip
  // are clamped, not refused.
  const std::int64_t v = offset ? current + (t[0] == '-' ? -digits : digits) : digits - start;
  value = std::clamp<std::int64_t>(v, 0, n - 1);
  return true;
}

float TypedBracketFieldX(float x_point, float x0, float w, float s) {
  const float sc = s > 0.0f ? s : 1.0f;
  // Centres a 60 px field on the point; x0 wins if the ruler is narrower than the field.
  return std::max(x0, std::min(x_point - 30.0f * sc, x0 + w - 60.0f * sc));
}

TimelineTrackArea TimelineTrackAreaFor(const TimelineFitInput& in) {
  const bool positive = in.scale > 0.0f;
  const float s = positive ? in.scale : 1.0f;
  const float a = 28.0f * s;
  const float u = 24.0f * s + 1.0f;
  TimelineTrackArea area;
  TimelineFit& f = area.fit;
  float need = 0;
  if (in.compare) {
    need = 2 * u + (in.want_audio_a ? a : 0) + (in.want_audio_b ? a : 0);
    // Track B and the wanted audio rows fit together or not at all. At scale 1 with both audios
    // the need is 106, so a room of 80 falls back to one track with audio A, needing 53.
    if (need <= in.room) {
      f.show_b = true;
      f.audio_a = in.want_audio_a;
      f.audio_b = in.want_audio_b;
      f.tracks = 2;
    } else if (in.want_audio_a && u + a <= in.room) {
      need = u + a;
      f.audio_a = true;
    } else {
      need = u;
    }
  } else if (in.want_audio_a && u + a <= in.room) {
    need = u + a;
    f.audio_a = true;
  } else {
    need = u;
  }
  f.strips = need <= in.room;
  const int rows = f.tracks;
  area.audio_rows = (f.audio_a ? 1 : 0) + (f.audio_b ? 1 : 0);
  const float legend_room = in.room - a * area.audio_rows - 20.0f * s;
  area.legend_h = f.strips && legend_room >= u * rows ? (positive ? std::round(20.0f * s) : 20.0f) : 0.0f;
  area.height = f.strips ? std::max(8.0f * s, in.room - area.legend_h) : std::max(s, in.room);
  // At scale 1, two tracks with both audios in a room of 200 get a 20 px legend and a height of
  // 180; audio rows are 35 each and 108 is left for pictures. One pixel per track is set aside
  // first.
  area.audio_row_h =
      std::min(std::max(64.0f * s, a), std::max(a, std::floor(0.4f * (area.height - rows) / float(rows))));
  area.picture_h = area.height - rows - area.audio_rows * area.audio_row_h;
  return area;
}

int TrackAudioState(bool has_movie_path, bool probed, bool has_audio) {
  if (!has_movie_path) return 0;
  if (!probed) return 1;
  return has_audio ? 2 : 0;
}

// State 1, not probed yet, leaves the flag as it was. TrackAudioRowWanted can then keep a row open
// while a new movie is probed, instead of closing and reopening it.
void NoteTrackAudioState(int state, bool& had_sound) {
  if (state == 2) had_sound = true;
  if (state == 0) had_sound = false;
}

bool TrackAudioRowWanted(bool expanded, bool row_allowed, int state, bool had_sound) {
  return expanded && row_allowed && (state == 2 || (state == 1 && had_sound));
}
