/*
 * Builds the counter's strings and splits them into positioned runs whose digit slots hold their
 * width while the numbers change. TimelineCounterRuns sizes each digit slot with
 * TimelineCounterReserve, and DrawCounterText paints the runs with the measuring font. Nothing is
 * stored between calls.
 */
#include "ui/timeline/timeline_counter.h"

#include <cfloat>
#include <cmath>

#include <imgui.h>

const char* const TimelineCounterText::kDot = " \xC2\xB7 ";

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == ':' || c == ';' || c == '.'; }

}  // namespace

// Frame 4 of 100 with first_number 1001 gives text "1005", detail "frame 1005 · 5 / 100" and
// compact "1005 · 5 / 100". An empty format falls back to the plain number even in timecode mode.
TimelineCounterText TimelineCounter(std::int64_t frame, std::int64_t total, std::int64_t first_number, bool timecode,
                                    const std::function<std::string(std::int64_t)>& format) {
  const std::int64_t n = first_number + frame;
  const std::string position = std::to_string(frame + 1) + " / " + std::to_string(total < 0 ? 0 : total);
  TimelineCounterText t;
  t.text = timecode && format ? format(n) : std::to_string(n);
  t.detail = "frame " + std::to_string(n) + TimelineCounterText::kDot + position;
  t.compact = t.text + TimelineCounterText::kDot + position;
  return t;
}

// "01:02:03:04" becomes "000:00:00:00", and "1005" becomes seven zeros. A run longer than its slot
// keeps its own length, so digits are not cut off.
std::string TimelineCounterReserve(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsDigit(text[i])) {
      out += text[i++];
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && IsDigit(text[j])) ++j;
    const std::size_t len = j - i;
    const bool after_separator = i > 0 && IsSeparator(text[i - 1]);
    const bool before_separator = j < text.size() && IsSeparator(text[j]);
    std::size_t want = len;
    if (!after_separator) want = before_separator ? 3 : 7;
    out.append(want > len ? want : len, '0');
    i = j;
  }
  return out;
}

// Digits sit at the right of their slot, except after a slash, where they hug it. With 10 px per
// character, "5 / 100" puts "5" at 60, the slash run at 70 and "100" at 100, 170 px in all.
TimelineCounterLayout TimelineCounterRuns(const std::string& text, const std::function<float(const std::string&)>& measure,
                                          bool left_align) {
  const auto width = [&](const std::string& s) { return measure ? measure(s) : 0.0f; };
  TimelineCounterLayout out;
  // left_align affects only the first digit run, and only in a text without a slash.
  bool left = left_align && text.find('/') == std::string::npos;
  float x = 0.0f;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool digits = IsDigit(text[i]);
    std::size_t j = i;
    while (j < text.size() && IsDigit(text[j]) == digits) ++j;
    std::string run = text.substr(i, j - i);
    if (!digits) {
      const float w = width(run);
      // Must be found before run is moved from on the next line.
      const bool slash = run.find('/') != std::string::npos;
      out.runs.push_back({std::move(run), x});
      x += w;
      if (slash) left = true;
    } else {
      // The slot comes from the run with its neighbours, so the separator
      // rules of the template apply as in the whole text.
      const bool has_before = i > 0;
      const bool has_after = j < text.size();
      const std::string context = text.substr(has_before ? i - 1 : i, (j - i) + (has_before ? 1 : 0) + (has_after ? 1 : 0));
      std::string slot = TimelineCounterReserve(context);
      // The neighbours are non-digits, which the template copies one for one, so dropping one
      // character at each end leaves exactly the slot.
      if (has_before) slot.erase(0, 1);
      if (has_after) slot.pop_back();
      const float w = width(run);
      const float slot_w = width(slot);
      out.runs.push_back({std::move(run), left ? x : x + slot_w - w});
      x += slot_w;
      left = false;
    }
    i = j;
  }
  out.width = x;
  return out;
}

namespace timeline_view_detail {

void DrawCounterText(ImDrawList* draw, ImFont* font, float size, float pos_x, float pos_y, unsigned int colour,
                     const std::string& text) {
  if (!draw) return;
  ImFont* f = font ? font : ImGui::GetFont();
  const auto measure = [f, size](const std::string& s) {
    return f->CalcTextSizeA(size, FLT_MAX, 0.0f, s.c_str(), s.c_str() + s.size()).x;
  };
  for (const TimelineCounterRun& r : TimelineCounterRuns(text, measure, false).runs) {
    // Rounding x puts each run on a whole pixel; pos_y is used as given.
    draw->AddText(f, size, ImVec2(std::round(pos_x + r.x), pos_y), colour, r.text.c_str(), r.text.c_str() + r.text.size());
  }
}

}  // namespace timeline_view_detail
