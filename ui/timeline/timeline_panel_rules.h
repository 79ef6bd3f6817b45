// The timeline panel's layout and in/out rules that need no window: the
// label column, the range text, mouse x to frame, the in and out points'
// normalisation, drag and typed entry, and the fit of the track rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The header column's width for an available width `avail` at scale `s`.
float TimelineLabelColumnPx(float avail, float s);

// Frames in the loop range (out -1 reads as the last frame), at least 1.
std::int64_t TimelineLoopLength(std::int64_t in, std::int64_t out, std::int64_t n);
// "range 24 / 100", or "range 100" when the loop covers the whole timeline.
std::string TimelineRangeText(std::int64_t in, std::int64_t out, std::int64_t n,
                              const std::function<std::string(std::int64_t)>& number);
// The range button's tooltip; `timecode` gives a count's full timecode.
std::string TimelineRangeTooltip(std::int64_t in, std::int64_t out, std::int64_t n,
                                 const std::function<std::string(std::int64_t)>& timecode);

// The frame under mouse x on a ruler [x0, x0 + w] of n frames (0 for an
// empty timeline or a ruler without width).
std::int32_t TimelineFrameAtX(float mouse_x, float x0, float w, std::int64_t n);
// The playhead's x: frames 0 .. n - 1 spread over [x0, x0 + w].
float TimelinePlayheadX(std::int64_t playhead, std::int64_t n, float x0, float w);
// The brackets' x: the loop range covers whole frame cells of w / n.
float TimelineInX(std::int64_t in, std::int64_t n, float x0, float w);
float TimelineOutX(std::int64_t out, std::int64_t n, float x0, float w);

struct InOutPoints {
  std::int64_t in = 0;
  std::int64_t out = -1;
};
// Brings the points into 0 <= in <= out <= n - 1 (out -1 becomes n - 1).
InOutPoints NormaliseInOut(InOutPoints p, std::int64_t n);
// Moves bracket 1 (in) or 2 (out) to the mouse x, pulling the other along.
InOutPoints DragBracketTo(InOutPoints p, int bracket, float mouse_x, float x0, float w, std::int64_t n);
// Sets bracket 1 or 2 to `frame` (clamped), pulling the other along.
InOutPoints SetBracket(InOutPoints p, int bracket, std::int64_t frame, std::int64_t n);
// Parses a typed point: a displayed number, or an offset "+12" / "-8" from
// `current`. False (value untouched) for empty or invalid text. The result
// is clamped to [0, n - 1].
bool ParseTypedBracket(const std::string& text, std::int64_t current, std::int64_t start, std::int64_t n,
                       std::int64_t& value);
// The type-in field's left edge: centred on the point, kept on the ruler.
float TypedBracketFieldX(float x_point, float x0, float w, float s);

// What the track area shows: the fit decision and the heights that follow.
struct TimelineFit {
  bool show_b = false;
  bool audio_a = false;
  bool audio_b = false;
  bool strips = false;
  int tracks = 1;
};
struct TimelineFitInput {
  bool compare = false;
  bool want_audio_a = false;
  bool want_audio_b = false;
  float room = 0;  // from the tracks' top to the panel's bottom
  float scale = 1;
};
struct TimelineTrackArea {
  TimelineFit fit;
  float legend_h = 0;
  float height = 0;       // the tracks child
  float audio_row_h = 0;  // each shown audio row
  float picture_h = 0;    // all picture rows together
  int audio_rows = 0;
};
TimelineTrackArea TimelineTrackAreaFor(const TimelineFitInput& in);

// A track's sound as far as is known: 0 none, 1 not probed yet, 2 has sound.
int TrackAudioState(bool has_movie_path, bool probed, bool has_audio);
// Keeps `had_sound` in step: true on 2, false on 0, unchanged while unknown.
void NoteTrackAudioState(int state, bool& had_sound);
bool TrackAudioRowWanted(bool expanded, bool row_allowed, int state, bool had_sound);
