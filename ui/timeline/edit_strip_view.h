// The edit band's view: blocks per shot, the rate marks, the playhead and
// the input over the strip. Draws into the current window and returns what
// the user did; the caller moves the playhead.
#pragma once

#include <cstdint>
#include <string>

#include "ui/timeline/edit_cut.h"

namespace EditStripView {

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Model {
  Rect rect;
  float scale = 1.0f;
  bool compact = false;
  const Edit::Cut* cut = nullptr;
  const Edit::SegmentsCache* runs = nullptr;
  std::int64_t playhead = -1;
  int current_segment = -1;
  const std::string* line = nullptr;
  const std::string* duration = nullptr;
};

struct Out {
  bool active = false;
  bool released = false;
  std::int64_t target = -1;
  int rate_marks = 0;
  Rect strip;
};

// Where the strip goes in `rect`: compact, a strip of at most 14 s centred;
// full, under the text line and 4 s of gap, 14 s tall.
Rect StripRect(const Rect& rect, bool compact, float scale, float line_h);
// The left and right pixel of a run's fill from the strip's left x0.
void RunFill(float x0, const Edit::PixelRun& run, bool ends_last, float* left, float* right);
// The playhead line's x.
float PlayheadX(float x0, float width, std::int64_t playhead, std::int64_t total);

Out Draw(const Model& m);

}  // namespace EditStripView
