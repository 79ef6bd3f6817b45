/*
 * Turns a steps stack and a playlist line into plain values for drawing: what track B should hold,
 * a frame and label for each grid pane, cell rectangles and frame numbers. The functions read only
 * their arguments and keep nothing between calls. Rows are looked up through one bounds-checked
 * helper, so a step with no row at the line becomes an empty pane or a want without B.
 */
#include "compare/steps/steps_view_layout.h"

#include <algorithm>
#include <cmath>

namespace StepsLayout {

namespace {
const char* const kSeparator = " \xC2\xB7 ";
}

// An empty part is left out together with its separator: name "comp", a and b empty, number 1012
// with a frame gives "comp", the separator, then "frame 1012".
std::string PaneLabel(const std::string& name, const std::string& a, const std::string& b, std::int64_t number,
                      bool has_frame) {
  std::string label = name;
  for (const std::string* t : {&a, &b}) {
    if (t->empty()) continue;
    if (!label.empty()) label += kSeparator;
    label += *t;
  }
  if (!label.empty()) label += kSeparator;
  label += has_frame ? "frame " : "no frame ";
  label += std::to_string(number);
  return label;
}

}  // namespace StepsLayout

namespace StepsView {

namespace {

// The pointer goes into the step's row vector, so it holds only until those rows change. A row
// that exists may still have an empty path, which callers test for themselves.
const StepsStack::Row* RowAt(const StepsStack::Stack& s, int step, int line) {
  if (step < 0 || step >= static_cast<int>(s.steps.size()) || line < 0) return nullptr;
  const auto& rows = s.steps[static_cast<std::size_t>(step)].rows;
  if (line >= static_cast<int>(rows.size())) return nullptr;
  return &rows[static_cast<std::size_t>(line)];
}

}  // namespace

Want WantFor(const StepsStack::Stack& stack, int line, Look look) {
  Want w;
  const int n = static_cast<int>(stack.steps.size());
  if (stack.clock < 0 || stack.clock >= n || stack.current < 0 || stack.current >= n) return w;
  w.valid = true;
  if (n == 1) return w;
  const bool on_clock = stack.current == stack.clock;
  // On the clock step, B is the neighbour to compare with: clock 3 picks step 2, clock 0 picks
  // step 1. Off the clock, the current step itself goes on B.
  const int candidate = on_clock ? (stack.clock == 0 ? 1 : stack.clock - 1) : stack.current;
  const StepsStack::Row* row = RowAt(stack, candidate, line);
  if (line < 0 || !row || row->path.empty()) {
    // Without a neighbour the clock step simply plays alone, but off the clock the very step asked
    // for has no row, so that is flagged.
    w.missing = !on_clock;
    return w;
  }
  w.b_step = candidate;
  w.b_path = row->path;
  w.has_b = true;
  // A wipe or difference look decides the paint whichever step is current; the audio below follows
  // the current step instead.
  w.paint = look == 1 ? 2 : look == 2 ? 3 : (on_clock ? 0 : 1);
  w.audio_a = on_clock;
  w.audio_b = !on_clock;
  return w;
}

Want GridWant(const StepsStack::Stack& stack, int line) {
  Want w;
  const int n = static_cast<int>(stack.steps.size());
  if (stack.clock < 0 || stack.clock >= n) return w;
  w.valid = true;
  const StepsStack::Row* row = RowAt(stack, 0, line);
  // With the clock on step 0, both tracks would hold the same row, so B stays empty.
  if (stack.clock != 0 && row && !row->path.empty()) {
    w.b_step = 0;
    w.b_path = row->path;
    w.has_b = true;
    w.audio_a = false;
    w.audio_b = true;
  }
  return w;
}

std::vector<GridPane> PanesAt(const StepsStack::Stack& stack, int line, int frame, int first,
                              std::int64_t label_number, int align) {
  std::vector<GridPane> panes;
  const std::size_t n = std::min<std::size_t>(stack.steps.size(), StepsStack::kMaxSteps);
  for (std::size_t i = 0; i < n; ++i) {
    GridPane p;
    p.step = static_cast<int>(i);
    const StepsStack::Row* row = RowAt(stack, p.step, line);
    if (row && !row->path.empty()) {
      // With align 0, panes match by shown number: frame 10 with first 1001 against a row starting
      // at 1005 gives 6, and both read 1011. The 64-bit sum cannot overflow.
      const std::int64_t f = align == 0 ? std::int64_t(frame) + first - row->start : std::int64_t(frame);
      p.row = line;
      if (row->frames > 0 && f >= 0 && f < row->frames) {
        p.has_frame = true;
        p.frame = static_cast<int>(f);
      }
      // A row whose frame count is not positive gets its own label, which the loading test below
      // keeps from being overwritten.
      if (row->frames <= 0) {
        p.loading = true;
        p.label = stack.steps[i].name + " \xC2\xB7 loading";
      }
    }
    p.shown = p.step == stack.current;
    p.clock = p.step == stack.clock;
    if (!p.loading) p.label = StepsLayout::PaneLabel(stack.steps[i].name, "", "", label_number, p.has_frame);
    panes.push_back(std::move(p));
  }
  return panes;
}

std::vector<Cell> GridCells(int panes, float width, float height, float scale, float x0, float y0) {
  std::vector<Cell> cells;
  if (panes <= 0) return cells;
  // Columns are the square root rounded up, so 5 panes make 3 columns and 2 rows. The small
  // subtraction keeps a root a hair above a whole number from adding a column.
  const int c = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(panes)) - 1e-9));
  const int r = (panes + c - 1) / c;
  const float g = std::max(0.0f, std::round(4.0f * scale));
  const float w = std::max(0.0f, (width - static_cast<float>(c - 1) * g) / static_cast<float>(c));
  const float h = std::max(0.0f, (height - static_cast<float>(r - 1) * g) / static_cast<float>(r));
  for (int i = 0; i < panes; ++i)
    cells.push_back(Cell{x0 + static_cast<float>(i % c) * (w + g), y0 + static_cast<float>(i / c) * (h + g), w, h});
  return cells;
}

