// The frame counter's texts, laid out in runs so that changing digits in a
// proportional font neither move the other runs nor resize the counter:
// every run of digits sits in a slot as wide as a zero-filled template.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ImDrawList;
struct ImFont;

struct TimelineCounterText {
  std::string text;     // frame number or timecode
  std::string detail;   // second line of the two-line counter
  std::string compact;  // one-line counter

  static const char* const kDot;  // " · "
};

// `frame` is 0-based in the clip; `first_number` is what its first frame shows.
TimelineCounterText TimelineCounter(std::int64_t frame, std::int64_t total, std::int64_t first_number, bool timecode,
                                    const std::function<std::string(std::int64_t)>& format);

// The digit template: every run of digits as zeros, widened to 7 (3 before a
// separator ':' ';' '.'), a run after a separator kept as long as it is.
std::string TimelineCounterReserve(const std::string& text);

struct TimelineCounterRun {
  std::string text;
  float x = 0.0f;  // from the counter's left edge
};
struct TimelineCounterLayout {
  std::vector<TimelineCounterRun> runs;
  float width = 0.0f;
};
// A missing `measure` measures everything as 0.
TimelineCounterLayout TimelineCounterRuns(const std::string& text, const std::function<float(const std::string&)>& measure,
                                          bool left_align);

namespace timeline_view_detail {
// The runs at (round(pos_x + run x), pos_y); a null font is the current one.
void DrawCounterText(ImDrawList* draw, ImFont* font, float size, float pos_x, float pos_y, unsigned int colour,
                     const std::string& text);
}  // namespace timeline_view_detail