Cell FitInCell(const Cell& cell, float aspect) {
  // The negated comparison also catches NaN.
  if (!(aspect > 0.0f) || !std::isfinite(aspect) || cell.w <= 0.0f || cell.h <= 0.0f) return cell;
  Cell out = cell;
  if (cell.w / cell.h > aspect) {
    out.w = aspect * cell.h;
    out.x = cell.x + (cell.w - out.w) / 2.0f;
  } else {
    out.h = cell.w / aspect;
    out.y = cell.y + (cell.h - out.h) / 2.0f;
  }
  return out;
}

int HeldFrame(const std::vector<int>& frames, int wanted, int frame_count) {
  int best = -1;
  long long best_d = 0;
  for (int f : frames) {
    if (f < 0) continue;
    if (f == wanted) return f;
    if (frame_count <= 0) continue;
    const long long n = frame_count;
    // Steps back from `wanted` to f around the clip: wanted 2, f 98 and 100 frames give 4. Adding
    // n turns C++'s negative remainder positive.
    const long long d = ((static_cast<long long>(wanted) - f) % n + n) % n;
    if (d > 0 && (best < 0 || d < best_d)) {
      best = f;
      best_d = d;
    }
  }
  return best;
}

int NextGateFrame(int playhead, int in_point, int out_point, int frames, bool reverse) {
  int out = out_point;
  if (out < 0 || (frames > 0 && out >= frames)) out = std::max(frames - 1, 0);
  const int in = std::max(in_point, 0);
  if (in > out) return reverse ? playhead - 1 : playhead + 1;
  // At the end of the range playback wraps: with in 10 and out 20, forward goes from 20 to 10 and
  // reverse from 10 to 20. A playhead at 5 going forward walks to 6 and does not jump to the in
  // point.
  if (reverse) return playhead <= in ? out : playhead - 1;
  return playhead < out ? playhead + 1 : in;
}

}  // namespace StepsView
